#pragma once
// What the inspection cycle and the step verdict need of one camera view. The
// main window adapts its CammerWidget pages to it; tests script it.

#include <QtGlobal>

class CammerRecong;

class CycleCamera
{
public:
    virtual ~CycleCamera() = default;

    // Pulls the newest frame into the view; true when a new frame was taken.
    virtual bool updateImage() = 0;
    // The view holds its camera as connected (it delivers, or was just restarted).
    virtual bool connected() const = 0;
    // The camera tells when a new frame arrived (every driver but the simulated
    // camera, whose frame is never reported new).
    virtual bool reportsFrames() const = 0;
    // When the frame the view took last arrived from the camera (Clock::monotonicMs);
    // -1 when the camera does not tell.
    virtual qint64 frameArrivalMs() const { return -1; }
    // One white balance of a colour camera.
    virtual void setWB() = 0;

    // The overall verdict of the last inspection (true: every region passed).
    virtual bool verdictOk() const = 0;
    virtual void setVerdictOk(bool ok) = 0;
    // The last verdict inspected nothing: the step has no region while the
    // teaching is lost (shown as such, not as OK).
    virtual void setUninspected(bool on) { (void)on; }
    // Marks every region of the step OK and zeroes their values.
    virtual void resetResults(int step) = 0;
    // Bit n set when a region of the step with output number n (0..3) was NG.
    virtual int ngOutputMask(int step) const = 0;

    // The step's operator-handled flag (set by the editor's don't-detect and
    // add-template actions).
    virtual void clearOperatorHandled(int step) = 0;
    // The step's re-sample flag: its template waits to be sampled.
    virtual bool reSamplePending(int step) const = 0;
    virtual void clearReSample(int step) = 0;

    // Returns once the step's templates and training are in place (the views'
    // start-up prepares the steps the first cycle does not run after the window
    // came up). The cycle asks before it inspects the step.
    virtual void prepareStep(int step) { (void)step; }
    // Inspection of the newest frame for the step: homography, positioning,
    // copy into the inspection buffer, region inspection. Sets the verdict.
    virtual void inspect(int step) = 0;
    // The detection engine behind inspect(), whose work for a step the cycle
    // may run ahead, side by side with the other cameras' (StepFanOut); null
    // when inspect() does all its work itself.
    virtual CammerRecong* engine() { return nullptr; }
    // Stores the current frame as a test picture under ./originalimage.
    virtual void saveTestImage(int step) = 0;
    // Makes the latest frame the step's template 0.
    virtual void saveReTrainImage(int step) = 0;
    // Rebuilds the step's positioning model, homography template and matchers.
    virtual void retrain(int step) = 0;
    // Copies the frame into the step's ring of recent NG pictures.
    virtual void pushRecentNG(int step) = 0;

    // Picture slots of the saver (slot: 0 NG, 1 OK).
    virtual void saveFailImage(int step, int slot) = 0;
    virtual void updateFailImage(int step, int slot) = 0;

    // Display.
    virtual void startAlarmBlink() = 0;
    virtual void repaintCountdown() = 0;
    virtual void repaintView() = 0;
};
