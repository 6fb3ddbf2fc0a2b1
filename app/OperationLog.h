#pragma once
// The operation record as the folders below the main window see it: one line
// (time, login level, text) for each event the operator should find again. The
// main window keeps the record (table RECORD and the server link) and installs
// itself here at start-up; without a window the lines go nowhere.

#include <QString>

class OperationLog
{
public:
    // The record in use, or null.
    static inline OperationLog* instance = nullptr;

    virtual void InsertRecord(const QString& text) = 0;

protected:
    ~OperationLog() = default;
};
