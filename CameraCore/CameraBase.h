#pragma once
// What every camera driver shares: the frame buffer with its fresh-frame flag and
// frame counter under one mutex, the frame geometry, the connection flag, the grab
// thread, the frame contract of GetImage and CheckFPS, and empty answers to the
// calls most drivers ignore.
//
// A driver fills the buffer through DeliverFrame, from its grab thread (GrabOnce)
// or its SDK's callback. A driver with a grab thread stops it (StopGrabThread(true))
// at the top of its own destructor, before its device members go away.

#include <QMutex>
#include <atomic>
#include <memory>

#include "CameraCore/CameraInterface.h"

class CameraGrabThread;

class CameraBase : public CameraInterface
{
    Q_OBJECT
public:
    CameraBase();
    ~CameraBase() override;

    // --- shared frame contract ---
    bool GetImage(unsigned char* dst, size_t dstBytes) override;
    qint64 ImageArrivalMs() override;
    bool CheckFPS(int& frames) override;
    void GetImageResolution(int& w, int& h) override;
    QString GetSN() override;
    bool IsCameraConnect() override;
    void setColor(bool color) override;
    void CameraLost() override;   // CameraStop, then CameraClose

    // --- calls that only some drivers act on: nothing here ---
    QJsonObject setOnceExposeTime(bool on) override;   // empty object
    void SetWB(bool on) override;
    void SetAutoExposeTime(bool on) override;
    void setWidget(CammerWidget* view) override;
    void SoftWareTrig() override;
    void SetParams(QVariant value, INTERFACE_SET_PARAMS kind) override;
    void GetParams(QVariant request, QVariant& answer, INTERFACE_GET_PARAMS kind) override;

    // Writer side of the frame buffer (grab thread or SDK callback): copies at most
    // frameSize bytes of src, counts the frame, marks it new and stamps its
    // arrival, all under pMutex.
    void DeliverFrame(const unsigned char* src, size_t bytes);

    // One grab attempt of the grab thread: ask the device for a frame and deliver it.
    virtual bool GrabOnce();
    // The grab thread (null before CameraOpen and for drivers without one).
    CameraGrabThread* GrabThread() const { return pThread; }

protected:
    // Takes the record of CreateNewCamera: index, serial text and the whole record.
    void BindRecord(const cameraInfo& record);
    // Fixes width and height, derives pixelCount and frameSize from isColor and
    // (re)allocates a zero-filled pFrameBuf (and pWorkBuf when asked).
    void SetGeometry(int w, int h, bool withWorkBuf = false);

    // A setting from a camera value, the reverse of value = min + setting x step:
    // (value - min) / step truncated toward zero; 0 when the range gives no step
    // (maximum equal to minimum), so a degenerate range never divides by zero.
    static int SettingFromValue(double value, double min, double step);

    // Grab thread: created (not started) by CameraOpen; a previous one is ended first.
    // pauseMs: the thread's pause between two grabs.
    void CreateGrabThread(int pauseMs = 50);
    bool StartGrabThread();
    void StopGrabThread(bool wait);
    // Ends the grab thread, waits for it and deletes it (only CameraOpen makes a new one).
    void DeleteGrabThread();

    std::unique_ptr<unsigned char[]> pFrameBuf;   // frameSize bytes, guarded by pMutex
    std::unique_ptr<unsigned char[]> pWorkBuf;    // conversion buffer of the writer
    int width = 1920;
    int height = 1080;
    int pixelCount = 1920 * 1080;
    int frameSize = 1920 * 1080;
    bool isColor = false;
    std::atomic<bool> isConnect{true};
    bool isNewFrame = false;                      // guarded by pMutex
    qint64 deliveredMs = -1;                      // arrival of the buffer's frame, guarded by pMutex
    qint64 takenMs = -1;                          // arrival of the frame GetImage copied last (reader)
    std::atomic<quint32> frameCount{0};           // written under pMutex, wraps
    quint32 lastFrameCount = 0;                   // CheckFPS state (GUI thread)
    int lastFps = 0;
    QMutex pMutex;
    CameraGrabThread* pThread = nullptr;
    QString serial;                               // the record's serial text
};
