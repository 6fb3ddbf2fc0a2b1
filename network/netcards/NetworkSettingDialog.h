#pragma once
// The network settings page (modal, 1280 x 960 centred on the screen): the
// panel's network cards with link state and receive speed (each editable), the
// server-link settings of cnt_net/config.json (big-data networking, video,
// device name, server address and port) with the link's state, and a ping of an
// address.
//
// The settings dialog opens it:
//     NetworkSettingDialog page(nullptr);
//     if (page.exec() == 1)
//         page.slotUpdatePPY();
//     MApplication::_instance->manualStopTscTimeup();
// Card edits are saved at once (slotUpdateAll); the refresh button saves the
// server-link settings and restarts the link at once.

#include "ui/dialogs/CComp_DialogFrame.h"

#include <QMap>
#include <QString>

class Edit;
class EditIP;
class QCheckBox;
class QLabel;
class QProcess;
class QPushButton;
class QScrollArea;
class QTimer;
class TextShowWidget;

class NetworkSettingDialog : public CComp_DialogFrame
{
    Q_OBJECT
public:
    struct stuconfig
    {
        QString devicename;
        QString serveraddr;
        QString serverport = "10432";
        bool device_worknetfunc = false;
        bool device_workvideo = false;
        QString videoapp_dir;  // written only when the file lacks it
        QString workspace;     // written only when the file lacks it
    };

    explicit NetworkSettingDialog(QWidget* parent);
    ~NetworkSettingDialog() override;

    // Loads config from cnt_net/config.json; false when it does not open or parse.
    bool ininconfig();

    const stuconfig& settings() const { return config; }
    QWidget* cardList() const;
    QMap<QString, QWidget*> rows() const { return cardRows; }
    QPushButton* pingButton() const { return pingButton_; }
    TextShowWidget* pingOutput() const { return pingPanel; }
    QProcess* pingJob() const { return pingProcess; }

public slots:
    void slotTimeout_ChKState();
    void slotTimeout_PPYState();
    void slotUpdateAll();
    void slotUpdatePPY();

private:
    void startPing();
    void readPing();
    void stopPing();

    QMap<QString, QWidget*> cardRows;
    QTimer* chkTimer = nullptr;
    QTimer* ppyTimer = nullptr;
    QTimer* pingTimer = nullptr;
    QCheckBox* netCheck = nullptr;
    QCheckBox* videoCheck = nullptr;
    Edit* idEdit = nullptr;
    Edit* portEdit = nullptr;
    EditIP* serverEdit = nullptr;
    QLabel* stateLabel = nullptr;
    TextShowWidget* pingPanel = nullptr;
    QProcess* pingProcess = nullptr;
    Edit* pingEdit = nullptr;
    stuconfig config;

    QScrollArea* scroll_ = nullptr;
    QPushButton* pingButton_ = nullptr;
};
