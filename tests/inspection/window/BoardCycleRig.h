#pragma once
// The pieces of the whole-cycle tests (main window, fake or MVS cameras, the IO
// thread on a pseudo-terminal, the board simulator as the moulding machine):
// the board as the program's serial device with the output words it is sent, a
// mould opening that waits for the cycle's three words, the quick step timing,
// the mould step's white-spot region, and cameras streaming a picture as a grab
// thread would.

#include <QString>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "IOBoardSim.h"

class CammerWidget;
class RoVaRudazo;

// The IO-board simulator on a pseudo-terminal, named to the program in
// MOLDMONITOR_SERIAL_DEVICE, and every change of the output word it is sent.
class BoardRig
{
public:
    // waitMs: the bound of every wait for the board.
    explicit BoardRig(int waitMs);
    ~BoardRig();   // stops servicing first: the listener writes into the rig
    BoardRig(const BoardRig&) = delete;
    BoardRig& operator=(const BoardRig&) = delete;

    // Opens the pseudo-terminal, lets `configure` set the board up before it is
    // serviced (a trigger line, moulding), starts servicing it from a thread of
    // its own and names it in MOLDMONITOR_SERIAL_DEVICE. False when it cannot open.
    bool start(const std::function<void(IOBoardSim&)>& configure = {});
    // Stops servicing and takes the name away again.
    void stop();

    // The output words since the last clear, repeats of one word folded.
    std::vector<int> received() const;
    void clearWords();
    // The commands the board received from index `from` on, and how many of
    // them set the output word.
    std::vector<IOBoardSim::Command> since(size_t from) const;
    static int outputFrames(const std::vector<IOBoardSim::Command>& commands);

    // The mould opens (input 0) and stays open until the board was sent the
    // cycle's three words, then closes; 300 ms later (the passes see the mould
    // closed, the saver takes the pictures) returns the words sent since it opened.
    std::vector<int> cycle();
    // Waits until the board holds the output word the program published (the
    // start-up word once the IO thread runs).
    bool holdsPublished();

    IOBoardSim sim;

private:
    const int waitMs_;
    mutable std::mutex m_;
    std::vector<int> words_;
};

// The quick steps of the cycle tests: the product step 0.2 s after the mould
// opens, the mould step 0.4 s after the product (the board sees each word), no
// positioning.
void setQuickSteps();

// The fake camera family finds `found` cameras with pictures of width x height.
void installFleetCameras(int found, int width, int height);

// The mould step (step 2) of the view looks for white spots in the middle of the
// picture: one white-area region (sensitivity 200, area 10) over (40,40)-(280,200)
// of the picture, in screen pixels, built on the view and trained. withEditBlock:
// the editing copy of the regions takes it too, before the training. Returns
// what BuildRegion reports (empty: built and trained).
QString teachWhiteSpotStep(CammerWidget& view, bool withEditBlock = false);

// The operator re-detects the standing alarm of the first camera's mould step
// as the editor does: the step judged again on the newest frame, without a new
// trigger.
void reDetectMouldStep(RoVaRudazo& win);

// Cameras streaming as grab threads would, through FleetCamera: every period each
// camera that is made gets its picture, grey, with a white 10 x 10 spot in the
// middle (a part left in the mould) while its spot is set.
class PictureStream
{
public:
    PictureStream(int width, int height, int cameras = 1);

    void setSpot(int camera, bool on);
    // Every camera's picture, now.
    void deliver();
    void start(int periodMs = 50);
    void stop();

private:
    const int width_;
    const int height_;
    std::vector<bool> spots_;
    QTimer timer_;
};
