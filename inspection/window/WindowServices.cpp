#include "inspection/window/WindowServices.h"

#include <QCoreApplication>
#include <QPointer>

#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "app/stores/StoreWriter.h"
#include "ui/boxes/WarnBox.h"
#include "inspection/window/RoVaRudazo.h"

WindowServices::WindowServices(RoVaRudazo& window) : win_(window)
{
    OperationLog::instance = this;
    PanelSession::instance = this;
    KeypadHost::instance = this;
    SerialStore::instance = this;
    MonitorScreen::instance = this;
    FaultNotice::reset();
    FaultNotice::setSink(this);
    WizardPara::SetLeftMouldFlag(&win_.pairSelect);
    StoreWriter::setLossListener([this] {
        QPointer<QWidget> window(&win_);
        QMetaObject::invokeMethod(
            qApp,
            [this, window] {
                if (window && OperationLog::instance == this)
                    tellLostWrites();
            },
            Qt::QueuedConnection);
    });
}

WindowServices::~WindowServices()
{
    // Only the installed window's entries are taken back; a newer window keeps its own.
    if (OperationLog::instance != this)
        return;
    OperationLog::instance = nullptr;
    PanelSession::instance = nullptr;
    KeypadHost::instance = nullptr;
    SerialStore::instance = nullptr;
    MonitorScreen::instance = nullptr;
    FaultNotice::setSink(nullptr);
    WizardPara::SetLeftMouldFlag(nullptr);
    StoreWriter::setLossListener(nullptr);
}

void WindowServices::tellLostWrites()
{
    static int told = 0;
    for (const QString& text : StoreWriter::takeLossNotes()) {
        win_.InsertRecord(text);
        if (gpWarnBox)
            gpWarnBox->raiseMessageNotice(QStringLiteral("kept writes lost %1").arg(++told), text);
    }
}

void WindowServices::InsertRecord(const QString& text) { win_.InsertRecord(text); }

bool* WindowServices::screenOffFlag() { return &win_.screenOff; }
QTimer* WindowServices::screenOffTimer() { return win_.lcdTimer; }
QTimer* WindowServices::autoLogoutTimer() { return win_.logoutTimer; }
void WindowServices::setLoginLevel(int level) { win_.loginLevel = level; }
void WindowServices::FLushAll() { win_.FLushAll(); }

Edit* WindowServices::currentEdit() { return win_.currentEdit; }
void WindowServices::setCurrentEdit(Edit* edit) { win_.currentEdit = edit; }
void WindowServices::repaintWindow() { win_.update(); }

QSqlQuery* WindowServices::serialQuery() { return win_.querySN; }

int WindowServices::resultViewState() const { return win_.viewState; }
int WindowServices::runState() const { return win_.detectState; }
QImage WindowServices::grabScreen() { return win_.grab().toImage(); }

namespace {
}

QString WindowServices::noticeKey(const QString& fault) { return QStringLiteral("fault:") + fault; }

// A fault may be raised on any thread: the record and the box are the GUI thread's.
// The window may be gone by the time the call runs (a stop), hence the guard. The
// box is told what stands when the call runs: a raise and a clear from two
// threads may arrive in either order.
void WindowServices::faultRaised(const QString& key, const QString& text)
{
    QPointer<QWidget> window(&win_);
    QMetaObject::invokeMethod(
        qApp,
        [this, window, key, text] {
            if (!window || FaultNotice::sink() != this)
                return;
            win_.InsertRecord(text);
            if (gpWarnBox && FaultNotice::standing(key))
                gpWarnBox->raiseNotice(noticeKey(key), text);
        },
        Qt::QueuedConnection);
}

// The box shows the faults that still stand beside the other notices, or goes.
void WindowServices::faultRetold(const QString& key, const QString& text)
{
    QPointer<QWidget> window(&win_);
    QMetaObject::invokeMethod(
        qApp,
        [this, window, key, text] {
            if (window && FaultNotice::sink() == this && gpWarnBox && FaultNotice::standing(key))
                gpWarnBox->raiseNotice(noticeKey(key), text);
        },
        Qt::QueuedConnection);
}

void WindowServices::faultCleared(const QString& key, const QString&)
{
    QPointer<QWidget> window(&win_);
    QMetaObject::invokeMethod(
        qApp,
        [this, window, key] {
            if (!window || FaultNotice::sink() != this || !gpWarnBox || FaultNotice::standing(key))
                return;
            gpWarnBox->endNotice(noticeKey(key));
        },
        Qt::QueuedConnection);
}
