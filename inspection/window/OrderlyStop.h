#pragma once
// The program's orderly stop on SIGTERM or SIGINT, run on the GUI thread (the
// signal handler only records the request, see ShutdownSignal): the inspection
// cycle and the window's timers stop, the IO thread, the picture saver and the
// camera grab threads end, the server link lets go of its shared memory, the
// stores close, the log is flushed and the event loop ends with 0.

class OrderlyStop
{
public:
    // Connects the signals to the stop. Call once, after the logger.
    static void install();
    // Stops everything in order and ends the event loop with 0.
    static void run(int signal);
    // A stop ran: main leaves without running the destructors of objects the
    // program never frees.
    static bool requested();
};
