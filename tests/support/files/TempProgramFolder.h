#pragma once
// A temporary program folder for one test: the working directory moves there
// for the fixture's life, the default databases of the build are copied in, and
// the device gate records commands instead of running them (a suppressed restart
// throws SandboxRestart instead of ending the test binary).

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QDateTime>
#include <memory>

struct SandboxRestart
{
    int code;
};

class TempProgramFolder
{
public:
    // withDefaults: lay out the factory files of the built program folder
    // (databases from their factory copies, paraGroup/, images/, cnt_net/config.json).
    explicit TempProgramFolder(bool withDefaults = true);
    ~TempProgramFolder();

    QString path() const;
    QString file(const QString& relative) const;
    // Lines recorded by the device gate so far.
    QStringList gateLog() const;
    // What the program's log files (cnt_net/workspace/LOG; not the links the
    // logger keeps to the newest) hold so far.
    QByteArray programLog() const;
    bool writeFile(const QString& relative, const QByteArray& data);
    QByteArray readFile(const QString& relative) const;

    // MOLDMONITOR_TEST_APP_DIR / MOLDMONITOR_TEST_SOURCE_DIR when set (ctest sets
    // them), else the folders of the build this binary belongs to.
    static QString builtAppDir();
    static QString sourceDir();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString oldCwd_;
};

// Injected wall clock and monotonic clock; restores the real ones when destroyed.
class FakeClock
{
public:
    explicit FakeClock(const QDateTime& start);
    ~FakeClock();
    void advanceMs(qint64 ms);
    void set(const QDateTime& t);
    QDateTime now() const;
    qint64 monotonic() const;

private:
    struct State;
    std::shared_ptr<State> s_;
};
