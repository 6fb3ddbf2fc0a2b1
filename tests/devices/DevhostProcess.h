#pragma once
// tools/devhost (MOLDMONITOR_DEVHOST) as a child process in a folder of its own,
// here or in the peer namespace of netns-run.sh: commands to its standard input,
// its JSON event lines read while the calling thread's event loop runs.

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

class DevhostProcess
{
public:
    enum Where { Here, InPeer };
    DevhostProcess(const QString& folder, const QStringList& args, Where where = Here);
    ~DevhostProcess();  // "quit", then waits (kills after 5 s)

    static bool available();  // MOLDMONITOR_DEVHOST names the program
    void send(const QString& line);
    // The next event line with this "ev" (earlier lines of other events are
    // dropped); empty when none came within timeoutMs.
    QJsonObject waitEvent(const QString& ev, int timeoutMs = 30000);
    // Every event line with this "ev" read so far, those waitEvent dropped
    // included (what has arrived is read first, without waiting).
    QList<QJsonObject> events(const QString& ev);
    // Sends "quit" and waits for the end.
    bool quit();
    QString errors();  // what it wrote to standard error so far

    QProcess proc;

private:
    // Moves the complete lines that have arrived into seen.
    void readLines();

    QByteArray buffer;
    QList<QJsonObject> seen;
    int next = 0;  // the first line of seen that waitEvent has not looked at
};
