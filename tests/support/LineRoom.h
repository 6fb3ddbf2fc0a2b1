#pragma once
// A serial driver with little room: the write of the IO board's port
// (IOBoardHooks::LineOps::write) as a driver that takes only `room` more bytes
// and then refuses (EAGAIN) until the test gives it room again.

#include <algorithm>
#include <cerrno>
#include <functional>

#include <unistd.h>

inline std::function<long(int, const unsigned char*, int)> writeWithRoom(int& room)
{
    return [&room](int fd, const unsigned char* data, int size) -> long {
        if (room <= 0) {
            errno = EAGAIN;
            return -1;
        }
        const int n = std::min(room, size);
        room -= n;
        return long(::write(fd, data, size_t(n)));
    };
}
