#pragma once
// Count records of the production statistics. A set holds one production day:
// per camera and detection step the OK and NG count of every clock hour, with
// the shift sums and the sums over steps and cameras.

#include <QList>

// Shift of a query: morning hours 8 to 19, night hours 20 to 23 and 0 to 7.
enum ShiftType
{
    Morning = 0,
    Night = 1,
    Total = 2
};

// Counts of one shift.
struct sCount
{
    int ngNum = 0;
    int okNum = 0;
};

// One camera in one detection step, or one of the sums. The lists have 24
// entries, index = clock hour.
struct CountDetect
{
    QList<int> okList;
    QList<int> ngList;
    sCount morning;
    sCount night;
    sCount total;
};

// One camera: its own fields hold the sums over its steps.
struct CountCamera : CountDetect
{
    QList<CountDetect> detects;  // steps 0 to 7
};

// One production day: its own fields and detects hold the sums over all cameras.
struct CountAllCamera : CountCamera
{
    QList<CountCamera> cameras;  // cameras 0 to 7
};
