#pragma once
// The rules of the settings commit, apart from the dialog's controls: what is
// compared before anything changes, the run-time fields derived from the chosen
// machine type, what is applied again to the cameras and detection after a save
// or a discard, and which restart notes follow.

#include <QVector>

#include "app/Globals.h"

class WizardPara;
class SettingsViews;

namespace settings {

// The per-camera quantities, in change-log order.
enum CameraQuantity { kExposureQ, kGainQ, kClarityQ, kTruthQ, kGammaQ, kDistanceQ, kTemperatureQ, kCameraQuantities };

// Taken after the controls were read, before anything is decided: the records
// change during the commit, the decisions follow these values.
struct CommitSnapshot
{
    struct Pair
    {
        int live = 0;
        int edit = 0;
        bool changed() const { return live != edit; }
    };
    Pair prodDetect, sameParam, tempNum, picNumNG, picNumOK, amplify, speed, comPort, color, grayHue, noLensOpt,
        extTrigger, showSnapshot, tempWave, station, offset;
    Pair autoWDR;       // "Automatic shading", re-applied on a discard as well
    Pair machineType;   // run-time type in force against the type chosen in the dialog
    bool cameraChanged[kMaxCamera][kCameraQuantities] = {};
    bool reshape = false;   // "Motion correcte" or "Angle" changed
};

// At least one detection algorithm is offered: defect, spot, white area, white
// count, black area, similarity or temperature alarm.
bool AnyAlgorithm(const WizardPara& edit);

CommitSnapshot Snapshot(const WizardPara& live, const WizardPara& edit);

// The run-time fields of the edit copy from the chosen machine type: the type
// itself and the step plan (pairSelect: the main window's pair flag). No other
// word changes: the outputs' words ("system7" 15 to 19) stay as the operator set them.
void DeriveRunTime(WizardPara& edit, int* pairSelect);

// After a discard (the edit copy already holds the live record again): the
// picture settings changed live go back to the cameras.
void ReapplyDiscarded(const CommitSnapshot& s, SettingsViews& views, int cameras);

// After a save (live holds the new record): trigger mode, speed, positioning and
// angle-correction models, mirrored regions and training of the steps below
// `steps` that are enabled in the live record.
void ReapplyCommitted(const CommitSnapshot& s, const WizardPara& live, SettingsViews& views, int cameras,
                      int steps);

// After the restart notes: the button bar follows the snapshot, product
// detection and temperature-waveform switches.
void RefreshButtonBar(const CommitSnapshot& s, SettingsViews& views);

// Text rows of the notes that say a restart is needed, in showing order.
QVector<int> RestartNotes(const CommitSnapshot& s);

}  // namespace settings
