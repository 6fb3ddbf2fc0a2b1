#pragma once
// Opens the main window's three SQLite stores and repairs a missing, unreadable
// or damaged one: PARAM.db ("dbIn"), RECORD.db ("dbRecord"), SN.db ("dbT").
// Each store is checked before it is opened (StoreCheck: quick_check and its
// table, after the rollback of a write cut short); a damaged one is kept aside
// first, so nothing is ever written into it. A parameter-group restore cut short
// in its swap is finished before PARAM.db is looked at. A repair shows its message, copies the factory file (a file copy
// flushed to disk) and restarts the machine. When the factory file is damaged as
// well, a fresh store is built with the schema of the store code and start-up
// goes on without a restart, so a repair never loops.

#include <QSqlDatabase>
#include <QString>
#include <functional>

#include "app/stores/StoreCheck.h"

class MainStores
{
public:
    // warn: shows a repair message modally (text already in the right language).
    using WarnFn = std::function<void(const QString&)>;

    static void openParam(QSqlDatabase& db, const WarnFn& warn);
    static void openRecord(QSqlDatabase& db, const WarnFn& warn);
    static void openSerial(QSqlDatabase& db, const WarnFn& warn);

    // The stores as StoreCheck repairs them.
    static StoreCheck::Store paramStore();
    static StoreCheck::Store recordStore();
    static StoreCheck::Store serialStore();

    // True when the file is an intact SQLite database holding the table.
    static bool usable(const QString& file, const QString& table) { return StoreCheck::intact(file, table); }
};
