#include "network/CNT_Semaphore.h"

#include <cerrno>
#include <ctime>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/types.h>

namespace {
union SemArg
{
    int val;
    struct semid_ds* buf;
    unsigned short* array;
};
}

CNT_Semaphore::CNT_Semaphore(int key) : _key(key) {}

int CNT_Semaphore::create_sem(int count)
{
    const int id = ::semget(_key, count, IPC_CREAT | 0600);
    if (id == -1)
        return -1;
    SemArg arg;
    arg.val = 1;
    if (::semctl(id, 0, SETVAL, arg) == 0)
        _semid = id;
    return id;
}

int CNT_Semaphore::get_sem()
{
    const int id = ::semget(_key, 0, 0);
    if (id != -1)
        _semid = id;
    return id;
}

bool CNT_Semaphore::P_sem(int waitMs)
{
    return change(-1, waitMs);
}

void CNT_Semaphore::V_sem()
{
    change(+1, 0);
}

void CNT_Semaphore::retInitPV()
{
    change(+1, 0);
}

bool CNT_Semaphore::change(int delta, int waitMs)
{
    if (_semid == -1)
        return false;
    // Every change carries SEM_UNDO, so a take and its give leave no
    // adjustment behind, and a process that dies holding the picture frees it.
    struct sembuf op;
    op.sem_num = 0;
    op.sem_op = short(delta);
    op.sem_flg = SEM_UNDO;
    struct timespec limit;
    limit.tv_sec = waitMs / 1000;
    limit.tv_nsec = long(waitMs % 1000) * 1000000L;
    for (;;) {
        const int rc = delta < 0 ? ::semtimedop(_semid, &op, 1, &limit) : ::semop(_semid, &op, 1);
        if (rc == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}
