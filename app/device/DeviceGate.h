#pragma once
// The one way out to the machine: every shell command that touches the panel
// (reboot, init, hwclock, date, network set-up, mount, killall, the companion
// program, ./tsc, writes under /etc, /root, /sys) goes through here.
//
// With MOLDMONITOR_PANEL=1 commands run. Otherwise each command is appended as
// one line to "sandbox-commands.log" in the program folder and not run; a
// suppressed reboot or power-off ends the process with kSandboxRestartExit, as
// the panel would go down at that point. Before the process ends here, and
// before a restart command runs on the panel, the IO board is sent the clamp lock
// as its last word and its port is let go (ComLetGo); a restart command that
// fails on the panel takes the port again (ComInit). The store writes not done
// when the process ends here are kept for the next start (StoreWriter).

#include <QString>
#include <QStringList>
#include <functional>

class DeviceGate
{
public:
    static constexpr int kSandboxRestartExit = 3;

    // True when commands really run (MOLDMONITOR_PANEL=1).
    static bool panelMode();

    // Runs a shell command line (sh -c). Returns the command's exit status in
    // panel mode, 0 in sandbox mode. A reboot or power-off in sandbox mode
    // does not return (see setExitHandler).
    static int run(const QString& command);

    // Runs a command that only touches the program folder (cp, mv, rm, sync of its
    // own files): it runs in both modes and is also recorded in sandbox mode.
    static int runLocal(const QString& command);

    // Runs a program with arguments and waits; in sandbox mode records it.
    // Output of the program, when wanted, goes to *output.
    static int runProgram(const QString& program, const QStringList& args, QByteArray* output = nullptr,
                          int timeoutMs = 30000);

    // Starts a command line without waiting (companion programs).
    static bool startDetached(const QString& command);

    // Writes bytes to a device or system file (/sys, /etc ...); recorded in sandbox mode.
    static bool writeSystemFile(const QString& path, const QByteArray& data);

    // Network actions (interface and route set-up, datagrams that reconfigure other
    // machines) are done in panel mode and also inside a private network namespace,
    // which is how the tests exercise them: the harness records the inode number of
    // the host's network namespace in MOLDMONITOR_NETNS_HOST before it unshares, and
    // a thread whose namespace has another inode is not on the host network.
    // Clock, zone file and restart commands stay recorded even there.
    static bool privateNetworkNamespace();
    static bool networkActionsAllowed();
    // Runs ip/ifconfig/route as an argument list when network actions are allowed;
    // otherwise records it and returns 0.
    static int runNetworkProgram(const QString& program, const QStringList& args, QByteArray* output = nullptr,
                                 int timeoutMs = 30000);
    // For a network action done in-process (a route ioctl, a datagram): true when it
    // may be done; otherwise the description is recorded and the result is false.
    static bool allowNetworkAction(const QString& description);

    // Whether a command line would restart or power off the machine.
    static bool isRestartCommand(const QString& command);

    // The log file of suppressed commands (in the working directory).
    static QString sandboxLogPath();

    // Test hooks: force the mode, and replace what happens at a suppressed restart
    // (default: let the IO board's port go, keep the store writes not done, flush
    // logs and _exit(kSandboxRestartExit)).
    static void setPanelModeOverride(int mode);  // -1 environment, 0 sandbox, 1 panel
    static void setExitHandler(std::function<void(int)> handler);
    static void exitProcess(int code);

private:
    static void record(const QString& line);
    // A restart command while a stop is under way is not run.
    static bool stopPending(const QString& command);
    static QString programLine(const QString& program, const QStringList& args);
    // Panel mode, around a restart command: the board holds the clamp and the
    // port is let go before it; a command that failed takes the port again.
    static void holdForRestart();
    static void restartDone(const QString& command, int status);
    static int execute(const QString& program, const QStringList& args, QByteArray* output, int timeoutMs);
};
