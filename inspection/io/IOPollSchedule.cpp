/*
 * Steps through a repeating block of polls; its two temperature polls also set the slot from which
 * the answers that follow are stored.
 */
#include "inspection/io/IOPollSchedule.h"

int IOPollSchedule::next()
{
    ++count_;
    if (count_ == kTemperatureLowAt) {
        tempSlot_ = 0;
        return kTemperatureLowCommand;
    }
    if (count_ == kBlock) {
        tempSlot_ = 8;
        count_ = 0;
        return kTemperatureHighCommand;
    }
    return kStatusCommand;
}

int IOPollSchedule::takeTemperatureSlot()
{
    // After slot 15 this stays -1 until next() reaches command 3 again.
    if (tempSlot_ >= kTemperatureSlots)
        return -1;
    return tempSlot_++;
}

int IOPollSchedule::peek() const
{
    const int count = count_ + 1;
    if (count == kTemperatureLowAt)
        return kTemperatureLowCommand;
    if (count == kBlock)
        return kTemperatureHighCommand;
    return kStatusCommand;
}
