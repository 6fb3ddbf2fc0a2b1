#include "inspection/cycle/OpeningWatch.h"

#include <QList>

#include <algorithm>

namespace {

// Before the first pulse is measured: no mould-open pulse is taken to be shorter.
constexpr qint64 kAssumedShortestPulseMs = 100;

const char* mouldWord(OpeningWatch::Mould m)
{
    switch (m) {
    case OpeningWatch::Mould::HeldOpen: return "held";
    case OpeningWatch::Mould::Released: return "released";
    case OpeningWatch::Mould::Unknown: break;
    }
    return "unknown";
}

} // namespace

void OpeningWatch::Spans::add(qint64 ms)
{
    if (ms <= 0)
        return;
    spans_[next_] = ms;
    next_ = (next_ + 1) % kPulsesKept;
    if (count_ < kPulsesKept)
        ++count_;
}

qint64 OpeningWatch::Spans::shortest() const
{
    qint64 shortest = -1;
    for (int i = 0; i < count_; ++i)
        if (shortest < 0 || spans_[i] < shortest)
            shortest = spans_[i];
    return shortest;
}

void OpeningWatch::taken(int input, qint64 rise, qint64 nowMs)
{
    if (mould_ == Mould::Released && releasedMs_ >= 0)
        closed_.add(nowMs - releasedMs_);
    mould_ = Mould::HeldOpen;
    closing_ = false;
    taken_ = true;
    input_ = input;
    judged_ = 0;
    riseTaken_ = rise;
    riseFromNote_ = false;
    takenMs_ = nowMs;
    againSinceMs_ = -1;
    toldAgain_ = false;
}

void OpeningWatch::takenAgain(qint64 nowMs)
{
    takenMs_ = nowMs;
    if (againSinceMs_ < 0)
        againSinceMs_ = nowMs;
}

void OpeningWatch::judged(int step)
{
    if (step >= 0 && step < 8)
        judged_ |= 1 << step;
}

void OpeningWatch::released(qint64 nowMs)
{
    againSinceMs_ = -1;
    toldAgain_ = false;
    mould_ = Mould::Released;
    releasedMs_ = nowMs;
    closing_ = false;
    riseFromNote_ = false;   // (what was judged of the opening stays known: a level input shows it open)
}

void OpeningWatch::pulse(qint64 highMs)
{
    pulses_.add(highMs);
}

void OpeningWatch::fell(int input, qint64 rise, bool clampFree)
{
    // the released opening's input: not one of a rise no cycle took (an opening its edge brings)
    if (mould_ == Mould::Released && clampFree && taken_ && !riseFromNote_ && input == input_ && riseTaken_ >= 0
        && rise == riseTaken_)
        closing_ = true;
}

void OpeningWatch::silence(qint64 ms, bool boardMayHaveReset)
{
    if (mould_ == Mould::Unknown)
        return;
    if (boardMayHaveReset) {
        // the outputs the board was told may be gone: held or not, the machine was free
        mould_ = Mould::Unknown;
        closing_ = false;
        return;
    }
    if (mould_ == Mould::HeldOpen)
        return;   // the board held the clamp all along: the mould stands where it stood
    const qint64 shortest = shortestPulseMs();
    const qint64 hides = shortest >= 0 ? shortest - kPulseAllowanceMs : kAssumedShortestPulseMs;
    if (ms >= hides) {
        mould_ = Mould::Unknown;   // a whole opening may have come and gone unseen
        closing_ = false;
    }
}

void OpeningWatch::endStand()
{
    standSinceMs_ = -1;
    told_ = false;
}

OpeningWatch::Action OpeningWatch::decide(const Situation& s)
{
    // the stand: a hold that a judged OK ends, first releasable with no opening taken since
    const bool holds = s.holdSinceMs >= 0 || s.holdInDoubt;
    if (!holds || !s.detecting) {
        endStand();
        toldAgain_ = false;
        return Action::None;
    }
    if (standSinceMs_ >= 0 && takenMs_ >= standSinceMs_)
        endStand();   // an opening taken since it began: its verdict ends the hold
    if (standSinceMs_ < 0 && s.holdSinceMs >= 0 && s.holdSinceMs > takenMs_)
        standSinceMs_ = s.holdSinceMs;
    if (standSinceMs_ < 0)
        return Action::None;
    if (s.busy)
        return told_ ? Action::Tell : Action::None;   // the notice stands while the opening is on its way
    const Action action = act(s);
    // judged again and again, its release held back each time: nobody sees why
    // the machine stands unless told
    if (action == Action::JudgeAgain && againSinceMs_ >= 0 && s.nowMs - againSinceMs_ >= kTellAfterMs)
        toldAgain_ = true;
    if (action == Action::Tell)
        told_ = true;
    if (action == Action::None && told_)
        return Action::Tell;   // told: until the stand ends
    return action;
}

