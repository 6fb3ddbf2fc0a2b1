#include "IOBoardSim.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sstream>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr uint8_t kHead = 0x5F;
constexpr uint8_t kTail = 0xF5;
constexpr size_t kCommandSize = 6;
// The monitor's IO thread polls at this real-time priority: the board that
// answers it is served at the same one, so that a busy computer delays neither.
constexpr int kServicePriority = 20;

// The calling thread to SCHED_FIFO kServicePriority; where the system refuses
// it (an unprivileged user) the thread runs on as it is.
void serveInRealTime()
{
    sched_param param{};
    param.sched_priority = kServicePriority;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

bool parseInt(const std::string& text, int* out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0')
        return false;
    *out = static_cast<int>(v);
    return true;
}

bool parseSwitch(const std::string& text, bool* out)
{
    if (text == "on" || text == "1") {
        *out = true;
        return true;
    }
    if (text == "off" || text == "0") {
        *out = false;
        return true;
    }
    return false;
}
}

IOBoardSim::IOBoardSim()
{
    for (int i = 0; i < 16; ++i)
        temps_[i] = 200 + 10 * i;
    mouldStart_ = SteadyClock::now();
}

IOBoardSim::~IOBoardSim()
{
    stop();
    if (slaveKeep_ >= 0)
        ::close(slaveKeep_);
    if (master_ >= 0)
        ::close(master_);
}

bool IOBoardSim::open(std::string* error)
{
    auto fail = [&](const char* what) {
        if (error)
            *error = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0)
        return fail("posix_openpt");
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return fail("grantpt/unlockpt");
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0)
        return fail("ptsname");
    path_ = name;
    slaveKeep_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slaveKeep_ < 0)
        return fail("open slave");
    termios t{};
    if (::tcgetattr(slaveKeep_, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(slaveKeep_, TCSANOW, &t);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
}

void IOBoardSim::start()
{
    if (running_.exchange(true))
        return;
    thread_ = std::thread([this] {
        serveInRealTime();
        while (running_.load())
            serviceOnce(20);
    });
}

void IOBoardSim::stop()
{
    if (!running_.exchange(false))
        return;
    if (thread_.joinable())
        thread_.join();
}

int IOBoardSim::serviceOnce(int timeoutMs)
{
    if (master_ < 0)
        return 0;
    tickMachine();
    checkTrigger(inputs());
    const auto began = SteadyClock::now();
    const size_t allowed = readAllowance(timeoutMs);
    const int waited = int(std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - began).count());
    pollfd p{};
    p.fd = master_;
    p.events = POLLIN;
    if (allowed == 0 || ::poll(&p, 1, std::max(0, timeoutMs - waited)) <= 0 || !(p.revents & POLLIN)) {
        tickMachine();
        checkTrigger(inputs());
        return 0;
    }
    uint8_t buf[4096];
    const ssize_t n = ::read(master_, buf, std::min(sizeof buf, allowed));
    if (n <= 0)
        return 0;
    if (slowBpsSeen_ > 0)
        slowTokens_ -= double(n);
    const auto now = SteadyClock::now();
    rx_.insert(rx_.end(), buf, buf + n);
    const uint64_t readBefore = bytesRead_.fetch_add(uint64_t(n));
    const size_t rxBefore = rx_.size() - size_t(n);   // bytes of the line read earlier and still here

    int handled = 0;
    size_t pos = 0;
    while (rx_.size() - pos >= kCommandSize) {
        const uint8_t* f = rx_.data() + pos;
        if (f[0] == kHead && f[4] == sum(f, 4) && f[5] == kTail) {
            const int command = f[1];
            const int value = f[2] | (f[3] << 8);
            commandEnd_ = readBefore - rxBefore + pos + kCommandSize;
            {
                std::lock_guard<std::mutex> lock(m_);
                received_.push_back({now, command, value, commandEnd_});
            }
            handleCommand(command, value);
            ++handled;
            pos += kCommandSize;
        } else {
            ++pos;
        }
    }
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(pos));
    return handled;
}

