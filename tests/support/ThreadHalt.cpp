#include "tests/support/ThreadHalt.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {
std::atomic<bool> gHold{false};
std::atomic<bool> gStopped{false};
constexpr int kSignal = SIGUSR2;

void waitHere(int)
{
    gStopped.store(true);
    const timespec ms{0, 1000000};
    while (gHold.load())
        ::nanosleep(&ms, nullptr);
}
} // namespace

ThreadHalt::ThreadHalt(long tid)
{
    struct sigaction action{};
    action.sa_handler = waitHere;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(kSignal, &action, nullptr);
    gStopped.store(false);
    gHold.store(true);
    if (tid <= 0 || ::syscall(SYS_tgkill, ::getpid(), tid, kSignal) != 0) {
        gHold.store(false);
        return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!gStopped.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    halted_ = gStopped.load();
}

ThreadHalt::~ThreadHalt() { release(); }

void ThreadHalt::release() { gHold.store(false); }
