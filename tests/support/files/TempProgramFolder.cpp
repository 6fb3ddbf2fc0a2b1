/*
 * Sets up the surroundings a test of the program needs: a temporary working folder with factory
 * files in it, a device gate whose exit handler throws, and a clock the test moves by hand.
 * TempProgramFolder changes the current directory and the gate in its constructor and resets them
 * in its destructor; FakeClock does the same with Clock. Both act on state of the whole process,
 * so two of a kind at once would undo each other's settings. The file helpers resolve their names
 * against the temporary folder.
 */
#include "tests/support/files/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSqlDatabase>

#include "app/Clock.h"
#include "app/device/DeviceGate.h"
#include "BuildPaths.h"

namespace {
// Rebuilds the tree entry by entry from each path relative to `from`, empty folders included.
// QFile::copy does not overwrite, so a file already at the target stays as it is.
void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString rel = QDir(from).relativeFilePath(src);
        const QString dst = to + "/" + rel;
        if (QFileInfo(src).isDir())
            QDir().mkpath(dst);
        else {
            // Makes the copy independent of whether the folder's own entry has come up yet.
            QDir().mkpath(QFileInfo(dst).path());
            QFile::copy(src, dst);
        }
    }
}
}

QString TempProgramFolder::builtAppDir()
{
    return qEnvironmentVariable("MOLDMONITOR_TEST_APP_DIR", QStringLiteral(MOLDMONITOR_BUILT_APP_DIR));
}

QString TempProgramFolder::sourceDir()
{
    return qEnvironmentVariable("MOLDMONITOR_TEST_SOURCE_DIR", QStringLiteral(MOLDMONITOR_BUILT_SOURCE_DIR));
}

TempProgramFolder::TempProgramFolder(bool withDefaults) : dir_(new QTemporaryDir())
{
    // Has to be read before setCurrent() below, as the destructor goes back there.
    oldCwd_ = QDir::currentPath();
    if (withDefaults) {
        const QString app = builtAppDir();
        // ADD_FAILURE marks the test as failed but does not leave the constructor, so the working
        // directory and the gate are still set up.
        if (!QFileInfo(app + "/paraGroup/default/PARAM.db").isFile())
            ADD_FAILURE() << "the program folder " << app.toStdString()
                          << " lacks paraGroup/default/PARAM.db: build the target program_folder, or set "
                             "MOLDMONITOR_TEST_APP_DIR to a built program folder";
        // Factory copies only: the built program folder may have been used by a run.
        const QString to = dir_->path() + "/";
        // Source and target names may differ: RECORDNULL.db lands both as RECORD.db and under its
        // own name.
        const struct { const char* from; const char* to; } files[] = {
            {"paraGroup/default/PARAM.db", "PARAM.db"}, {"paraGroup/default/SN.db", "SN.db"},
            {"RECORDNULL.db", "RECORD.db"}, {"RECORDNULL.db", "RECORDNULL.db"},
            {"ResStatisticsNULL.db", "ResStatisticsNULL.db"}, {"TemperatureDataNULL.db", "TemperatureDataNULL.db"},
            {"servicecode.ini", "servicecode.ini"}};
        // A file the build lacks is passed over here; PARAM.db alone is reported, by the check
        // above.
        for (const auto& f : files)
            if (QFile::exists(app + "/" + f.from))
                QFile::copy(app + "/" + f.from, to + f.to);
        for (const QString& d : {"paraGroup", "images"})
            if (QFileInfo(app + "/" + d).isDir())
                copyTree(app + "/" + d, to + d);
        QDir().mkpath(to + "cnt_net");
        QFile::copy(app + "/cnt_net/config.json", to + "cnt_net/config.json");
    }
    QDir::setCurrent(dir_->path());
    DeviceGate::setPanelModeOverride(0);
    // The exception carries the exit code up through the calling code to the test.
    DeviceGate::setExitHandler([](int code) { throw SandboxRestart{code}; });
}

TempProgramFolder::~TempProgramFolder()
{
    DeviceGate::setExitHandler(nullptr);
    DeviceGate::setPanelModeOverride(-1);
    // Leaves the temporary folder before dir_, destroyed after this body, deletes it.
    QDir::setCurrent(oldCwd_);
}

QString TempProgramFolder::path() const { return dir_->path(); }
QString TempProgramFolder::file(const QString& relative) const { return dir_->path() + "/" + relative; }

QByteArray TempProgramFolder::programLog() const
{
    QByteArray log;
    // Files are joined in QDir's default order, by name; a folder that does not exist lists
    // nothing and gives an empty log.
    for (const QFileInfo& f : QDir(file("cnt_net/workspace/LOG")).entryInfoList(QDir::Files | QDir::NoSymLinks)) {
        QFile in(f.absoluteFilePath());
        if (in.open(QIODevice::ReadOnly))
            log += in.readAll();
    }
    return log;
}

QStringList TempProgramFolder::gateLog() const
{
    QFile f(file("sandbox-commands.log"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

bool TempProgramFolder::writeFile(const QString& relative, const QByteArray& data)
{
    QFile f(file(relative));
    // Opening a file for writing does not create its folders, so they are made first.
    QDir().mkpath(QFileInfo(f).path());
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(data) == data.size();
}

QByteArray TempProgramFolder::readFile(const QString& relative) const
{
    QFile f(file(relative));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

struct FakeClock::State
{
    QMutex m;
    QDateTime wall;
};

FakeClock::FakeClock(const QDateTime& start) : s_(std::make_shared<State>())
{
    s_->wall = start;
    // The function given to Clock holds its own share of the state, so a call still running while
    // the FakeClock goes finds the mutex and the time alive.
    auto s = s_;
    Clock::setNowFunction([s] { QMutexLocker l(&s->m); return s->wall; });
    Clock::setFakeMonotonic(true, 0);
}

FakeClock::~FakeClock()
{
    Clock::setNowFunction(nullptr);
    Clock::setFakeMonotonic(false);
}

// Moves both clocks by the same step, so time of day and measured durations stay in line.
void FakeClock::advanceMs(qint64 ms)
{
    QMutexLocker l(&s_->m);
    s_->wall = s_->wall.addMSecs(ms);
    Clock::setFakeMonotonicMs(Clock::monotonicMs() + ms);
}

// Changes the wall clock alone; the monotonic one keeps its value, as when somebody corrects the
// date.
void FakeClock::set(const QDateTime& t)
{
    QMutexLocker l(&s_->m);
    s_->wall = t;
}

QDateTime FakeClock::now() const { QMutexLocker l(&s_->m); return s_->wall; }
qint64 FakeClock::monotonic() const { return Clock::monotonicMs(); }
