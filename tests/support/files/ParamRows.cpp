/*
 * Reads one value of a parameter store through a short-lived SQLite connection and cuts single
 * words out of it by position.
 */
#include "tests/support/files/ParamRows.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

QString paramRow(const QString& file, const QString& name)
{
    const QString connection = QStringLiteral("paramRowsRead");
    QString value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare("select value from sysparam where name=?");
            q.addBindValue(name);
            if (q.exec() && q.next())
                value = q.value(0).toString();
        }
        db.close();
    }
    // The inner block has ended, so db and q are gone; Qt warns when a connection is removed while
    // a query still uses it.
    QSqlDatabase::removeDatabase(connection);
    return value;
}

QString paramWord(const QString& file, const QString& name, int position)
{
    // Two spaces in a row enclose an empty word: in "a  b" the b is word 2.
    return paramRow(file, name).split(' ').value(position);
}
