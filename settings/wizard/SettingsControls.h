#pragma once
// The catalogue of the settings dialog's controls: one row per control with its
// page, kind, label, system-parameter field, range, display, position, visibility
// rule, the slot it drives and its fragment of the change log. The dialog builds
// its pages from it, loads the controls from the edit copy, writes them back at
// Confirm and words the change log from the same rows, so no control can be
// missing from one of those four.

#include <QRect>
#include <QString>
#include <QVector>
#include <cstdint>

class WizardPara;

namespace settings {

enum Page
{
    kPageSystem = 0,
    kPageCamera = 1,
    kPageNetwork = 2,
    kPageIO = 3,
    kPageAdvanced = 4,
    kPageRecord = 5,
    kPageBottom = 6,   // the row of page buttons and Confirm, on every page
};

enum class Kind { EditBox, CheckBox, ComboBox, Button, LineEdit };

// When a control of its page is shown (the rules read the controls, not the record).
enum class Visible
{
    Always,
    Factory,           // only while "Display factory param" is ticked
    ShowAllUnticked,   // only while "Display all the parameters" is unticked
    PairMachine,       // only while the machine-type combo shows two-colour or turntable
};

// How a field's value maps onto its control.
enum class Mapping
{
    Plain,        // edit box value, check box 0/1, combo box index
    MotionShift,  // check box ticked unless the field is -1; stored as value - 1
};

// Change-log wording (templates are text rows; %1 label, %2 old, %3 new, the
// values as the page shows them).
enum class Log
{
    None,
    Delay,        // row 236, %1 the label row
    Redetect,     // row 239, %1 the label row
    FromTo,       // row 245, %1 the label row
    State,        // row 240 + "active" (250) / "deactive" (251) by the new value
    MotionState,  // row 240 + row 250 when the new value is 0, else 251
    ClampState,   // row 240 + "Prohibit to clamp" (252) when non-zero, else "Allow to clamp" (253)
    Camera,       // own template row per camera quantity, %1 the camera number
};

// Every control, in catalogue order (pages System, Camera, Input/Output,
// Advanced, then the bottom row).
enum ControlId
{
    // System
    kProcDelay, kMoldDelay, kReMold, kFilterSize, kArea, kProdDetect, kSemiAuto, kMotionCorrect, kSameParam,
    kPswUsed, kTempAutoUpdate, kResetCount, kLanguage, kShutDown,
    // Camera
    kShowMode, kSwitchCamera, kAutoExpose, kRestoreCamera, kExposure, kGain, kClarity, kTruth, kGamma, kSpeed,
    kDistance, kTempRange, kAutoShading, kNoLensOpt, kColorCamera, kGrayChannel, kExtTrigger, kShowAllParam,
    kDefect, kSpot, kIgnoreArea, kManualLocate, kBlackArea, kWhiteArea, kSimilarity, kWhiteNumber, kTempAlarm,
    kMatchBright, kAngleCorrect, kReorder,
    // Input/Output
    kITime, kEjectorPulse, kClampPulse, kPreCut, kShakeErase, kInput4Use, kOutput4Use, kOut1Init, kOut2Init,
    kAlarmInit, kOut4Init, kStopClamp, kCutEjectorClamp, kNoEjectorCtrl, kEjectorPulseNG, kOkNgPulse,
    kCutClampMoldOK, kCutEjectorProdOK, kDoorTrigDetect, kDoorClearAlarm, kCutEjectorProdAlarm,
    kCutClampMoldAlarm, kComPort, kMachineType, kMouldChoice,
    // Advanced
    kGroupName, kGroupBackup, kGroupList, kGroupRestore, kGroupDelete, kExportData, kUpdateApp, kModifyTime,
    kOpRecord, kExit, kCalibrate, kOffset, kAmplify, kMinSpot, kAngle, kScreenOff, kAutoLogout, kTempNumber,
    kNgRec, kOkRec, kNewPassword, kConfirmPassword, kChangePassword, kShowFactory, kShowSnapshot, kPswNoCheck,
    kPswAddTemp, kPswStopDetect, kSaveAllAsTest, kNgImage, kShowRoi, kUseStatistics, kUseLog, kTempWave,
    kRestoreFactory, kVersionLibrary, kDeviceParams,
    // bottom row
    kToSystem, kToCamera, kToNetwork, kToIO, kToAdvanced, kConfirm,

    kControlCount
};

// The field of a control in a record; camera is the dialog's current camera for
// per-camera fields and ignored otherwise.
using FieldRef = int32_t* (*)(WizardPara& record, int camera);

// Items of a combo box: text rows, or one of the lists that are no rows.
enum class Items { Rows, ComPorts, Languages, None };

struct ControlDef
{
    ControlId id;
    int page;
    Kind kind;
    int labelRow;              // -1: no label
    QRect rect;
    FieldRef field = nullptr;  // null: no field of the record
    bool perCamera = false;    // field indexed by the dialog's current camera
    int min = 0, max = 0;      // edit boxes: the raw range
    int display = 0;           // edit boxes: 0 integer, 2 value / scale as a decimal number
    int scale = 1;
    int unitRow = -1;          // edit boxes: text inside the value field
    bool keepsZero = false;    // edit boxes: 0 stays 0 below the range
    Items items = Items::None;
    QVector<int> itemRows;     // combo items, Items::Rows
    int lineFlags = 0;         // line edits: keypad flags
    bool password = false;     // line edits: masked entry
    Visible visible = Visible::Always;
    bool hiddenInSimple = false;   // the Camera page's simple display hides it
    Mapping mapping = Mapping::Plain;
    const char* signal = nullptr;  // SIGNAL() of the control bound to slot
    const char* slot = nullptr;    // SLOT() of the dialog
    int logOrder = 0;          // position of its fragment in the change log, 0: none
    Log log = Log::None;
    int logLabelRow = -1;      // %1 of the fragment (Log::Camera: the template row)
};

// The catalogue, indexed by ControlId.
const QVector<ControlDef>& Controls();
inline const ControlDef& Control(ControlId id) { return Controls()[id]; }

// Whether the control is written back at Confirm: a field of the record that is
// not per camera (the per-camera boxes store their values as they change).
bool WritesBack(const ControlDef& def);

// A value of the control's field as the page shows it, in language column lan:
// an edit box's number as its field shows it (tenths as a decimal number) with
// its unit, a combo box's item; else the number.
QString ShownValue(const ControlDef& def, int value, int lan);

// Change-log text of a commit: row 235 followed by one fragment per changed
// setting (old record against new), in the language column lan. The camera
// fragments run over all eight cameras; the password fragment (row 249) follows
// any change of its stored form.
QString ChangeLog(const WizardPara& oldRecord, const WizardPara& newRecord, int lan);

// The label of the mould choice in the change log.
constexpr int kMouldChoiceLogRow = 264;

}  // namespace settings
