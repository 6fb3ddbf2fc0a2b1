#pragma once
// The verdict of a detection step: each camera inspects its newest frame
// (RunAlgorithm), then CheckNG turns the cameras' verdicts into the outputs
// (clamp lock, ejector lock, alarm, NG outputs; held or pulsed), the result
// display or the standing alarm, the operation record, the statistics and the
// NG/OK pictures for the saver. Also the automatic re-detection, the return
// from re-teaching, the temperature-alarm blinker and the output pulse ends.
//
// camStepState values per camera and step:
//   0 nothing pending        1 armed in this cycle     2 OK picture to save
//   3 NG standing            4 cleared: don't detect   5 cleared: added as template
//   6 cleared: re-detect switched to the mould         7 re-detected by the editor
//   8 re-detected OK, its picture being captioned       9 NG picture to save
//   10 both pictures to save                         11 re-detected by the editor, OK before
// An NG picture goes to the saver with its verdict; a standing NG stays 3 until
// the operator's answer (4, 5, 6) or a re-detection judged OK (7) clears it, which
// is recorded per camera. A camera OK before that a re-detection finds NG (11) has
// a new NG: its alarm line, NG picture and count, and it stands (3) from then on.
// While NGs stand they are kept in the program folder (StandingAlarmMarker).

#include <QString>
#include <QtGlobal>

class CycleHost;
class InspectionCycle;
class WizardPara;
struct CycleState;

class StepVerdict
{
public:
    // camStepState values.
    enum : int {
        kIdle = 0, kArmed = 1, kOkPicture = 2, kNgStanding = 3, kClearedNoDetect = 4,
        kClearedTemplate = 5, kClearedToMould = 6, kReDetected = 7, kReDetectedOkCaption = 8, kNgPicture = 9,
        kBothPictures = 10, kReDetectedFromOk = 11,
    };
    // Outputs.
    enum : int { kClampLock = 0, kEjectorLock = 1, kAlarm = 2, kReserve = 3, kFirstNG = 4 };
    // Record line of a camera's standing NG cleared: "Camera %1 alarm cleared: %2",
    // %2 the way (text of "Don't Detect", "Add As Temp", "Re-detected", ...).
    static constexpr int kAlarmClearedRow = 657;

    StepVerdict(CycleState& state, CycleHost& host, InspectionCycle& cycle);

    void RunAlgorithm(int camera, int step);
    // RunAlgorithm for every camera in order; the detection work of the cameras
    // that will inspect runs first, side by side (StepFanOut), so the step takes
    // about as long as its slowest camera.
    void RunCameras(int step);
    void CheckNG();
    void ReCheck();
    void BackTrain();

    // Every 5 s: the board's temperature check, and the alarm output blinked on.
    void CheckTemp();
    void SlotResetAlarm();

    // Pulse ends.
    void OutTimerOutNG();
    void OutTimerNotAllowClose();
    void OutTimerNotAllowThimble();
    void OutTimerReserveOutput();
    void SlotTimerDelayOutput3();

    // True when the temperature alarm is on ("Temperature alarm") and a board
    // channel 0..7 lies outside its zone's bounds tempStatMin..tempStatMax; the
    // channels and the bounds (as the temperature table stores them) are both
    // tenths of a degree.
    static bool BoardTemperatureAlarm(const WizardPara& para, const int* channels);

    // The operation record's line of an alarm in language lan: the cameras of the
    // bits (bit n: camera n + 1, of the first cameraCount) listed, then the word
    // for the alarm ("Camera 1, Camera 3 Alarm", "1号相机、3号相机报警").
    // lineRow: the line's text row (%1 the cameras): the alarm's own, or that of
    // an NG found on the mould judged on the operator's word.
    static QString AlarmRecordText(int cameraBits, int cameraCount, int lan, int lineRow = kAlarmLineRow);
    static constexpr int kAlarmCameraRow = 151;   // one camera of the list, with its separator
    static constexpr int kAlarmLineRow = 152;     // the line, %1 the cameras

private:
    // The alarm stands; returns the cameras (bits) its record line names.
    int standAlarm();
    // Record line of an alarm: the cameras of the bits (bit n: camera n + 1). Of
    // an opening judged on the operator's word, the line says so and the
    // operator is told so until Confirm.
    void recordAlarm(int cameraBits);
    // Tells the host when the set of standing NGs changed.
    void markStanding();
    void clearProductAlarm();
    void handPicturesToSaver();
    // The picture in slot (0 NG, 1 OK) of camera and step goes to the saver now.
    void handToSaver(int camera, int step, int slot);
    // Record line: the camera's standing NG cleared, the way by the clearing state.
    void recordCleared(int camera, int state);
    void countResult(int camera, int step, bool ok);
    void setOut(int output, int level);
    void flush();
    const WizardPara& para() const;
    QString text(int row) const;

    CycleState& s_;
    CycleHost& host_;
    InspectionCycle& cycle_;
    quint64 standingMarked_ = 0;   // the standing NGs last told to the host
};
