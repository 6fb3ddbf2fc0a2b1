#pragma once
// The editor commit's comparison of a camera's live and edited region blocks:
// whether anything the region table stores differs, and the operation-record
// lines for every region added, deleted or changed (matched by index), in the
// language of the text function given.
//
// The selection mark of a shape is not stored and never counts as a change.

#include <QString>
#include <QStringList>
#include <functional>

class CammerSingleton;

class RegionChangeLog
{
public:
    using TextFn = std::function<QString(int row)>;

    struct Result
    {
        QStringList lines;
        // a positioning or angle-correction region came, went or changed its role,
        // or a positioning region is there: the positioning models are rebuilt
        bool positioningChanged = false;
    };

    // Anything the table "cammer%1" keeps differs: step counts and values, the
    // stored regions' parameters, types, outputs and geometry.
    static bool Differs(const CammerSingleton& live, const CammerSingleton& edit);

    // Lines for steps 0 .. steps-1 of camera `camera` (0-based); the step names
    // follow the machine type.
    static Result Compare(const CammerSingleton& live, const CammerSingleton& edit, int camera, int steps,
                          int detectMode, const TextFn& text);
};
