#pragma once
// Time stamps along the road of one moulding cycle, for the cycle bench: the
// mould-open edge read by the IO thread, the clamp lock sent, the edge taken by
// the inspection pass with the frames it pulled, each side's verdict, the
// release flushed and sent. Off unless switched on (then each point costs one
// relaxed load); each point keeps its first stamp since the last reset.

#include <QtGlobal>

class CycleTrace
{
public:
    enum Point {
        EdgeRead,        // IO thread: the answer with the rise of input 0 was read
        LockSent,        // IO thread: the first word with the clamp lock went out
        FramesPulled,    // the pass that took the edge had pulled the cameras' frames
        EdgeTaken,       // that pass takes the trigger
        FramesArrived,   // the frames the first step judged had arrived from the cameras (the last of them)
        ProductJudged,   // the product step's verdict is done
        MouldJudged,     // the mould step's verdict is done
        ReleaseFlushed,  // the verdict published the word that frees the clamp
        ReleaseSent,     // IO thread: that word went out
        kPoints
    };

    static void setEnabled(bool on);
    static bool enabled();
    static void reset();
    // Stamps point now (steady clock), unless it has a stamp since the last reset.
    static void mark(Point p);
    static void markAt(Point p, qint64 ns);
    // Nanoseconds of the steady clock, as the stamps are.
    static qint64 nowNs();
    // The point's stamp, 0 when none since the last reset.
    static qint64 at(Point p);
};
