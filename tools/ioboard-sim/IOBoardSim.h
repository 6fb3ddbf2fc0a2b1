#pragma once
// A stand-in for the serial IO board on a pseudo-terminal.
//
// The board reads 6-byte commands (0x5F, command, value low, value high, sum of
// the four, 0xF5) and answers with 8-byte frames (0x5F, type, four data bytes,
// sum of bytes 0..5, 0xF5):
//   command 1  stores the output word (no answer);
//   command 2  answers type 2: inputs (ten bits) and the echo of the output word;
//   command 3  answers eight type-3 frames: temperature channels 0..7;
//   command 4  answers eight type-4 frames: temperature channels 8..15.
// Knobs make it misbehave the ways a real line does: answers split across
// writes (a slow adapter: the line carries one answer per gap), garbage in front
// of answers, silence (for good or for a while), an echo that never matches, a
// board that reads the line slowly. In moulding-machine
// mode it raises input 0 for a while every cycle. The mould-open signal can also
// trigger cameras: each rising edge of input 0 appends a line to a file or a
// named pipe (the camera stand-ins' "trigger" line).
//
// Service it from a thread of its own (start/stop) or step it by hand
// (serviceOnce) for tests that need exact control. The service thread answers
// as the board's own controller does, whatever else the computer runs: it asks
// for the monitor's IO thread's real-time priority (SCHED_FIFO 20) and runs as
// it is where the system refuses it. Plain C++ and POSIX only.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MouldingMachine.h"

class IOBoardSim
{
public:
    using Bytes = std::vector<uint8_t>;
    using SteadyClock = std::chrono::steady_clock;

    struct Command
    {
        SteadyClock::time_point at;   // when the command's last byte was read
        int command;
        int value;
        uint64_t readBytes = 0;       // bytes read from the line up to its last byte
    };

    IOBoardSim();
    ~IOBoardSim();
    IOBoardSim(const IOBoardSim&) = delete;
    IOBoardSim& operator=(const IOBoardSim&) = delete;

    // Creates the pseudo-terminal (raw mode). The program side opens path().
    bool open(std::string* error = nullptr);
    const std::string& path() const { return path_; }

    // Services the line from a thread of its own until stop(), at the IO
    // thread's real-time priority where the system allows it.
    void start();
    void stop();
    // Waits up to timeoutMs for bytes, handles every complete command that has
    // arrived and writes the answers. Returns the number of commands handled.
    int serviceOnce(int timeoutMs);

    // --- board state ---
    void setInputs(int word);
    void setInput(int bit, bool on);
    int inputs() const;      // including the moulding-machine pulse
    int outputWord() const;  // last command 1
    void setTemperature(int channel, int32_t value);

    // --- knobs ---
    // Each answer in two writes gapMs apart, the first ending after byte `at`
    // (1..7) of the frame; the board answers nothing else in between.
    void setSplitAnswers(bool on, int gapMs = 20, int at = 4);
    void setGarbage(int count);                        // bytes of noise (never 0x5F) before every answer
    void setSilent(bool on);                           // read and record commands, answer nothing
    void setSilentFor(int ms);                         // silent from now for ms, then answering again
    // A poor line: every other poll goes unanswered, each of the rest is answered
    // lateMinMs..lateMaxMs late (the board services nothing meanwhile).
    void setPoorLine(bool on, int lateMinMs = 20, int lateMaxMs = 80);
    void setWrongEcho(int word);                       // echo this word instead of the outputs; -1 off
    // A board that reads the line slowly: at most bytesPerSecond bytes a second
    // are taken from it (what the program writes faster waits in the line, in
    // order); 0 off.
    void setSlowReader(int bytesPerSecond);
    void setMoulding(int periodMs, int pulseMs);       // input 0 high pulseMs every periodMs; 0 off
    // A machine that obeys the clamp lock (output 0, on = physical 1): input 0 high
    // pulseMs, the mould closes once the lock is off, and opens again closedMs
    // later (the first time closedMs from now, or now with openNow); 0 off. Its
    // openings, as recorded.
    void setMachine(int pulseMs, int closedMs, bool openNow = false);
    std::vector<MouldingMachine::Opening> openings() const;
    // Each rising edge of input 0 from now on appends "1\n" to path (a file, made
    // when missing, or a pipe; a pipe nobody reads is skipped); empty: off. The
    // edges are looked for whenever the line is serviced (at least every 20 ms)
    // and when the inputs are set or reported.
    void setTriggerOut(const std::string& path);
    // Rising edges of input 0 written to the trigger file so far.
    int triggersWritten() const;

