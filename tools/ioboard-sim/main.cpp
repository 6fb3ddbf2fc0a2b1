// ioboard-sim: acts as the mould monitor's serial IO board on a pseudo-terminal.
// The first line on stdout is the terminal's path (point MOLDMONITOR_SERIAL_DEVICE
// at it); then every output word the board receives and every change of its
// inputs is printed with a timestamp, and with a machine on the board each
// opening as it goes: "opening N opened", "opening N pulse over, clamp locked"
// (or "clamp FREE": the machine may close the mould unjudged), "opening N closed"
// (with "never locked" when the lock was never on while it stood open).

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "IOBoardSim.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void onSignal(int) { gStop = 1; }

const char kUsage[] =
    "usage: ioboard-sim [options]\n"
    "  --moulding N       moulding-machine mode: raise input 0 every N seconds\n"
    "  --pulse-ms MS      how long input 0 stays up in moulding-machine mode (default 500)\n"
    "  --inputs WORD      initial input word (decimal or 0x...)\n"
    "  --split [GAP_MS]   send each answer in two writes GAP_MS apart (default 20)\n"
    "  --split-at K       the first write ends after byte K (1..7) of the answer (default 4)\n"
    "  --garbage N        send N noise bytes in front of every answer\n"
    "  --silent           read commands but never answer\n"
    "  --wrong-echo WORD  echo WORD instead of the output word\n"
    "  --slow-reader BPS  read at most BPS bytes a second from the line (a board slower\n"
    "                     than the monitor writes: the rest waits in the line, in order)\n"
    "  --control FILE     apply FILE's lines whenever it changes\n"
    "  --trigger-out FILE append a line to FILE (a file or a named pipe) on each rising\n"
    "                     edge of input 0, the camera stand-ins' \"trigger\" line\n"
    "Lines on stdin or in the control file:\n"
    "  inputs WORD | input BIT on|off | split on|off [GAP_MS [K]] | garbage N | silent on|off\n"
    "  silent-for MS | poor on|off [LATE_MIN_MS [LATE_MAX_MS]]  (every other poll lost, the rest late)\n"
    "  wrong-echo WORD|off | slow-reader BPS|off | moulding N PULSE_MS | moulding off\n"
    "  temp CHANNEL VALUE\n"
    "  machine PULSE_MS CLOSED_MS | machine off   (a machine that closes the mould only\n"
    "                     while the clamp lock, output 0, is off)\n";

std::string stamp(const timeval& tv)
{
    tm t{};
    ::localtime_r(&tv.tv_sec, &t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03ld", t.tm_hour, t.tm_min, t.tm_sec,
                  static_cast<long>(tv.tv_usec / 1000));
    return buf;
}

std::string stamp()
{
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    return stamp(tv);
}

// The wall-clock stamp of a moment of the steady clock that has passed.
std::string stampAt(IOBoardSim::SteadyClock::time_point at)
{
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    const auto ago = std::chrono::duration_cast<std::chrono::microseconds>(IOBoardSim::SteadyClock::now() - at).count();
    long long us = static_cast<long long>(tv.tv_sec) * 1000000 + tv.tv_usec - ago;
    tv.tv_sec = static_cast<time_t>(us / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(us % 1000000);
    return stamp(tv);
}

// Prints each opening of the machine as it goes (its steps each once).
struct OpeningLines
{
    size_t opened = 0, pulses = 0, closed = 0;

    void print(const std::vector<MouldingMachine::Opening>& all)
    {
        if (all.size() < opened)
            opened = pulses = closed = 0;   // the machine started again
        for (; opened < all.size(); ++opened)
            std::printf("%s opening %zu opened\n", stampAt(all[opened].opened).c_str(), opened + 1);
        for (; pulses < all.size() && all[pulses].pulseOver; ++pulses)
            std::printf("%s opening %zu pulse over, clamp %s\n", stampAt(all[pulses].pulseEnded).c_str(), pulses + 1,
                        all[pulses].lockedAtPulseEnd ? "locked" : "FREE");
        for (; closed < all.size() && all[closed].closedAgain; ++closed)
            std::printf("%s opening %zu closed%s\n", stampAt(all[closed].closed).c_str(), closed + 1,
                        all[closed].lockSeen ? "" : ", never locked");
    }
};

bool toInt(const char* s, int* out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s, &end, 0);
    if (errno != 0 || end == s || *end != '\0')
        return false;
    *out = static_cast<int>(v);
    return true;
}

