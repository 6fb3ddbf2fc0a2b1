#pragma once
// Screenshots of main-window pages: the language the window starts with, and
// the window written to the build's screenshot folder for people to look at,
// checked for texts an operator could not read and, in English, for Chinese.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSqlDatabase>
#include <QWidget>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "app/Globals.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/TempProgramFolder.h"

// The language the stored parameters start with ("system2", position 13), set in
// the PARAM.db of the current program folder before a main window is built.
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

// The window at 1920 x 1080 as "<name>.png" in the screenshot folder; what an
// operator could not read on it fails the test.
inline void saveScreenshot(QWidget* window, const QString& name)
{
    QApplication::processEvents();
    const QImage shot = window->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(1920, 1080));
    EXPECT_FALSE(ScreenCheck::save(shot, name).isEmpty()) << name.toStdString();
    const QStringList faults = ScreenCheck::unreadable(window);
    EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << ":\n  " << faults.join("\n  ").toStdString();
    if (gLan == 1) {
        const QStringList han = ScreenCheck::withHan(ScreenCheck::textsDrawn(window));
        EXPECT_TRUE(han.isEmpty()) << name.toStdString() << ": " << han.join(", ").toStdString();
    }
}
