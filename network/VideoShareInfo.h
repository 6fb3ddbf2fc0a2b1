#pragma once
// One shared-memory picture offered to the companion program: an I420 picture
// of width x height in a System V segment, guarded by a semaphore.

#include "network/CNT_Semaphore.h"

#include <memory>

struct VideoShareInfo
{
    int cameraid = 0;     // share id (0: the main window picture)
    int width = 0;
    int height = 0;
    int size = 0;         // width * height * 3 / 2 bytes
    int shmid = -1;       // segment id, -1 when creation failed
    int semid = -1;       // semaphore set id, -1 when creation failed
    void* address = nullptr;  // attachment in this process; null when attaching failed
    std::shared_ptr<CNT_Semaphore> semaphore;
    int fps = 20;         // announced picture rate

    // Pictures may be written: segment attached and semaphore usable.
    bool writable() const
    {
        return shmid != -1 && semid != -1 && address && size > 0 && semaphore && semaphore->semid() != -1;
    }
};
