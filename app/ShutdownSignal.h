#pragma once
// SIGTERM and SIGINT as an event of the GUI thread. The signal handler only
// writes the signal number into a pipe (no allocation, no logging inside it); a
// QSocketNotifier on the pipe's other end emits requested() in the thread that
// installed it, where the program stops in order. Real crashes keep the log's
// failure handler.

#include <QObject>

class QSocketNotifier;

class ShutdownSignal : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers for SIGTERM and SIGINT (replacing any earlier ones,
    // such as the crash handler's for SIGTERM). Once per process; later calls
    // return the same object.
    static ShutdownSignal* install();
    // Whether SIGTERM or SIGINT arrived (set in the handler itself, so it is true
    // even before the GUI thread saw the request). A restart is not started then.
    static bool arrived();

signals:
    void requested(int signal);

private slots:
    void readPipe();

private:
    explicit ShutdownSignal(int readFd);
    static void handler(int signal);

    QSocketNotifier* notifier_ = nullptr;
    int readFd_ = -1;
};