void IOBoardSim::handleCommand(int command, int value)
{
    std::function<void(const Command&)> listener;
    Bytes answer;
    int temperatureType = 0;
    int32_t temps[8];
    bool silent;
    {
        std::lock_guard<std::mutex> lock(m_);
        silent = silent_ || SteadyClock::now() < silentUntil_;
        if (command == 1) {
            outputs_ = value;
            listener = outputListener_;
        }
    }
    if (command == 1)
        tickMachine();   // a lock that goes off lets the mould close now
    if (command == 1) {
        if (listener)
            listener({SteadyClock::now(), command, value});
        return;
    }
    if (silent)
        return;
    int late = -1;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (poor_) {
            if (++poorPolls_ % 2 == 0)
                return;   // lost on the line
            poorSeed_ = poorSeed_ * 1103515245u + 12345u;
            late = poorMinMs_ + int((poorSeed_ >> 16) % unsigned(std::max(1, poorMaxMs_ - poorMinMs_ + 1)));
        }
    }
    if (late > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(late));
    if (command == 2) {
        int echo;
        {
            std::lock_guard<std::mutex> lock(m_);
            echo = wrongEcho_ >= 0 ? wrongEcho_ : outputs_;
        }
        tickMachine();
        const int word = inputs();
        checkTrigger(word);   // the cameras are triggered before the board reports the edge
        sendAnswer(statusAnswer(word, echo));
        std::lock_guard<std::mutex> lock(m_);
        answered_.push_back({SteadyClock::now(), word, commandEnd_});
    } else if (command == 3 || command == 4) {
        temperatureType = command;
        std::lock_guard<std::mutex> lock(m_);
        for (int i = 0; i < 8; ++i)
            temps[i] = temps_[(command == 3 ? 0 : 8) + i];
    }
    if (temperatureType)
        for (int i = 0; i < 8; ++i)
            sendAnswer(temperatureAnswer(temperatureType, temps[i]));
}

size_t IOBoardSim::readAllowance(int timeoutMs)
{
    int bps;
    {
        std::lock_guard<std::mutex> lock(m_);
        bps = slowBps_;
    }
    const auto now = SteadyClock::now();
    if (bps != slowBpsSeen_) {
        slowBpsSeen_ = bps;
        slowTokens_ = 0;
        slowAt_ = now;
    }
    if (bps <= 0)
        return size_t(-1);
    // the budget grows with the time, and holds at most a hundredth of a second's bytes
    auto refill = [&] {
        const auto at = SteadyClock::now();
        slowTokens_ += std::chrono::duration<double>(at - slowAt_).count() * bps;
        slowTokens_ = std::min(slowTokens_, std::max(1.0, bps / 100.0));
        slowAt_ = at;
    };
    refill();
    if (slowTokens_ < 1.0) {
        const double waitMs = (1.0 - slowTokens_) * 1000.0 / bps;
        std::this_thread::sleep_for(std::chrono::microseconds(int64_t(std::min<double>(waitMs, timeoutMs) * 1000.0)));
        refill();
    }
    return slowTokens_ < 1.0 ? 0 : size_t(slowTokens_);
}

void IOBoardSim::sendAnswer(const Bytes& frame)
{
    int garbage;
    bool split;
    int gapMs;
    int at;
    {
        std::lock_guard<std::mutex> lock(m_);
        garbage = garbage_;
        split = split_;
        gapMs = splitGapMs_;
        at = splitAt_;
    }
    Bytes out;
    out.reserve(static_cast<size_t>(garbage) + frame.size());
    for (int i = 0; i < garbage; ++i) {
        uint8_t b = static_cast<uint8_t>(std::rand() & 0xFF);
        out.push_back(b == kHead ? uint8_t(0x00) : b);
    }
    out.insert(out.end(), frame.begin(), frame.end());
    if (!split) {
        writeAll(out.data(), out.size());
        return;
    }
    const size_t half = static_cast<size_t>(garbage + at);
    writeAll(out.data(), half);
    std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    writeAll(out.data() + half, out.size() - half);
}

bool IOBoardSim::writeAll(const uint8_t* data, size_t len)
{
    if (master_ < 0)
        return false;
    size_t done = 0;
    int spins = 0;
    while (done < len) {
        const ssize_t n = ::write(master_, data + done, len - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR) && ++spins < 200) {
            // The program side is not reading: wait a little, then give up.
            pollfd p{};
            p.fd = master_;
            p.events = POLLOUT;
            ::poll(&p, 1, 5);
            continue;
        }
        return false;
    }
    return true;
}

bool IOBoardSim::writeRaw(const Bytes& bytes) { return writeAll(bytes.data(), bytes.size()); }

void IOBoardSim::setInputs(int word)
{
    {
        std::lock_guard<std::mutex> lock(m_);
        inputs_ = word & 0x3FF;
    }
    checkTrigger(inputs());
}

