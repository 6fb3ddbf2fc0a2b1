// Logging at start: one log file per run beside the ERROR file, and nothing about
// log files on standard error.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "app/LogManager.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

// Standard error of the process into a file while it lives.
class StderrToFile
{
public:
    explicit StderrToFile(const QString& path)
    {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrToFile()
    {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
    }

private:
    int saved_ = -1;
};

}  // namespace

TEST(LogStart, OneLogFilePerRunAndNoErrorAboutIt)
{
    TempProgramFolder folder(false);
    const QString errFile = folder.file("stderr.txt");
    {
        StderrToFile capture(errFile);
        LogManager log;
        // a critical line goes to every severity's file at once
        qCritical("store check failed at start");
        qWarning("camera 2 not found");
        qInfo("started");
        qInstallMessageHandler(nullptr);
    }
    const QString err = QString::fromUtf8(folder.readFile("stderr.txt"));
    EXPECT_FALSE(err.contains("Could not create log file")) << err.toStdString();
    EXPECT_FALSE(err.contains("COULD NOT CREATE LOGFILE")) << err.toStdString();

    const QDir logs(folder.file(LogManager::kLogFolder));
    const QStringList runLogs = logs.entryList({"log*.log"}, QDir::Files);
    ASSERT_EQ(runLogs.size(), 1) << runLogs.join(' ').toStdString();
    EXPECT_EQ(logs.entryList({"ERROR_*.log"}, QDir::Files).size(), 1);
    QFile run(logs.filePath(runLogs.first()));
    ASSERT_TRUE(run.open(QIODevice::ReadOnly));
    const QByteArray text = run.readAll();
    for (const char* line : {"store check failed at start", "---warning---camera 2 not found", "started"})
        EXPECT_TRUE(text.contains(line)) << line;
}
