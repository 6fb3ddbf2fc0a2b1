#pragma once
// Lets an SDK's callbacks into a camera object only while its device is open.
// A callback holds a Pass for as long as it works on the camera; closing turns
// new callbacks away and returns only once every callback inside has left, so
// no callback touches the camera after its CameraClose returned.

#include <condition_variable>
#include <mutex>

class CallbackGate
{
public:
    class Pass
    {
    public:
        explicit Pass(CallbackGate& gate);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        explicit operator bool() const { return admitted; }

    private:
        CallbackGate& gate;
        bool admitted;
    };

    void Open();
    // Never call it from inside a callback of the same camera.
    void Close();

private:
    std::mutex mutex;
    std::condition_variable left;
    bool open = false;
    int inside = 0;
};