void IOBoardSim::setInput(int bit, bool on)
{
    if (bit < 0 || bit > 9)
        return;
    {
        std::lock_guard<std::mutex> lock(m_);
        inputs_ = on ? (inputs_ | (1 << bit)) : (inputs_ & ~(1 << bit));
    }
    checkTrigger(inputs());
}

void IOBoardSim::setTriggerOut(const std::string& path)
{
    const int word = inputs();
    std::lock_guard<std::mutex> lock(triggerMutex_);
    triggerOut_ = path;
    triggerLast_ = word & 1;
}

int IOBoardSim::triggersWritten() const
{
    std::lock_guard<std::mutex> lock(triggerMutex_);
    return triggersWritten_;
}

void IOBoardSim::checkTrigger(int word)
{
    std::lock_guard<std::mutex> lock(triggerMutex_);
    const int level = word & 1;
    const bool rose = level && !triggerLast_;
    triggerLast_ = level;
    if (!rose || triggerOut_.empty())
        return;
    const int fd = ::open(triggerOut_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return;   // a pipe that nobody reads: no camera listens
    const char line[] = "1\n";
    if (::write(fd, line, sizeof line - 1) == ssize_t(sizeof line - 1))
        ++triggersWritten_;
    ::close(fd);
}

void IOBoardSim::tickMachine()
{
    std::lock_guard<std::mutex> lock(m_);
    machine_.tick(SteadyClock::now(), (outputs_ & 1) != 0);
}

void IOBoardSim::setMachine(int pulseMs, int closedMs, bool openNow)
{
    {
        std::lock_guard<std::mutex> lock(m_);
        if (pulseMs <= 0) {
            machine_.stop();
            return;
        }
        machine_.start(pulseMs, closedMs, SteadyClock::now(), openNow);
    }
    tickMachine();   // a mould that opens now has its signal up at once
}

std::vector<MouldingMachine::Opening> IOBoardSim::openings() const
{
    std::lock_guard<std::mutex> lock(m_);
    return machine_.openings();
}

int IOBoardSim::inputs() const
{
    std::lock_guard<std::mutex> lock(m_);
    int word = inputs_;
    if (machine_.mouldOpenSignal())
        word |= 1;
    if (mouldPeriodMs_ > 0) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - mouldStart_).count();
        // The first cycle opens the mould one period after the mode was switched on.
        if (ms >= mouldPeriodMs_ && ms % mouldPeriodMs_ < mouldPulseMs_)
            word |= 1;
    }
    return word;
}

int IOBoardSim::outputWord() const
{
    std::lock_guard<std::mutex> lock(m_);
    return outputs_;
}

void IOBoardSim::setTemperature(int channel, int32_t value)
{
    if (channel < 0 || channel > 15)
        return;
    std::lock_guard<std::mutex> lock(m_);
    temps_[channel] = value;
}

void IOBoardSim::setSplitAnswers(bool on, int gapMs, int at)
{
    std::lock_guard<std::mutex> lock(m_);
    split_ = on;
    splitGapMs_ = gapMs < 0 ? 0 : gapMs;
    splitAt_ = at < 1 ? 1 : at > 7 ? 7 : at;
}

void IOBoardSim::setGarbage(int count)
{
    std::lock_guard<std::mutex> lock(m_);
    garbage_ = count < 0 ? 0 : count;
}

void IOBoardSim::setSilent(bool on)
{
    std::lock_guard<std::mutex> lock(m_);
    silent_ = on;
}

void IOBoardSim::setSilentFor(int ms)
{
    std::lock_guard<std::mutex> lock(m_);
    silentUntil_ = SteadyClock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
}

void IOBoardSim::setWrongEcho(int word)
{
    std::lock_guard<std::mutex> lock(m_);
    wrongEcho_ = word < 0 ? -1 : (word & 0x3FF);
}

void IOBoardSim::setSlowReader(int bytesPerSecond)
{
    std::lock_guard<std::mutex> lock(m_);
    slowBps_ = bytesPerSecond > 0 ? bytesPerSecond : 0;
}

void IOBoardSim::setMoulding(int periodMs, int pulseMs)
{
    std::lock_guard<std::mutex> lock(m_);
    mouldPeriodMs_ = periodMs > 0 ? periodMs : 0;
    mouldPulseMs_ = pulseMs > 0 ? pulseMs : 0;
    mouldStart_ = SteadyClock::now();
}

void IOBoardSim::setPoorLine(bool on, int lateMinMs, int lateMaxMs)
{
    std::lock_guard<std::mutex> lock(m_);
    poor_ = on;
    poorMinMs_ = std::max(0, lateMinMs);
    poorMaxMs_ = std::max(poorMinMs_, lateMaxMs);
}

