#include "app/realtime/RtOutbox.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/Clock.h"
#include "app/FaultNotice.h"
#include "app/Globals.h"

namespace {
thread_local RtOutbox* tCurrent = nullptr;

void copyText(char* to, size_t size, const char* from)
{
    if (!from) {
        to[0] = '\0';
        return;
    }
    std::strncpy(to, from, size - 1);
    to[size - 1] = '\0';
}

void logLine(QtMsgType type, const char* text)
{
    switch (type) {
    case QtDebugMsg: qDebug("%s", text); break;
    case QtInfoMsg: qInfo("%s", text); break;
    case QtCriticalMsg:
    case QtFatalMsg: qCritical("%s", text); break;
    case QtWarningMsg:
    default: qWarning("%s", text); break;
    }
}

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A posted line as written: with the time it was posted, however late it is taken out.
void logPosted(QtMsgType type, const char* text, qint64 postedNs)
{
    const qint64 ageMs = std::max<qint64>(0, (steadyNs() - postedNs) / 1000000);
    const QByteArray at = Clock::now().addMSecs(-ageMs).toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
    char line[RtOutbox::kTextSize + 32];
    std::snprintf(line, sizeof line, "%s (at %s)", text, at.constData());
    logLine(type, line);
}

// gLan as the GUI thread last set it out: the relay and other threads tell
// faults while the GUI thread may be changing gLan.
std::atomic<int> gTextLanguage{0};

QString faultText(int row, const QString& arg)
{
    const int told = gTextLanguage.load(std::memory_order_relaxed);
    const int lan = (told >= 0 && told < kLanCols) ? told : 0;
    if (row < 0 || row >= kLanRows)
        return arg;
    return arg.isEmpty() ? gaLanStr[row][lan] : gaLanStr[row][lan].arg(arg);
}
} // namespace

RtOutbox::Record* RtOutbox::claim()
{
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) >= kRecords) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    Record* r = &ring_[head % kRecords];
    r->postedNs = steadyNs();
    r->a = 0;
    r->b = 0;
    r->key[0] = '\0';
    r->text[0] = '\0';
    return r;
}

void RtOutbox::commit()
{
    head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    posted_.wake();
}

void RtOutbox::log(QtMsgType type, const char* format, ...)
{
    Record* r = claim();
    if (!r)
        return;
    r->kind = Kind::Log;
    r->a = int(type);
    va_list args;
    va_start(args, format);
    std::vsnprintf(r->text, kTextSize, format, args);
    va_end(args);
    commit();
}

bool RtOutbox::wish(const char* key, bool raise, int textRow, const char* arg)
{
    const size_t count = wishCount_.load(std::memory_order_relaxed);
    size_t i = 0;
    while (i < count && std::strncmp(wishes_[i].key, key, kKeySize - 1) != 0)
        ++i;
    if (i == count) {
        if (count == kFaults)
            return false;
        copyText(wishes_[i].key, kKeySize, key);
    }
    FaultWish& w = wishes_[i];
    if (raise) {
        if (!w.raised)
            ++w.episode;
        w.raised = true;
        w.textRow = textRow;
        copyText(w.arg, kTextSize, arg);
    } else {
        w.raised = false;
    }
    ++w.changes;
    wishBoard_[i].write(w);
    if (i == count)
        wishCount_.store(count + 1, std::memory_order_release);
    posted_.wake();
    return true;
}

bool RtOutbox::raiseFault(const char* key, int textRow, const char* arg)
{
    if (wish(key, true, textRow, arg))
        return true;
    Record* r = claim();
    if (!r)
        return false;
    r->kind = Kind::FaultRaise;
    r->a = textRow;
    copyText(r->key, kKeySize, key);
    copyText(r->text, kTextSize, arg);
    commit();
    return true;
}

bool RtOutbox::clearFault(const char* key)
{
    if (wish(key, false, -1, nullptr))
        return true;
    Record* r = claim();
    if (!r)
        return false;
    r->kind = Kind::FaultClear;
    copyText(r->key, kKeySize, key);
    commit();
    return true;
}

void RtOutbox::tellFaults()
{
    std::unique_lock<std::mutex> telling(tellMutex_, std::try_to_lock);
    if (!telling.owns_lock())
        return;   // told by the thread that holds it, now
    const size_t count = wishCount_.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i) {
        const FaultWish w = wishBoard_[i].read();
        if (w.changes == toldChanges_[i])
            continue;
        const QString key = QString::fromUtf8(w.key);
        if (w.episode != toldEpisode_[i]) {
            // raised anew: an episode told before has ended meanwhile
            if (toldEpisode_[i] != 0)
                FaultNotice::clear(key);
            FaultNotice::raise(key, faultText(w.textRow, QString::fromUtf8(w.arg)));
            toldEpisode_[i] = w.episode;
        } else if (w.raised) {
            FaultNotice::raise(key, faultText(w.textRow, QString::fromUtf8(w.arg)));   // standing: no news
        }
        if (!w.raised)
            FaultNotice::clear(key);
        toldChanges_[i] = w.changes;
    }
}

void RtOutbox::event(int what, qint64 value, const char* text)
{
    Record* r = claim();
    if (!r)
        return;
    r->kind = Kind::Event;
    r->a = what;
    r->b = value;
    copyText(r->text, kTextSize, text);
    commit();
}

size_t RtOutbox::drain(const std::function<void(const Record&)>& onEvent)
{
    size_t taken = 0;
    for (;;) {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire))
            break;
        const unsigned dropped = dropped_.load(std::memory_order_relaxed);
        if (dropped != droppedTold_) {
            qWarning("IO thread: %u of its messages found no room and were dropped", dropped - droppedTold_);
            droppedTold_ = dropped;
        }
        const Record& r = ring_[tail % kRecords];
        switch (r.kind) {
        case Kind::Log:
            logPosted(QtMsgType(r.a), r.text, r.postedNs);
            break;
        case Kind::FaultRaise:
            FaultNotice::raise(QString::fromUtf8(r.key), faultText(r.a, QString::fromUtf8(r.text)));
            break;
        case Kind::FaultClear:
            FaultNotice::clear(QString::fromUtf8(r.key));
            break;
        case Kind::Event:
            if (onEvent)
                onEvent(r);
            break;
        }
        tail_.store(tail + 1, std::memory_order_release);
        ++taken;
    }
    tellFaults();
    return taken;
}

RtOutbox* RtOutbox::current() { return tCurrent; }

RtOutbox::Scope::Scope(RtOutbox* outbox) : previous_(tCurrent) { tCurrent = outbox; }

RtOutbox::Scope::~Scope() { tCurrent = previous_; }

namespace RtSay {
void setLanguage(int lanColumn) { gTextLanguage.store(lanColumn, std::memory_order_relaxed); }

void log(QtMsgType type, const char* format, ...)
{
    char text[RtOutbox::kTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (RtOutbox* outbox = RtOutbox::current())
        outbox->log(type, "%s", text);
    else
        logLine(type, text);
}

void raiseFault(const char* key, int textRow, const QString& arg)
{
    if (RtOutbox* outbox = RtOutbox::current())
        outbox->raiseFault(key, textRow, arg.isEmpty() ? nullptr : arg.toUtf8().constData());
    else
        FaultNotice::raise(QString::fromUtf8(key), faultText(textRow, arg));
}

void clearFault(const char* key)
{
    if (RtOutbox* outbox = RtOutbox::current())
        outbox->clearFault(key);
    else
        FaultNotice::clear(QString::fromUtf8(key));
}
} // namespace RtSay
