#pragma once
// The factory state of a program folder: the default system parameters and the
// empty stores a fresh installation starts from.

#include <QJsonObject>
#include <QString>
#include <functional>

class WizardPara;

namespace FactoryDefaults {
// The record a new installation starts with (English texts).
void fillParameters(WizardPara& w, int* language);
// Each creates its tables on an open connection.
bool createParamDb(const QString& connection);
bool createSerialDb(const QString& connection);
bool createRecordDb(const QString& connection);
QJsonObject companionConfig();
// Writes a new SQLite file at path (replacing it) whose tables fill() creates on
// the connection it is given; built beside as "<path>.part" and renamed into place.
bool writeDatabase(const QString& path, const std::function<bool(const QString& connection)>& fill);
}  // namespace FactoryDefaults
