#pragma once
// The operation record: table RECORD (recordtime, recordpassword, remarks) of
// RECORD.db, one row per operator action or alarm, the date of the live file in
// time.txt and the daily archive of the live file in ./RECORD as "yyyy-MM-dd.db".
// The main window owns the connection; these are the rules it applies to it.

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

class OperationRecord
{
public:
    static constexpr const char* kRecordFile = "RECORD.db";
    static constexpr const char* kEmptyRecordFile = "RECORDNULL.db";
    static constexpr const char* kDateFile = "time.txt";

    // Text of a login level in the current language (or language column lan):
    // "Advanced" (2), "Primary" (1), "Unlogged".
    static QString levelText(int loginLevel);
    static QString levelText(int loginLevel, int lan);
    // Time of day of a line, "hh.mm.ss".
    static QString timeText(const QDateTime& t);
    // The order the record page shows a file's lines in: newest first, and the
    // lines of one second (which share their time text) newest first as well, in
    // the order they were written (rowid), never as the sort leaves them.
    static constexpr const char* kNewestFirst = "ORDER BY recordtime DESC, rowid DESC";
    // Date of a record file, "yyyy-MM-dd".
    static QString dateText(const QDate& d);

    // Appends one line, opening the connection first when it is closed. The values
    // are bound, so any text is stored unchanged. False when the line was dropped
    // (why in error, when given).
    static bool append(QSqlDatabase& db, const QString& time, const QString& level, const QString& remarks,
                       QSqlError* error = nullptr);
    // Deletes every line, opening the connection first when it is closed.
    static bool clear(QSqlDatabase& db, QSqlError* error = nullptr);

    // The date of the live record file: the first word of the date file, or (file
    // missing or unreadable) today, which is then written into a new date file.
    static QString readRecordDate(const QDate& today, const QString& dateFile = kDateFile);
    // Replaces the date file's content with the date (no line end).
    static bool writeRecordDate(const QString& date, const QString& dateFile = kDateFile);

    // Moves the live record file into the archive folder as "<recordDate>.db" and
    // starts an empty live file from the template. The connection is closed first
    // and left closed. An archive of that date already there (the clock was set
    // back) keeps its lines and gets the live lines appended; should that fail, the
    // live file goes under the first free name "<recordDate>-<n>.db" instead, so no
    // day is ever lost. Returns the archive file that received the lines.
    static QString archive(QSqlDatabase& db, const QString& recordDate, const QDir& archiveDir);

private:
    static bool appendArchive(const QString& archiveFile, const QString& liveFile);
    static void startEmptyRecord();
};
