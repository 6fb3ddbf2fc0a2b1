#pragma once
// When the IO thread sends the output word (command 1).
//
// - A word that differs from the last one sent goes out at once, whatever the
//   answers say: a board that listens but cannot answer still obeys.
// - The echo of a status answer counts only when the answer's poll went out
//   after the last output frame: the status answers still awaited when a frame
//   goes out are skipped (the board answers in order). Such an answer echoes
//   what the board held before that frame reached it; comparing it would resend
//   a word already on its way (on a slow line, with every answer).
// - A counted echo that differs from the word sent asks for one resend, after
//   the whole read is parsed. After kEchoResends resends in a row whose echoes
//   still differ, the board does not take the outputs: the fault is reported and
//   the word goes out again only once every kEchoRetryMs. From the first counted
//   echo that still differs after a resend to the next one that matches, the
//   echo disagrees (the caller holds the clamp meanwhile).
// - The fault is one episode until the echo has matched for kEchoSettleMs in a
//   row, and has matched a word the board never echoed wrongly in the episode: a
//   board whose echo is stuck at a word the monitor sometimes wants (all outputs
//   off after an OK) matches then and there, and is still the same fault.
// Plain class; the caller passes the time and sends the frames.

#include <QtGlobal>

#include <bitset>

class IOOutputRule
{
public:
    static constexpr int kEchoResends = 3;
    static constexpr qint64 kEchoRetryMs = 1000;
    static constexpr qint64 kEchoSettleMs = 2000;
    static constexpr int kMaxLate = 4;

    enum class Echo { Unchanged, Matches, Fault };

    // An answer's echo (ten bits) read at now. Matches when this ends a standing
    // echo fault, Fault when it begins one.
    Echo echo(int word, qint64 now);
    // Whether word (ten bits) must go out now.
    bool shouldSend(int word, qint64 now);
    // The word went out as command 1.
    void sent(int word, qint64 now);
    // A status poll went out.
    void polled() { ++statusAwaited_; }
    // The polls still awaited were given up: new polls go out. Their answers may
    // still come, late and ahead of the new ones (the board answers in order), and
    // are counted as stale after the next frame like the awaited ones (at most
    // kMaxLate of them: a board that missed the polls never sends them).
    void abandoned();
    // The next turn sends the word again (the board answers again after a doubt
    // or a loss). The answers to given-up polls may still come: still counted as
    // stale after the word.
    void forget() { lastSent_ = -1; mismatch_ = false; disagrees_ = false; resends_ = 0; }
    bool faulted() const { return fault_; }
    // A counted echo differed from the word sent after it was resent (until a
    // counted echo matches it): the board does not hold the word it has taken.
    bool disagrees() const { return disagrees_; }

private:
    int lastSent_ = -1;
    int statusAwaited_ = 0;    // status answers still to come
    int late_ = 0;             // answers to given-up polls that may still come first
    int stale_ = 0;            // of the answers to come, those to polls sent before the last frame
    bool mismatch_ = false;    // a counted echo differed during this read
    bool disagrees_ = false;   // the last counted echo differed
    int resends_ = 0;          // resends in a row with differing echoes
    bool fault_ = false;
    qint64 lastSentMs_ = 0;
    std::bitset<1024> wrongEchoes_;   // echoes that differed, since the run of mismatches began
    qint64 matchSinceMs_ = -1;        // during a fault: counted echoes have matched since then
    bool freshMatch_ = false;         // ... and one of them was of a word never echoed wrongly
};
