#pragma once
// Helpers of the statistics tests: clock times and direct reads of store files.

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>

inline QDateTime at(const char* text) { return QDateTime::fromString(text, "yyyy-MM-dd hh:mm:ss"); }

// Runs select on the SQLite file path through a private connection; one
// QVariantList per row.
inline QList<QVariantList> selectRows(const QString& path, const QString& select)
{
    QList<QVariantList> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "testPeek");
        db.setDatabaseName(path);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(select))
                while (q.next()) {
                    QVariantList row;
                    for (int i = 0; i < q.record().count(); ++i)
                        row << q.value(i);
                    rows << row;
                }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("testPeek");
    return rows;
}

// Runs one statement on the SQLite file path.
inline bool execOn(const QString& path, const QString& statement)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "testPoke");
        db.setDatabaseName(path);
        if (db.open())
            ok = QSqlQuery(db).exec(statement);
        db.close();
    }
    QSqlDatabase::removeDatabase("testPoke");
    return ok;
}
