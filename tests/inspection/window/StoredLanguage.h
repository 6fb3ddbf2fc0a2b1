#pragma once
// The language the stored parameters start with ("system2", position 13), set in
// the PARAM.db of the current program folder before a main window is built.

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

inline void storeLanguage(int lan)
{
    const QString conn = "screenshotLanguage";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", conn);
        db.setDatabaseName("PARAM.db");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("select value from sysparam where name='system2'") && q.next());
        QStringList values = q.value(0).toString().split(' ');
        ASSERT_GE(values.size(), 13);
        values[12] = QString::number(lan);
        q.prepare("update sysparam set value=? where name='system2'");
        q.addBindValue(values.join(' '));
        ASSERT_TRUE(q.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}
