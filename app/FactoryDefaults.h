#pragma once
// The factory state of a program folder: the default system parameters and the
// empty stores a fresh installation starts from.

#include <QJsonObject>
#include <QString>

class WizardPara;

namespace FactoryDefaults {
// The record a new installation starts with (English texts).
void fillParameters(WizardPara& w, int* language);
// Each creates its tables on an open connection.
bool createParamDb(const QString& connection);
bool createSerialDb(const QString& connection);
bool createRecordDb(const QString& connection);
QJsonObject companionConfig();
}  // namespace FactoryDefaults
