#pragma once
// The edges of the board's inputs as the IO thread saw them arrive, kept apart
// from the input word: a mould-open pulse that rises and falls again between two
// inspection passes (a pass held up by a box, a slow store or a busy machine) is
// still counted. Each input has a count of rising and of falling edges and the
// time of its last rise and fall. The IO thread is the only writer (it
// publishes each change whole, with the input word: gInputs); the inspection
// pass compares the counts with those it saw last, so one pass takes every edge
// that came since the previous one. Plain class, trivially copyable; the caller
// passes the time.

#include <QtGlobal>

class InputEdges
{
public:
    static constexpr int kInputs = 10;

    // Starts again from word, with no edge counted.
    void reset(int word);
    // A new input word arrived at now (monotonic ms). Returns the bits that rose.
    int record(int word, qint64 now);

    unsigned rises(int input) const { return valid(input) ? rises_[input] : 0; }
    unsigned falls(int input) const { return valid(input) ? falls_[input] : 0; }
    // How long the input's last rise held: to its fall, or to now while it is
    // still high; -1 when it never rose.
    qint64 lastHighMs(int input, qint64 now) const;
    // The input's last rise was no rise seen happen: the input stood high in the
    // first word recorded after reset (the board's first answer).
    bool lastRiseUnseen(int input) const { return valid(input) && everRose_[input] && riseUnseen_[input]; }
    // When the input last rose (the caller's time); -1 when it never rose.
    qint64 lastRiseMs(int input) const { return valid(input) && everRose_[input] ? riseMs_[input] : -1; }
    int word() const { return word_; }

private:
    static bool valid(int input) { return input >= 0 && input < kInputs; }

    int word_ = 0;
    unsigned rises_[kInputs] = {};
    unsigned falls_[kInputs] = {};
    qint64 riseMs_[kInputs] = {};
    qint64 fallMs_[kInputs] = {};
    bool everRose_[kInputs] = {};
    bool riseUnseen_[kInputs] = {};
    bool recorded_ = false;   // a word was recorded since reset
};