OpeningWatch::Action OpeningWatch::act(const Situation& s) const
{
    // the inputs as read stand for the mould only while the board answers
    const bool answers = s.holdSinceMs >= 0;
    const bool opens = input_ >= 0 && input_ < 8 && (s.openingInputs & (1 << input_));
    const bool high = s.highInput >= 0 && s.highInput < 8 && (s.openingInputs & (1 << s.highInput));
    if (answers && high) {
        const bool sameRise = riseTaken_ >= 0 && s.highRise == riseTaken_;
        const bool noted = riseFromNote_ && s.highRiseUnseen;
        if (s.highInput != input_ || (!sameRise && !noted))
            return Action::Take;   // a rise no cycle took (its edge was dropped or unseen)
        // the opening taken stands open still (a level input), also after its
        // release: the hold keeps the machine from closing
        return taken_ ? Action::JudgeAgain : Action::Take;
    }
    qint64 patience = kTellAfterMs;
    // an opening of an input that starts no cycle (the mode changed since): as good as unknown
    const Mould mould = (mould_ == Mould::HeldOpen && !opens) ? Mould::Unknown : mould_;
    switch (mould) {
    case Mould::HeldOpen:
        // taken by a cycle before (judged or not): judged anew, its count already in
        if (!answers)
            return Action::None;
        return taken_ ? Action::JudgeAgain : Action::Take;
    case Mould::Released: {
        if (closing_)
            return Action::None;   // it closed: its next opening brings an edge
        // the mould closes and opens again by itself; unless the hold came
        // before the machine moved: no edge then as long as the mould stays closed
        const qint64 closed = closed_.shortest();
        if (closed > 0)
            patience = std::min(kTellAtMostMs, std::max(kTellAfterMs, closed + closed / 2 + kClosedAllowanceMs));
        else
            patience = kTellAtMostMs;
        break;
    }
    case Mould::Unknown:
        break;
    }
    return s.boardWaits && s.nowMs - standSinceMs_ >= patience ? Action::Tell : Action::None;
}

bool OpeningWatch::standsJudged(qint64 rise, bool unseen) const
{
    if (mould_ != Mould::HeldOpen || !taken_)
        return false;
    return (riseTaken_ >= 0 && rise == riseTaken_) || (unseen && riseFromNote_);
}

QByteArray OpeningWatch::note(bool edgeHeld, const NoteTime& ended) const
{
    Mould m = mould_;
    int judged = m == Mould::HeldOpen ? judged_ : 0;
    bool taken = m == Mould::HeldOpen && taken_;
    if (edgeHeld && m != Mould::HeldOpen) {
        m = Mould::HeldOpen;   // an edge the board holds, no pass took it yet
        judged = 0;
        taken = false;
    }
    return QByteArray("mould ") + mouldWord(m) + "\ninput " + QByteArray::number(input_) + "\ntaken "
        + QByteArray(taken ? "1" : "0") + "\njudged " + QByteArray::number(judged) + "\npulse "
        + QByteArray::number(shortestPulseMs()) + "\nclosed " + QByteArray::number(shortestClosedMs())
        + "\nended " + QByteArray::number(ended.wallMs) + "\n"
        + (ended.boot.isEmpty() || ended.bootMs < 0
               ? QByteArray()
               : "boot " + ended.boot + "\nuptime " + QByteArray::number(ended.bootMs) + "\n");
}

bool OpeningWatch::takeNote(const QByteArray& text, const NoteTime& now, int openingInputs, int steps)
{
    *this = OpeningWatch();
    // every line of the note once, each a word and a number (the mould's and the
    // boot's a word)
    static const char* const kWords[] = {"mould", "input", "taken", "judged", "pulse", "closed", "ended", "boot", "uptime"};
    constexpr int kLines = int(sizeof kWords / sizeof kWords[0]);
    QByteArray mould;
    QByteArray boot;
    qint64 values[kLines] = {};
    int seen[kLines] = {};
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() != 2)
            continue;
        for (int i = 0; i < kLines; ++i) {
            if (words[0] != kWords[i])
                continue;
            ++seen[i];
            bool ok = true;
            if (i == 0)
                mould = words[1];
            else if (i == 7)
                boot = words[1];
            else
                values[i] = words[1].toLongLong(&ok);
            if (!ok)
                seen[i] = 2;   // not a number: the note does not hold together
        }
    }
    for (int n : seen)
        if (n != 1)
            return false;   // nothing known
    const qint64 input = values[1], taken = values[2], judged = values[3], pulse = values[4], closed = values[5],
                 ended = values[6], uptime = values[8];
    const bool held = mould == "held";
    const bool sane = (held || mould == "released" || mould == "unknown")
        // an input that opens the mould in the mode now set
        && input >= 0 && input < 8 && (openingInputs & (1 << input))
        && (taken == 0 || taken == 1) && (held || taken == 0)
        // steps of this mode, judged only in an opening a cycle took
        && judged >= 0 && steps > 0 && steps <= 8 && judged < (qint64(1) << steps) && (taken == 1 || judged == 0)
        && (pulse == -1 || (pulse > 0 && pulse <= kNoteSpanMaxMs))
        && (closed == -1 || (closed > 0 && closed <= kNoteSpanMaxMs));
    // Its age by both clocks, the older counting: the wall clock may have been
    // set back (or on) since, the boot's clock only runs on, within its boot.
    const qint64 wallAge = now.wallMs - ended;
    const bool sameBoot = !now.boot.isEmpty() && boot == now.boot && now.bootMs >= 0 && uptime >= 0;
    const qint64 bootAge = now.bootMs - uptime;
    const qint64 age = std::max(wallAge, bootAge);
    if (!sane || ended < 0 || !sameBoot || wallAge < 0 || bootAge < 0 || age > kNoteValidMs)
        return false;   // nothing known
    if (pulse > 0)
        this->pulse(pulse);
    if (closed > 0)
        closed_.add(closed);
    input_ = int(input);
    if (held) {
        mould_ = Mould::HeldOpen;
        judged_ = int(judged);
        taken_ = taken == 1;
        riseFromNote_ = true;
    } else if (mould == "released") {
        mould_ = Mould::Released;
        silence(age, false);   // nobody watched the inputs since
    }
    return true;
}
