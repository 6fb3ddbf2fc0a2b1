#pragma once
// A PARAM.db built fresh (it and its factory copy were damaged) holds no region:
// a camera without regions would be judged OK on nothing and free the clamp.
// From that rebuild until every camera in use has regions in every step the
// cycle runs (or the operator turns such a step off, or stops detection), the
// main window holds the clamp (ControlPort::HoldClampUntilTaught): a step of a
// camera still without regions is not inspected and counts nothing, and a
// notice names the cameras and steps still to be taught (FaultNotice,
// kFaultKey). A step counts as taught only by a region that judges: an ignore
// region or a positioning one alone judges nothing. The marker file
// "teaching-lost" keeps the state across a restart: written aside and renamed
// before PARAM.db is built anew (so a kill or a power cut during the build, or
// before any other store's repair box or restart, leaves it), with the record
// line still to write (the record may itself wait for its repair); that line is
// written by the first start that has the record open, and the marker then says
// so. A marker that stands already is left as it is: a build that never came
// (the program ended before it, or it failed) is tried again at the next start,
// and the loss stays one loss with one line. The marker is removed when the
// state ends; a start that finds it looks at PARAM.db again (a parameter group
// restored meanwhile may have brought regions back; a store that was never
// rebuilt and has none holds the clamp as a fresh one does).

#include <QString>
#include <QtGlobal>

class QSqlDatabase;

class TeachingLoss
{
public:
    static constexpr const char* kFile = "teaching-lost";
    static constexpr const char* kFaultKey = "teaching-lost";
    // The standing notice: the file was built anew without regions, the clamp
    // stays locked until regions are set or detection is stopped.
    static constexpr int kNoticeRow = 810;
    // The record line at the rebuild: the file and its factory copy were
    // damaged, the mould's regions are lost.
    static constexpr int kRecordRow = 811;
    // Under the notice: "Still without regions: %1", each "Camera %1 %2" with the
    // step's name as the editor and the views name it ("Prod", "Mold", ...).
    static constexpr int kStillUntaughtRow = 822;
    static constexpr int kCameraStepRow = 826;

    // The cameras and steps without regions: bit camera * 8 + step.
    using Set = quint64;
    static Set bit(int camera, int step) { return Set(1) << (camera * 8 + step); }

    // recordPending: the record line of the loss is still to be written.
    static bool mark(bool recordPending, const QString& path = kFile);
    // Before PARAM.db is built anew: marks the loss with its record line to write,
    // unless a marker stands already (the same loss, its line written once).
    static bool markLoss(const QString& path = kFile);
    static bool marked(const QString& path = kFile);
    static bool recordPending(const QString& path = kFile);
    // The record line is written: the marker says so (when it still stands).
    static void recorded(const QString& path = kFile);
    static bool unmark(const QString& path = kFile);

    // The cameras 0..cameras-1 and steps of stepMask (bit s: step s) that hold
    // no region that judges as their table cammer<n> of the store holds them: the
    // row "detect<s>" counts none, or only ignore and positioning regions
    // (RegionJudges). A store that does not answer holds none.
    static Set untaught(const QSqlDatabase& db, int cameras, int stepMask);
    // The notice: its text, and the cameras (counted from 1) and steps still
    // untaught, the steps named as on a machine of detectMode.
    static QString notice(Set untaught, int lan, int detectMode);
};
