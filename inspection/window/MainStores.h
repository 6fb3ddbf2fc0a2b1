#pragma once
// Opens the main window's three SQLite stores and repairs a missing, unreadable
// or damaged one from its factory copy: PARAM.db ("dbIn"), RECORD.db
// ("dbRecord"), SN.db ("dbT"). Each store is checked before it is opened (a
// read-only PRAGMA quick_check and its table); a damaged one is first kept aside
// as "<name>.damaged-<yyyyMMdd-hhmmss>", so nothing is ever written into it.
// A repair shows its message, copies the factory file, syncs and restarts the
// machine.

#include <QSqlDatabase>
#include <QString>
#include <functional>

class MainStores
{
public:
    // warn: shows a repair message modally (text already in the right language).
    using WarnFn = std::function<void(const QString&)>;

    enum class State { Intact, Missing, Damaged };

    static void openParam(QSqlDatabase& db, const WarnFn& warn);
    static void openRecord(QSqlDatabase& db, const WarnFn& warn);
    static void openSerial(QSqlDatabase& db, const WarnFn& warn);

    // The file as a store: missing, damaged (not a database, pages that do not
    // read back, or no such table) or intact. Opens it read-only.
    static State inspect(const QString& file, const QString& table);
    // True when the file is an intact SQLite database holding the table.
    static bool usable(const QString& file, const QString& table);
    // Moves a damaged store (and its journal) aside as "<file>.damaged-<yyyyMMdd-hhmmss>"
    // stamped now; returns the new path, empty when it could not be moved.
    static QString keepAside(const QString& file);
};
