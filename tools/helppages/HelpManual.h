#pragma once
// The text of the operator manual's eight pages (page 7, index 6, is about
// alarms). Every control a page names is quoted with its caption from the text
// table, so the manual names the buttons the screens show. The table must be
// loaded (gaLanStr).

#include <QString>
#include <QVector>

struct HelpPage
{
    QString title;
    QString body;
};

// column: 0 Chinese (the "help" folder), 1 English (the "help-en" folder).
QVector<HelpPage> HelpManual(int column);
