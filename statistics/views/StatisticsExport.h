#pragma once
// The statistics export: the day the page shows, as an HTML table in UTF-8 that
// spreadsheets open under the ".xls" name, carried onto the operator's USB disk.

#include <QByteArray>
#include <QDateTime>
#include <QString>

class ResStatisticsParam;

class StatisticsExport
{
public:
    // File name of an export made at t: "yyyy-MM-dd_hh.mm.ss".
    static QString stamp(const QDateTime& t);

    // The view set of store as the page shows it, captioned with day: one row per
    // camera tab (all cameras, then cameras 1..cameras), detection tab (all
    // steps, then steps 1..steps) and hour (08 to 07) with its OK and NG
    // counts; then per tab the shift totals, the day total, NG count and rate.
    static QByteArray table(const ResStatisticsParam& store, const QString& day, int cameras, int steps,
                            int machineType);

    // Writes data straight to target on the disk mounted at root (reached
    // without a link), through a temporary file there that is renamed once whole.
    // True only when the whole file is on the disk; otherwise nothing of it is
    // left, on the disk or in the program folder.
    static bool writeToDisk(const QByteArray& data, const QString& root, const QString& target);
};
