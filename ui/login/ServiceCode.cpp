#include "ui/login/ServiceCode.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSettings>

#include "app/PasswordHash.h"

namespace {
const char kKey[] = "service/code";

bool isFourDigits(const QString& code)
{
    if (code.size() != 4)
        return false;
    for (const QChar c : code)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool writeCode(const QString& code)
{
    QSettings s(ServiceCode::filePath(), QSettings::IniFormat);
    s.setValue(kKey, ServiceCode::storedForm(code, PasswordHash::randomSalt(), ServiceCode::kIterations));
    s.sync();
    return s.status() == QSettings::NoError;
}
}

QString ServiceCode::filePath()
{
    return QDir::current().absoluteFilePath(kFileName);
}

QString ServiceCode::storedForm(const QString& code, const QByteArray& salt, int iterations)
{
    return PasswordHash::storedForm(code, salt, iterations, PasswordHash::Encoding::Hex);
}

bool ServiceCode::ensureFile()
{
    if (QFile::exists(filePath()))
        return true;
    qInfo() << "service code file missing; created with the default code";
    return writeCode(kDefaultCode);
}

bool ServiceCode::setCode(const QString& code)
{
    if (!isFourDigits(code))
        return false;
    return writeCode(code);
}

bool ServiceCode::matches(const QString& text)
{
    if (!isFourDigits(text) || !ensureFile())
        return false;
    const QSettings s(filePath(), QSettings::IniFormat);
    return PasswordHash::verify(text, s.value(kKey).toString().toLatin1(), PasswordHash::Encoding::Hex);
}

bool ServiceCode::matchesEntry(const QString& entered, const QDateTime& now, bool withHour)
{
    if (!withHour)
        return entered.size() == 4 && matches(entered);
    if (entered.size() != 10 || entered.mid(4) != now.toString("MMddhh"))
        return false;
    return matches(entered.left(4));
}
