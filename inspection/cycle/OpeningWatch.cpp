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
    taken_ = true;
    input_ = input;
    judged_ = 0;
    riseTaken_ = rise;
    riseFromNote_ = false;
    takenMs_ = nowMs;
}

void OpeningWatch::takenAgain(qint64 nowMs)
{
    takenMs_ = nowMs;
}

void OpeningWatch::judged(int step)
{
    if (step >= 0 && step < 8)
        judged_ |= 1 << step;
}

void OpeningWatch::released(qint64 nowMs)
{
    mould_ = Mould::Released;
    releasedMs_ = nowMs;
    riseFromNote_ = false;   // (what was judged of the opening stays known: a level input shows it open)
}

void OpeningWatch::pulse(qint64 highMs)
{
    pulses_.add(highMs);
}

void OpeningWatch::silence(qint64 ms, bool boardMayHaveReset)
{
    if (mould_ == Mould::Unknown)
        return;
    if (boardMayHaveReset) {
        // the outputs the board was told may be gone: held or not, the machine was free
        mould_ = Mould::Unknown;
        return;
    }
    if (mould_ == Mould::HeldOpen)
        return;   // the board held the clamp all along: the mould stands where it stood
    const qint64 shortest = shortestPulseMs();
    const qint64 hides = shortest >= 0 ? shortest - kPulseAllowanceMs : kAssumedShortestPulseMs;
    if (ms >= hides)
        mould_ = Mould::Unknown;   // a whole opening may have come and gone unseen
}

OpeningWatch::Action OpeningWatch::decide(const Situation& s) const
{
    if (s.holdSinceMs < 0 || !s.detecting || s.busy)
        return Action::None;
    if (takenMs_ >= s.holdSinceMs)
        return Action::None;   // an opening was taken since the hold began: its verdict ends it
    if (s.highInput >= 0) {
        const bool sameRise = riseTaken_ >= 0 && s.highRise == riseTaken_;
        const bool noted = riseFromNote_ && s.highRiseUnseen;
        if (!sameRise && !noted)
            return Action::Take;   // a rise no cycle took (its edge was dropped or unseen)
        // the opening taken stands open still (a level input), also after its
        // release: the hold keeps the machine from closing
        return taken_ ? Action::JudgeAgain : Action::Take;
    }
    qint64 patience = kTellAfterMs;
    switch (mould_) {
    case Mould::HeldOpen:
        // taken by a cycle before (judged or not): judged anew, its count already in
        return taken_ ? Action::JudgeAgain : Action::Take;
    case Mould::Released: {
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
    return s.boardWaits && s.nowMs - s.holdSinceMs >= patience ? Action::Tell : Action::None;
}

bool OpeningWatch::standsJudged(qint64 rise, bool unseen) const
{
    if (mould_ != Mould::HeldOpen || !taken_)
        return false;
    return (riseTaken_ >= 0 && rise == riseTaken_) || (unseen && riseFromNote_);
}

QByteArray OpeningWatch::note(bool edgeHeld, qint64 wallMs) const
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
        + "\nended " + QByteArray::number(wallMs) + "\n";
}

void OpeningWatch::takeNote(const QByteArray& text, qint64 wallMs)
{
    *this = OpeningWatch();
    QByteArray mould;
    qint64 input = -1, judged = -1, pulse = -2, ended = -1, taken = 0, closed = -1;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() != 2)
            continue;
        bool ok = false;
        const qint64 value = words[1].toLongLong(&ok);
        if (words[0] == "mould")
            mould = words[1];
        else if (ok && words[0] == "input")
            input = value;
        else if (ok && words[0] == "judged")
            judged = value;
        else if (ok && words[0] == "pulse")
            pulse = value;
        else if (ok && words[0] == "ended")
            ended = value;
        else if (ok && words[0] == "taken")
            taken = value;
        else if (ok && words[0] == "closed")
            closed = value;
    }
    const qint64 age = wallMs - ended;
    if (ended < 0 || age < 0 || age > kNoteValidMs || input < 0 || input >= 8 || judged < 0 || judged > 255
        || pulse < -1)
        return;   // nothing known
    if (pulse > 0)
        this->pulse(pulse);
    if (closed > 0)
        closed_.add(closed);
    input_ = int(input);
    if (mould == "held") {
        mould_ = Mould::HeldOpen;
        judged_ = int(judged);
        taken_ = taken == 1;
        riseFromNote_ = true;
    } else if (mould == "released") {
        mould_ = Mould::Released;
        silence(age, false);   // nobody watched the inputs since
    }
}
