#include "ui/dialogs/DirInfo.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

namespace {
const int kStartMs = 30000;
const int kFinishMs = 30000;
}

QString dirListingToJson(const QString& listing)
{
    QJsonObject tree;
    for (const QString& block : listing.split("\n\n")) {
        const QStringList parts = block.split(':');
        if (parts.size() == 2)
            tree.insert(parts[0], parts[1]);
    }
    if (tree.isEmpty())
        return QString();
    return QString::fromUtf8(QJsonDocument(tree).toJson(QJsonDocument::Indented));
}

QString getStrDirInfo(const QString& dir)
{
    // Not a device command: it only reads, so it runs in sandbox mode too. The
    // folder is the working directory, never part of a command text.
    if (dir.isEmpty())
        return QString();
    QProcess ls;
    ls.setProcessChannelMode(QProcess::MergedChannels);
    ls.setWorkingDirectory(dir);
    ls.start("ls", QStringList{"-R"});
    if (!ls.waitForStarted(kStartMs))
        return QString();
    if (!ls.waitForFinished(kFinishMs)) {
        // Too slow: stop it and take what it printed so far.
        ls.kill();
        ls.waitForFinished();
    }
    const QByteArray out = ls.readAll();
    // The text ends at the first zero byte, if any.
    return dirListingToJson(QString::fromLocal8Bit(out.constData()));
}

QString getProDirInfo(const QString& dir)
{
    if (dir.isEmpty() || !QDir(dir).exists())
        return QString();
    const QStringList names =
        QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    QString result;
    for (QString name : names)
        result += name.remove('/') + ';';
    return result;
}
