#pragma once
// The operator text table: every widget and record line takes its text from
// gaLanStr[row][gLan]. The texts live in one UTF-8 data file compiled into the
// program (":/lang/texts.tsv"), one row per line:
//   row number <TAB> simplified Chinese <TAB> English <TAB> traditional Chinese <TAB> Japanese
// Inside a text, "\n", "\r", "\t" and "\\" stand for line feed, carriage return,
// tab and backslash. Rows missing from the file stay empty.

#include <QByteArray>
#include <QString>
#include <QVector>

constexpr int kUiTextRows = 1024;  // rows 0..1023 may be filled at start-up; the rest stay empty

// Rows several places show.
constexpr int kSaveFailedRow = 631;  // "Failed to save the parameters!"

struct UiTextRow
{
    int row = -1;
    QString text[4];  // columns of gaLanStr: 0 simplified Chinese, 1 English, 2 traditional Chinese, 3 Japanese
};

// Parses the data file's bytes. Rows must be ascending and within 0..kUiTextRows-1.
// On a malformed file returns false, leaves `rows` empty and describes the first
// fault in `error` (line number and reason).
bool ParseUiTextTable(const QByteArray& data, QVector<UiTextRow>& rows, QString* error = nullptr);

// Reads and parses the file at `path` and, only when all of it is sound, writes
// rows 0..kUiTextRows-1 of gaLanStr (rows absent from the file become empty).
// A missing or malformed file is logged and leaves gaLanStr untouched.
bool LoadUiTextTable(const QString& path);

// Fills gaLanStr from the compiled-in table.
bool LoadUiTextTable();
