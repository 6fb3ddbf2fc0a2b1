#pragma once
// Hosts one UDP device peer in the working folder for tests, demos and checks
// from outside: reads commands from standard input and writes each event as one
// JSON line on standard output (logs go to standard error).

#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <opencv2/core.hpp>

class UDP_Core;
class UDP_IO_P6l;
class UDP_ACam_Client;
class VYN_Interaction_Manager;

class DevHost : public QObject
{
    Q_OBJECT
public:
    // role: "io", "acam-server", "acam-client", "camera" or "kelcam". The
    // interface table and uuid are taken from DeviceSeams (set them before).
    // address: the smart camera that "kelcam" opens (none when empty).
    static bool knownRole(const QString& role);
    explicit DevHost(const QString& role, const QString& address = QString());
    ~DevHost() override;

    // Handles one command line; false for "quit".
    bool command(const QString& line);

    static void emitEvent(const QJsonObject& event);

private:
    void readStdin();
    void reportCameras();
    void reportLink();
    void reportConfig();
    bool kelcamCommand(const QStringList& words);
    void openKelCamera(const QString& address);
    static void pictureArrived(cv::Mat picture, void* host);

    QString role;
    std::unique_ptr<UDP_Core> peer;
    UDP_IO_P6l* io = nullptr;
    UDP_ACam_Client* client = nullptr;
    VYN_Interaction_Manager* camera = nullptr;
    int kelHandle = -1;
    int lastLink = -2;
    QSocketNotifier* stdinNotifier = nullptr;
    QByteArray pending;
};
