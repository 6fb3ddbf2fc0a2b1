#pragma once
// The program's orderly stop on SIGTERM or SIGINT, run on the GUI thread (the
// signal handler only records the request, see ShutdownSignal): the inspection
// cycle and the window's timers stop, the IO board is sent the clamp lock as its
// last word and its port is let go, the IO thread, the picture saver and the
// camera grab threads end, the server link lets go of its shared memory, the
// queued store writes are waited for (with a bound; the rest is kept for the next
// start), the stores close, the log is flushed and the process ends with 0 (also when the
// stop comes during start-up or while a modal box waits; a restart is then
// never started, see DeviceGate).

class OrderlyStop
{
public:
    // Connects the signals to the stop. Call once, after the logger.
    static void install();
    // Stops everything in order and ends the process with 0.
    static void run(int signal);
    // A stop ran: main leaves without running the destructors of objects the
    // program never frees.
    static bool requested();
};