    // Applies one line of the control language (see the executable's --help).
    // Returns false with a message for a line it does not understand.
    bool apply(const std::string& line, std::string* error = nullptr);

    // --- what the board received, and the inputs it answered ---
    struct Answer
    {
        SteadyClock::time_point at;   // when the status answer was written
        int inputs;
        uint64_t readBytes = 0;       // where its poll ended in the line (bytes read up to it)
    };
    std::vector<Command> commands() const;
    std::vector<Answer> statusAnswers() const;
    size_t commandCount() const;
    void clearCommands();
    // Called on the servicing thread for every command 1 (output word).
    void setOutputListener(std::function<void(const Command&)> fn);

    // Writes bytes to the program side as they are.
    bool writeRaw(const Bytes& bytes);

    // Frame helpers shared with the tests.
    static uint8_t sum(const uint8_t* data, size_t len);
    static Bytes commandFrame(int command, int value);
    static Bytes answerFrame(int type, const uint8_t data[4]);
    static Bytes statusAnswer(int inputs, int echo);
    static Bytes temperatureAnswer(int type, int32_t value);

private:
    void handleCommand(int command, int value);
    void sendAnswer(const Bytes& frame);
    bool writeAll(const uint8_t* data, size_t len);
    // Writes the trigger line when input 0 rose since the last look at word.
    void checkTrigger(int word);
    // Advances the machine to now with the output word the board holds (under m_).
    void tickMachine();
    // How many bytes the slow reader may take now, waiting up to timeoutMs for
    // one (the servicing thread); a large number when it is off.
    size_t readAllowance(int timeoutMs);

    int master_ = -1;
    int slaveKeep_ = -1;   // keeps the line up while no program has it open
    std::string path_;
    Bytes rx_;

    mutable std::mutex m_;
    int inputs_ = 0;
    int outputs_ = 0;
    int32_t temps_[16];
    bool split_ = false;
    int splitGapMs_ = 20;
    int splitAt_ = 4;
    SteadyClock::time_point silentUntil_{};
    int garbage_ = 0;
    bool silent_ = false;
    bool poor_ = false;
    int poorMinMs_ = 20;
    int poorMaxMs_ = 80;
    unsigned poorPolls_ = 0;
    unsigned poorSeed_ = 12345;
    int wrongEcho_ = -1;
    int slowBps_ = 0;
    // the slow reader's budget (servicing thread only)
    int slowBpsSeen_ = 0;
    double slowTokens_ = 0;
    SteadyClock::time_point slowAt_{};
    std::atomic<uint64_t> bytesRead_{0};
    uint64_t commandEnd_ = 0;   // where the command being handled ends in the line (servicing thread)
    int mouldPeriodMs_ = 0;
    int mouldPulseMs_ = 0;
    SteadyClock::time_point mouldStart_;
    MouldingMachine machine_;
    std::vector<Command> received_;
    std::vector<Answer> answered_;
    std::function<void(const Command&)> outputListener_;

    mutable std::mutex triggerMutex_;
    std::string triggerOut_;
    int triggerLast_ = 0;   // input 0 at the last look
    int triggersWritten_ = 0;

    std::thread thread_;
    std::atomic<bool> running_{false};
};
