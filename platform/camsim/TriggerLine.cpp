/*
 * Counts trigger edges by counting newlines in a file or named pipe. Open() hands every caller of
 * a path the same live object; its constructor starts the reader thread, which adds to the atomic
 * count_ until the destructor sets stop_ and joins it. The registry holds only weak pointers, so
 * it does not keep a reader running.
 */
#include "platform/camsim/TriggerLine.h"

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace camsim {
namespace {

constexpr int kLookMs = 2;

std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}
std::map<std::string, std::weak_ptr<TriggerLine>>& registry()
{
    // Never freed, so it can still be used while statics are destroyed at exit.
    static auto* r = new std::map<std::string, std::weak_ptr<TriggerLine>>;
    return *r;
}

uint64_t newlines(const char* data, ssize_t n) { return uint64_t(std::count(data, data + n, '\n')); }

}  // namespace

std::shared_ptr<TriggerLine> TriggerLine::Open(const std::string& path)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    // An expired entry gives null here and is overwritten below by a new reader.
    if (auto line = registry()[path].lock())
        return line;
    std::shared_ptr<TriggerLine> line(new TriggerLine(path));
    registry()[path] = line;
    return line;
}

TriggerLine::TriggerLine(std::string path) : path_(std::move(path))
{
    thread_ = std::thread([this] { run(); });
}

TriggerLine::~TriggerLine()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void TriggerLine::run()
{
    // a file: read on from where it ended when the line was opened
    off_t offset = -1;
    struct stat st{};
    if (::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        offset = st.st_size;
    int pipe = -1;   // a pipe, held open for reading and writing so it never reports its end
    char buf[256];
    while (!stop_) {
        if (pipe < 0 && ::stat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
            pipe = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (pipe >= 0) {
            pollfd p{pipe, POLLIN, 0};
            // The short wait bounds how long stop_ goes unnoticed.
            if (::poll(&p, 1, kLookMs) > 0) {
                const ssize_t n = ::read(pipe, buf, sizeof buf);
                if (n > 0)
                    count_ += newlines(buf, n);
            }
            continue;
        }
        ::usleep(kLookMs * 1000);
        if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (offset < 0 || st.st_size < offset)
            offset = 0;   // made (or started anew) after the line was opened: every line counts
        if (st.st_size == offset)
            continue;
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ssize_t n;
        // With 120 bytes at opening and 150 now, bytes 120 to 149 are read; what is appended
        // meanwhile waits for the next look.
        while (offset < st.st_size && (n = ::pread(fd, buf, sizeof buf, offset)) > 0) {
            count_ += newlines(buf, n);
            offset += n;
        }
        ::close(fd);
    }
    if (pipe >= 0)
        ::close(pipe);
}

}  // namespace camsim
