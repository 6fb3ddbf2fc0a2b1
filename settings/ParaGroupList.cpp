#include "settings/ParaGroupList.h"

#include <QDir>

QStringList ListParaGroups(const QString& dir)
{
    return QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}
