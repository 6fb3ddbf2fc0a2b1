#pragma once
// The trigger input of a simulated camera: a file or a named pipe that another
// program (the board simulator's --trigger-out) writes one line to on each
// rising edge of the moulding machine's mould-open signal. A reader thread
// looks every few milliseconds and counts the lines: of a file, only those
// written after the line was opened; of a pipe, every line that comes.
//
// One reader per path, shared by every camera that listens to it; it ends when
// the last holder lets go.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace camsim {

class TriggerLine
{
public:
    // The line of path (a new reader, or the one already running).
    static std::shared_ptr<TriggerLine> Open(const std::string& path);
    ~TriggerLine();
    TriggerLine(const TriggerLine&) = delete;
    TriggerLine& operator=(const TriggerLine&) = delete;

    const std::string& path() const { return path_; }
    // Edges seen since the line was opened.
    uint64_t count() const { return count_; }

private:
    explicit TriggerLine(std::string path);
    void run();

    const std::string path_;
    std::atomic<uint64_t> count_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace camsim
