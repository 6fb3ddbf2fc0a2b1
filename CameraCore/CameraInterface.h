#pragma once
// The one class through which every camera is reached, the records that describe
// a found camera, and the process-wide camera registry.
//
// Frames are pulled: the camera view calls GetImage for the newest frame, and each
// driver fills its own frame buffer from a grab thread or an SDK callback.

#include <QObject>
#include <QString>
#include <QList>
#include <QMap>
#include <QVariant>
#include <QJsonObject>
#include <QMetaType>

class CammerWidget;
class WizardPara;

typedef unsigned char BYTE;

// One found camera. Copied by value everywhere; finders start from a zero-filled record.
struct cameraInfo
{
    int index = 0;       // position in its driver's own enumeration
    QString iid;         // kind identifier, e.g. "analogcamera_IID"
    char sn[100] = {};   // zero-terminated serial text; empty for USB/analog and simulated cameras
    char ip[32] = {};    // zero-terminated address text (thermal camera only)

    // The serial text (at most 99 bytes, always terminated).
    void setSn(const QByteArray& text);
    QByteArray snText() const;
};

// One kind of camera that its finder found at least once.
struct cameraTypeInfo
{
    QString iid;
    int count = 0;
};

enum CAMERA_TYPE
{
    CAMERA_TYPE_SIMULATE = 0,
    CAMERA_TYPE_NORMAL = 1,
    CAMERA_TYPE_THERMAL = 2,
};
Q_DECLARE_METATYPE(CAMERA_TYPE)

enum INTERFACE_SET_PARAMS
{
    SET_PARAMS_ROI = 0,   // payload: the view's live region block (CammerSingleton*)
};

enum INTERFACE_GET_PARAMS
{
    GET_PARAMS_TEMPERATURE = 0,   // request: JSON {"detect", "funcNO"}; answer: integer temperature
};

class CameraInterface : public QObject
{
    Q_OBJECT
public:
    CameraInterface();
    // Releases what the object owns; does not close the device (close it first).
    ~CameraInterface() override;

    // --- life cycle ---
    virtual bool CameraOpen() = 0;      // open, fix the geometry, allocate buffers, create the grab thread
    virtual void CameraClose() = 0;     // release the device and the grab thread
    virtual bool CameraStart() = 0;     // start acquisition and the grab thread
    virtual void CameraStop() = 0;      // stop acquisition; the grab thread ends
    virtual void CameraLost() = 0;      // CameraStop then CameraClose
    virtual bool CameraRestart() = 0;   // find the camera again, open and start; the new connection state

    // --- settings (scales: exposure ms 1..100, gain 0..64, sharpness 0..100,
    //     contrast 0..200, gamma 0..250, speed 0..32) ---
    virtual QJsonObject setOnceExposeTime(bool on) = 0;   // false: {"ExposureTime" us, "Gain"} where known
    virtual void SetExposeTime(int ms) = 0;
    virtual void SetAdjustPlus(int gain) = 0;
    virtual void SetSharp(int v) = 0;
    virtual void SetContrast(int v) = 0;
    virtual void SetGamma(int v) = 0;
    virtual void SetWB(bool on) = 0;
    virtual void SetWDR(bool on) = 0;
    virtual void SetOnceWB() = 0;
    virtual void SetAutoExposeTime(bool on) = 0;
    virtual void setColor(bool color) = 0;   // before CameraOpen: 32-bit colour (true) or 8-bit grey frames
    virtual void setWidget(CammerWidget* view) = 0;
    virtual void CameraSetSpeed(int speed) = 0;
    virtual void SetParams(QVariant value, INTERFACE_SET_PARAMS kind) = 0;
    virtual void GetParams(QVariant request, QVariant& answer, INTERFACE_GET_PARAMS kind) = 0;

    // --- frames ---
    virtual bool CheckFPS(int& frames) = 0;   // frames since the previous call; true when not 0
    virtual void CameraChangeTrig(bool trigger) = 0;
    virtual void SoftWareTrig() = 0;
    virtual void GetImageResolution(int& w, int& h) = 0;
    virtual QString GetIID() = 0;
    virtual QString GetSN() = 0;
    // Copies the frame into dst only when a new one arrived since the last call and
    // the frame is exactly dstBytes long; returns whether it did. dst is untouched
    // otherwise: a frame of another size (a camera that came back at another
    // resolution) is never written into a buffer made for the old one.
    virtual bool GetImage(unsigned char* dst, size_t dstBytes) = 0;
    // When the frame the last successful GetImage copied arrived from the device
    // (Clock::monotonicMs() of its delivery); -1 when the camera does not tell.
    virtual qint64 ImageArrivalMs() { return -1; }
    virtual void RestoreDefaultSettings(WizardPara* para, int camera) = 0;

    // --- discovery (called on the prototype) ---
    virtual QList<cameraInfo> FindCameras() = 0;
    virtual int FindCamerasCount(bool) = 0;
    virtual CameraInterface* CreateNewCamera(cameraInfo info) = 0;   // the caller owns the result
    virtual CAMERA_TYPE GetCameraType() = 0;
    virtual bool IsCameraConnect() = 0;
    virtual cameraInfo getCameraInfo();

signals:
    void sigCaptureCompleted(BYTE* frame);

protected:
    cameraInfo info;   // index -1 and empty iid until CreateNewCamera fills it
};

// --- registry: created empty before main, never freed ---
extern QList<cameraInfo> cameraList;                         // every camera found, in slot order
extern QList<cameraTypeInfo> cameraTypeList;                 // kinds with at least one camera
extern QMap<QString, CameraInterface*>& cameraInterfaceMap;  // kind identifier -> prototype

// Registers prototype for its kind; the registry owns it and frees the prototype
// it replaces (a second search makes new prototypes).
void RegisterCameraPrototype(CameraInterface* prototype);

// A new camera object for info from the prototype of its kind; null when the kind
// has no prototype.
CameraInterface* CreateCameraFromRegistry(const cameraInfo& info);
