#include "NetCore/message/CTask_FormData.h"

#include <QJsonObject>

CTask_FormData::CTask_FormData() : method("POST"), sessionIndex(-1) {}

int CTask_FormData::getTaskPkgType() const
{
    if (!pictures.isEmpty())
        return files.isEmpty() ? PkgPictures : PkgNone;
    if (!files.isEmpty())
        return PkgFile;
    if (body.isEmpty())
        return PkgJson;
    return body.constBegin().value().userType() == QMetaType::QJsonObject ? PkgJson : PkgNone;
}
