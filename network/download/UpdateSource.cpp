#include "network/download/UpdateSource.h"

#include <QDir>
#include <QSettings>
#include <QUrl>

QString UpdateSource::settingsFile()
{
    return QDir::current().absoluteFilePath("update.ini");
}

QString UpdateSource::baseUrl()
{
    QString url = qEnvironmentVariable("MOLDMONITOR_UPDATE_URL").trimmed();
    if (url.isEmpty()) {
        const QString host = QSettings(settingsFile(), QSettings::IniFormat).value("update/host").toString().trimmed();
        if (host.isEmpty())
            return {};
        QUrl u;
        u.setScheme("http");
        u.setHost(host);
        u.setPort(kPort);
        u.setPath(kPath);
        if (!u.isValid() || u.host().isEmpty())
            return {};
        url = u.toString();
    }
    if (!url.endsWith('/'))
        url += '/';
    return url;
}
