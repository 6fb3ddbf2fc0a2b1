#pragma once
// A PARAM.db built fresh (it and its factory copy were damaged) holds no region:
// each cycle would be judged OK on nothing and free the clamp. From that rebuild
// until regions are taught or the operator stops detection, the main window holds
// the clamp (ControlPort::HoldClampUntilTaught) and a notice stands (FaultNotice,
// kFaultKey). The marker file "teaching-lost" keeps the state across a restart:
// written aside and renamed at the rebuild, removed when the state ends; a start
// that finds it looks at PARAM.db again (a parameter group restored meanwhile may
// have brought regions back).

#include <QString>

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

    static bool mark(const QString& path = kFile);
    static bool marked(const QString& path = kFile);
    static bool unmark(const QString& path = kFile);

    // Whether a camera 0..cameras-1 holds a region in one of the steps of
    // stepMask (bit s: step s) as its table cammer<n> of the store holds it:
    // the row "detect<s>" counts one region or more.
    static bool anyTaught(const QSqlDatabase& db, int cameras, int stepMask);
};
