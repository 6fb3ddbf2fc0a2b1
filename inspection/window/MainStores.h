#pragma once
// Opens the main window's three SQLite stores and repairs a missing or unopenable
// one from its factory copy: PARAM.db ("dbIn"), RECORD.db ("dbRecord"), SN.db ("dbT").
// A repair shows its message, copies the file, syncs and restarts the machine.

#include <QSqlDatabase>
#include <QString>
#include <functional>

class MainStores
{
public:
    // warn: shows a repair message modally (text already in the right language).
    using WarnFn = std::function<void(const QString&)>;

    static void openParam(QSqlDatabase& db, const WarnFn& warn);
    static void openRecord(QSqlDatabase& db, const WarnFn& warn);
    static void openSerial(QSqlDatabase& db, const WarnFn& warn);

    // True when the file is an SQLite database holding the table.
    static bool usable(const QString& file, const QString& table);
};
