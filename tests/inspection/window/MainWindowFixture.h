#pragma once
// Builds the main window headless in a temporary program folder: text table,
// process mutexes, no real camera family, and every modal box answered from the
// script of `answer` (a warning is confirmed, a question answered No when the
// script is used up).

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <ostream>

#include "inspection/window/RoVaRudazo.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/TempProgramFolder.h"

class MainWindowFixture
{
public:
    MainWindowFixture();
    ~MainWindowFixture();

    // Constructs the window; false when construction ended in a (sandbox) restart,
    // whose exit code is then in restartCode.
    bool build();
    // The same as on the panel's 1920 x 1080 screen.
    bool buildOnPanel();
    RoVaRudazo* win() const { return win_.get(); }
    void destroy();

    // Rows of table RECORD of a record file, "time|level|remarks".
    static QStringList recordRows(const QString& file = "RECORD.db");
    // The shared warning box is on screen (shown without waiting), and its text.
    static bool warningShown();
    static QString warningText();
    // Damages one page of an SQLite file and keeps its 100-byte header intact: the
    // b-tree header of page 2 (or of page 1's tree when the file has one page)
    // becomes bytes no page type has.
    static void damageOnePage(const QString& file);
    // Gate lines recorded since the fixture started.
    QStringList gate() const { return folder.gateLog(); }

    // Texts of the modal boxes answered so far, in order.
    QStringList modalTexts() const;

    TempProgramFolder folder;
    ModalAnswerer answer;
    int restartCode = 0;

private:
    std::unique_ptr<RoVaRudazo> win_;
};

// The text of row in the English column with \r\n kept (as the boxes show it).
QString textRow(int row, int column = 1);

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
