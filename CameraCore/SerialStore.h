#pragma once
// The serial-number store (SN.db, connection "dbT") as camera discovery sees it:
// the main window opens it and installs itself here at start-up; null without a
// window (the slots are then not saved).

class QSqlQuery;

class SerialStore
{
public:
    // The store in use, or null.
    static inline SerialStore* instance = nullptr;

    // A query on the open store, or null while it is closed.
    virtual QSqlQuery* serialQuery() = 0;

protected:
    ~SerialStore() = default;
};
