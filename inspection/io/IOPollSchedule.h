#pragma once
// Which command the IO thread sends on each poll, and where the board's
// temperature answers go.
//
// Every block of 210 polls holds 208 status polls (command 2), one command 3 at
// the 200th poll and one command 4 at the 210th. Command 3 points the next
// temperature answers at slots 0..7, command 4 at slots 8..15.

class IOPollSchedule
{
public:
    static constexpr int kBlock = 210;
    static constexpr int kTemperatureLowAt = 200;
    static constexpr int kTemperatureSlots = 16;
    static constexpr int kStatusCommand = 2;
    static constexpr int kTemperatureLowCommand = 3;
    static constexpr int kTemperatureHighCommand = 4;
    static constexpr int kTemperatureAnswers = 8;   // answers to command 3 or 4

    // Counts one poll and returns its command (2, 3 or 4).
    int next();
    // The command the next poll will be, without counting it.
    int peek() const;

    // The slot of the next temperature answer, advancing past it; -1 once the
    // slots are used up (the answer is dropped).
    int takeTemperatureSlot();

    int count() const { return count_; }

private:
    int count_ = 0;
    int tempSlot_ = 0;
};