void applyLine(IOBoardSim& sim, const std::string& line)
{
    std::string error;
    if (!sim.apply(line, &error))
        std::fprintf(stderr, "ioboard-sim: %s\n", error.c_str());
}

struct ControlFile
{
    std::string path;
    timespec mtime{};
    off_t size = -1;

    void check(IOBoardSim& sim)
    {
        if (path.empty())
            return;
        struct stat st{};
        if (::stat(path.c_str(), &st) != 0)
            return;
        if (st.st_mtim.tv_sec == mtime.tv_sec && st.st_mtim.tv_nsec == mtime.tv_nsec && st.st_size == size)
            return;
        mtime = st.st_mtim;
        size = st.st_size;
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line))
            applyLine(sim, line);
    }
};

} // namespace

int main(int argc, char** argv)
{
    IOBoardSim sim;
    int mouldSeconds = 0;
    int pulseMs = 500;
    int splitGap = -1;
    int splitAt = 4;
    ControlFile control;

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        int v = 0;
        auto value = [&](int* out) {
            if (i + 1 >= argc || !toInt(argv[i + 1], out)) {
                std::fprintf(stderr, "ioboard-sim: %s needs a number\n%s", a.c_str(), kUsage);
                std::exit(2);
            }
            ++i;
        };
        if (a == "--moulding") {
            value(&mouldSeconds);
        } else if (a == "--pulse-ms") {
            value(&pulseMs);
        } else if (a == "--inputs") {
            value(&v);
            sim.setInputs(v);
        } else if (a == "--split") {
            int gap = 20;
            if (i + 1 < argc && toInt(argv[i + 1], &gap))
                ++i;
            splitGap = gap;
        } else if (a == "--split-at") {
            value(&splitAt);
        } else if (a == "--garbage") {
            value(&v);
            sim.setGarbage(v);
        } else if (a == "--silent") {
            sim.setSilent(true);
        } else if (a == "--wrong-echo") {
            value(&v);
            sim.setWrongEcho(v);
        } else if (a == "--slow-reader") {
            value(&v);
            sim.setSlowReader(v);
        } else if (a == "--control" && i + 1 < argc) {
            control.path = argv[++i];
        } else if (a == "--trigger-out" && i + 1 < argc) {
            sim.setTriggerOut(argv[++i]);
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "ioboard-sim: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (splitGap >= 0)
        sim.setSplitAnswers(true, splitGap, splitAt);
    if (mouldSeconds > 0)
        sim.setMoulding(mouldSeconds * 1000, pulseMs);

    std::string error;
    if (!sim.open(&error)) {
        std::fprintf(stderr, "ioboard-sim: %s\n", error.c_str());
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("%s\n", sim.path().c_str());
    std::fflush(stdout);

    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    sim.setOutputListener([](const IOBoardSim::Command& c) {
        std::printf("%s out 0x%03x\n", stamp().c_str(), c.value & 0x3FF);
    });
    control.check(sim);
    sim.start();

    bool stdinOpen = true;
    std::string pending;
    int lastInputs = -1;
    OpeningLines openings;
    while (!gStop) {
        pollfd p{};
        p.fd = STDIN_FILENO;
        p.events = POLLIN;
        if (stdinOpen && ::poll(&p, 1, 50) > 0) {
            char buf[512];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) {
                stdinOpen = false;   // a background job has no stdin: keep running
            } else {
                pending.append(buf, static_cast<size_t>(n));
                size_t nl;
                while ((nl = pending.find('\n')) != std::string::npos) {
                    applyLine(sim, pending.substr(0, nl));
                    pending.erase(0, nl + 1);
                }
            }
        } else if (!stdinOpen) {
            ::usleep(50000);
        }
        control.check(sim);
        const int in = sim.inputs();
        if (in != lastInputs) {
            std::printf("%s in 0x%03x\n", stamp().c_str(), in);
            lastInputs = in;
        }
        openings.print(sim.openings());
    }
    sim.stop();
    return 0;
}
