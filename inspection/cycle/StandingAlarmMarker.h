#pragma once
// The NGs standing in the alarm view, kept in the program folder while they
// stand, so that the start after a restart (or a power cut) can record how each
// alarm ended. The file standing-alarm.txt holds one line per camera and step
// whose NG stands, "<camera> <step>", both counted from 1; it is written aside
// and renamed (never half-written) and removed when the last NG is cleared. The
// writes go through the store writer: never on the thread that judges the moulds.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include "app/Globals.h"

class StandingAlarmMarker
{
public:
    static constexpr const char* kFile = "standing-alarm.txt";
    // Record line at the start for a camera whose NG stood when the program
    // ended: "Camera %1 alarm ended by a restart, not answered".
    static constexpr int kEndedByRestartRow = 760;

    // The set of standing NGs: bit camera * kMaxStep + step (cameras and steps from 0).
    using Set = quint64;
    static_assert(kMaxCamera * kMaxStep <= 64, "a camera and step per bit");
    static Set bit(int camera, int step);

    // The file's text for the set, and the set a text names (lines that name no
    // camera 1..kMaxCamera and step 1..kMaxStep are passed over).
    static QByteArray format(Set standing);
    static Set parse(const QByteArray& text);
    // The cameras (from 0) with a standing NG in some step, ascending.
    static QList<int> cameras(Set standing);

    // Queues the set for the store writer: the file written when some NG stands,
    // removed when none does. A newer set replaces one still waiting; one that
    // cannot be written is tried again until it is.
    static void writeLater(Set standing, const QString& path = kFile);
    // At start: the set the file names (after a write still queued for it, waited
    // for with a bound), with the set an earlier start took and whose record
    // lines were not written. The file is moved aside (takenFile) until
    // recorded(): a program that ends before the lines are written names them
    // again at its next start. Empty when there is neither file.
    static Set take(const QString& path = kFile);
    // The record lines of the set take() returned are written: the set is done.
    static void recorded(const QString& path = kFile);
    // Where take() keeps the set until recorded().
    static QString takenFile(const QString& path = kFile);
};
