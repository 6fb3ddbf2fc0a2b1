// Output latency of the IO link: the time from ControlPort::IOFlashOut of a new
// output word to that word arriving at the board (the simulator on a
// pseudo-terminal), over 1000 changes, printed beside the poll period.
// Target: median within one poll period plus the 0.5 ms the 6 bytes take at
// 115200 baud; 99th percentile under two poll periods.

#include <QCoreApplication>
#include <QMutex>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "IOBoardSim.h"
#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "inspection/io/ControlPort.h"
#include "inspection/io/IOThread.h"

namespace {
constexpr int kChanges = 1000;
constexpr double kFrameMs = 6 * 10 * 1000.0 / 115200.0;   // 6 bytes, 10 bits each

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    IOBoardSim sim;
    std::string error;
    if (!sim.open(&error)) {
        std::fprintf(stderr, "bench_ioboard: %s\n", error.c_str());
        return 1;
    }
    sim.start();
    qputenv("MOLDMONITOR_SERIAL_DEVICE", sim.path().c_str());
    WizardPara para;
    gpWPara = &para;

    ControlPort port;
    port.InitIOThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));   // port open, first polls done

    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> pause(0, 5000);   // microseconds: spreads the phase over the poll
    std::vector<double> latencyMs;
    latencyMs.reserve(kChanges);
    int word = 0;
    for (int i = 0; i < kChanges; ++i) {
        word = (word % 15) + 1;   // outputs 4..7 count 1..15: every change is a new word
        for (int b = 0; b < 4; ++b)
            port.IOSetOut(4 + b, (word >> b) & 1);
        const int expected = port.dataOut;
        const size_t mark = sim.commandCount();
        std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
        port.updateThreadProtectTiming();
        const auto t0 = IOBoardSim::SteadyClock::now();
        port.IOFlashOut();
        bool arrived = false;
        const auto deadline = t0 + std::chrono::seconds(2);
        while (!arrived && IOBoardSim::SteadyClock::now() < deadline) {
            const auto cmds = sim.commands();
            for (size_t k = mark; k < cmds.size(); ++k) {
                if (cmds[k].command == 1 && cmds[k].value == expected && cmds[k].at >= t0) {
                    latencyMs.push_back(std::chrono::duration<double, std::milli>(cmds[k].at - t0).count());
                    arrived = true;
                    break;
                }
            }
            if (!arrived)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (!arrived) {
            std::fprintf(stderr, "bench_ioboard: word 0x%03x never arrived\n", expected);
            return 1;
        }
        if (sim.commandCount() > 20000)
            sim.clearCommands();
    }

    const double poll = IOThread::kPollMs;
    const double median = percentile(latencyMs, 0.5);
    const double p99 = percentile(latencyMs, 0.99);
    const double medianTarget = poll + kFrameMs;
    const double p99Target = 2 * poll;
    std::printf("IO link output latency over %d changes (IOFlashOut -> board), poll period %.1f ms\n", kChanges, poll);
    std::printf("  median %.2f ms   target %.2f ms (poll + 6 bytes at 115200 baud)   ratio %.2f\n", median,
                medianTarget, median / medianTarget);
    std::printf("  p99    %.2f ms   target < %.2f ms (2 polls)                        ratio %.2f\n", p99, p99Target,
                p99 / p99Target);
    std::printf("  max    %.2f ms\n", *std::max_element(latencyMs.begin(), latencyMs.end()));
    std::printf("  %s\n", (median <= medianTarget && p99 < p99Target) ? "PASS" : "MISS");
    return 0;
}
