#pragma once
// The main window behind the narrow interfaces that the folders below it use
// (operation record, panel session, keypads, serial-number store, server-link
// screen), the sink of standing faults, the teller of lost kept store writes and the pair flag of the step plan. The window makes one at
// construction, which installs it; destroying it takes every entry back.

#include "CameraCore/SerialStore.h"
#include "app/FaultNotice.h"
#include "app/OperationLog.h"
#include "app/PanelSession.h"
#include "network/MonitorScreen.h"
#include "ui/keypads/KeypadHost.h"

class RoVaRudazo;

class WindowServices final : public OperationLog,
                             public PanelSession,
                             public KeypadHost,
                             public SerialStore,
                             public MonitorScreen,
                             public FaultNotice::Sink
{
public:
    explicit WindowServices(RoVaRudazo& window);
    ~WindowServices();
    WindowServices(const WindowServices&) = delete;
    WindowServices& operator=(const WindowServices&) = delete;

    // OperationLog
    void InsertRecord(const QString& text) override;
    // PanelSession
    bool* screenOffFlag() override;
    QTimer* screenOffTimer() override;
    QTimer* autoLogoutTimer() override;
    void setLoginLevel(int level) override;
    void FLushAll() override;
    // KeypadHost
    Edit* currentEdit() override;
    void setCurrentEdit(Edit* edit) override;
    void repaintWindow() override;
    // SerialStore
    QSqlQuery* serialQuery() override;
    // MonitorScreen
    int resultViewState() const override;
    int runState() const override;
    QImage grabScreen() override;
    // FaultNotice::Sink: a record line and the warning box, on the GUI thread
    void faultRaised(const QString& key, const QString& text) override;
    void faultCleared(const QString& key, const QString& text) override;
    void faultRetold(const QString& key, const QString& text) override;
    // The warning box's key of a fault's notice.
    static QString noticeKey(const QString& fault);

private:
    // Kept store writes that were lost (StoreWriter::takeLossNotes): a record line
    // and a notice until Confirm each, on the GUI thread.
    void tellLostWrites();

    RoVaRudazo& win_;
};