bool IOBoardSim::apply(const std::string& line, std::string* error)
{
    std::istringstream in(line);
    std::string word, a, b, c;
    in >> word >> a >> b >> c;
    auto bad = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    int n = 0, m = 0, k = 0;
    bool on = false;
    if (word.empty() || word[0] == '#')
        return true;
    if (word == "inputs" && parseInt(a, &n)) {
        setInputs(n);
    } else if (word == "input" && parseInt(a, &n) && parseSwitch(b, &on)) {
        setInput(n, on);
    } else if (word == "split" && parseSwitch(a, &on)) {
        setSplitAnswers(on, parseInt(b, &m) ? m : 20, parseInt(c, &k) ? k : 4);
    } else if (word == "garbage" && parseInt(a, &n)) {
        setGarbage(n);
    } else if (word == "silent" && parseSwitch(a, &on)) {
        setSilent(on);
    } else if (word == "silent-for" && parseInt(a, &n)) {
        setSilentFor(n);
    } else if (word == "poor" && parseSwitch(a, &on)) {
        setPoorLine(on, parseInt(b, &m) ? m : 20, parseInt(c, &k) ? k : 80);
    } else if (word == "slow-reader" && (a == "off" || parseInt(a, &n))) {
        setSlowReader(a == "off" ? 0 : n);
    } else if (word == "wrong-echo" && (a == "off" || parseInt(a, &n))) {
        setWrongEcho(a == "off" ? -1 : n);
    } else if (word == "moulding" && a == "off") {
        setMoulding(0, 0);
    } else if (word == "moulding" && parseInt(a, &n) && parseInt(b, &m)) {
        setMoulding(n * 1000, m);
    } else if (word == "machine" && a == "off") {
        setMachine(0, 0);
    } else if (word == "machine" && parseInt(a, &n) && parseInt(b, &m)) {
        setMachine(n, m);
    } else if (word == "temp" && parseInt(a, &n) && parseInt(b, &m)) {
        setTemperature(n, m);
    } else {
        return bad("not understood: " + line);
    }
    return true;
}

std::vector<IOBoardSim::Command> IOBoardSim::commands() const
{
    std::lock_guard<std::mutex> lock(m_);
    return received_;
}

std::vector<IOBoardSim::Answer> IOBoardSim::statusAnswers() const
{
    std::lock_guard<std::mutex> lock(m_);
    return answered_;
}

size_t IOBoardSim::commandCount() const
{
    std::lock_guard<std::mutex> lock(m_);
    return received_.size();
}

void IOBoardSim::clearCommands()
{
    std::lock_guard<std::mutex> lock(m_);
    answered_.clear();
    received_.clear();
}

void IOBoardSim::setOutputListener(std::function<void(const Command&)> fn)
{
    std::lock_guard<std::mutex> lock(m_);
    outputListener_ = std::move(fn);
}

uint8_t IOBoardSim::sum(const uint8_t* data, size_t len)
{
    unsigned s = 0;
    for (size_t i = 0; i < len; ++i)
        s += data[i];
    return static_cast<uint8_t>(s & 0xFF);
}

IOBoardSim::Bytes IOBoardSim::commandFrame(int command, int value)
{
    Bytes f{kHead, static_cast<uint8_t>(command & 0xFF), static_cast<uint8_t>(value & 0xFF),
            static_cast<uint8_t>((value >> 8) & 0xFF), 0, kTail};
    f[4] = sum(f.data(), 4);
    return f;
}

IOBoardSim::Bytes IOBoardSim::answerFrame(int type, const uint8_t data[4])
{
    Bytes f{kHead, static_cast<uint8_t>(type & 0xFF), data[0], data[1], data[2], data[3], 0, kTail};
    f[6] = sum(f.data(), 6);
    return f;
}

IOBoardSim::Bytes IOBoardSim::statusAnswer(int inputs, int echo)
{
    const uint8_t d[4] = {static_cast<uint8_t>(inputs & 0xFF), static_cast<uint8_t>((inputs >> 8) & 0x03),
                          static_cast<uint8_t>(echo & 0xFF), static_cast<uint8_t>((echo >> 8) & 0x03)};
    return answerFrame(2, d);
}

IOBoardSim::Bytes IOBoardSim::temperatureAnswer(int type, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    const uint8_t d[4] = {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF),
                          static_cast<uint8_t>((v >> 16) & 0xFF), static_cast<uint8_t>((v >> 24) & 0xFF)};
    return answerFrame(type, d);
}
