#pragma once
// Builds the main window headless in a temporary program folder: text table,
// process mutexes, no real camera family, and every modal box answered (and its
// text noted) as soon as it opens.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>

#include "inspection/RoVaRudazo.h"
#include "tests/support/TempProgramFolder.h"

class MainWindowFixture
{
public:
    MainWindowFixture();
    ~MainWindowFixture();

    // Constructs the window; false when construction ended in a (sandbox) restart,
    // whose exit code is then in restartCode.
    bool build();
    RoVaRudazo* win() const { return win_.get(); }
    void destroy();

    // Rows of table RECORD of a record file, "time|level|remarks".
    static QStringList recordRows(const QString& file = "RECORD.db");
    // Texts of the warning boxes on screen; hides them all.
    static QStringList visibleWarnings();
    static void hideWarnings();
    // Gate lines recorded since the fixture started.
    QStringList gate() const { return folder.gateLog(); }

    TempProgramFolder folder;
    int modalAnswer = 1;          // what every modal box returns
    QStringList modalTexts;       // texts of the modal boxes answered, in order
    int restartCode = 0;

private:
    void answerModal();
    std::unique_ptr<RoVaRudazo> win_;
    QTimer modalWatch_;
};

// The text of row in the English column with \r\n kept (as the boxes show it).
QString textRow(int row, int column = 1);

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
