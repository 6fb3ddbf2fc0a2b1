#pragma once
// The settings dialog (page 9 of the main window): an 1800 x 950 panel centred on
// the screen in which a logged-in operator edits every system setting. It edits
// only the edit copy gpWParaBak; Confirm (accept) commits it to the live record.
// Pages: System, Camera (complete and simple display), Input/Output, Advanced and
// the operation record, chosen with the row of buttons along the bottom; the
// Network button runs the network settings page. The controls are built from the
// catalogue in settings/wizard/SettingsControls.

#include <QDir>
#include <QSqlDatabase>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "settings/wizard/SettingsControls.h"

class CheckBox;
class ColorButton;
class ComboBox;
class Edit;
class EditBox;
class IOWidget;
class ModifyTimeWidget;
class QListWidget;
class QListWidgetItem;
class QSqlTableModel;
class QTableView;
class QTimer;
class RoVaRudazo;
class SettingsViews;
class WizardPara;

class WizardParaWidget : public QWidget
{
    Q_OBJECT
public:
    explicit WizardParaWidget(RoVaRudazo* parent);
    ~WizardParaWidget() override;

    // Name of the parameter group at index of the dialog's group list (read from the
    // disk when the list changes, not on each call), empty when out of range.
    QString groupName(int index) const;

    // Loads every control from the edit copy, then shows the current page.
    void WizardParaInit();

    // An alarm takes the screen: the dialog goes with what the operator has set in
    // it so far (into the edit copy, nothing saved or applied), the texts typed in
    // its fields and its page, and comes back with them by BringBack once the alarm
    // has been answered (the Advanced page's texts only while the service login
    // still stands).
    void PutAside();
    void BringBack();

    // Moves the re-detection count, "filter Size" and "Area" boxes; no caller.
    void ResetEBoxTrigDelayPos(int n);
    // Label of the re-detection count box (the IO settings page sets it).
    void ResetReCheck1Text(const QString& text);

    // The dialog's current camera.
    Q_INVOKABLE int GetoutSet();

    // --- state, read by the pages' rules and by tests ---
    int page() const { return curPage_; }
    int showMode() const { return showMode_; }
    int currentCamera() const { return curCamera_; }
    QString serialText() const { return serialNB_; }
    QWidget* control(settings::ControlId id) const { return controls_[id]; }
    EditBox* editBox(settings::ControlId id) const;
    CheckBox* checkBox(settings::ControlId id) const;
    ComboBox* comboBox(settings::ControlId id) const;
    ColorButton* button(settings::ControlId id) const;
    Edit* lineEdit(settings::ControlId id) const;
    QTimer* autoExposeTimer() const { return autoExposeTimer_; }
    IOWidget* ioWidget() const { return ioWidget_; }
    QListWidget* recordDates() const { return recordDates_; }
    QTableView* recordTable() const { return recordTable_; }

    // Steps 4 to 9 of the program update for a chosen package file of the disk
    // (the slot asks for the file first): question, copy under its update name
    // after the package check (StoreUsbUpdate; a refusal is shown), restart.
    void installUpdate(const QString& diskRoot, const QString& path);

    // Where the dialog's changes reach the camera views, the cameras' speed and
    // the button bar (the main window's by default; tests put counting ones in).
    void setViews(SettingsViews* views);
    SettingsViews* views() const { return views_; }

signals:
    void test_Sendimage();

public slots:
    void accept();
    void SetExposeTime(int value);
    void SetAdjust(int value);
    void SetSharp(int value);
    void SetContrast(int value);
    void SetGamma(int value);
    void SetAutoWDR(int state);
    void SetDistance(int value);
    void SetTemperature(int value);
    void ResetTotal();
    void ChangePwd();
    void SlotUpdateApp();
    void SlotExportData();
    void SlotTuneCamera();
    void DoChangePage();
    void SlotRestoreDefaultSettings();
    void SlotChangeShowMode();
    void SlotChangeCamera();
    void SlotAutoExposeTime();
    void SlotAutoExposeTimeTimeout();
    void SlotToRecord();
    void SlotShutDown();
    void SlotChangeLan(int index);
    void SlotExit();
    void UpdateRecord(QListWidgetItem* item);
    void SlotParaGroupBackup();
    void SlotParaGroupRestore();
    void SlotParaGroupDelete();
    void SlotParaGroupChange(int index);
    void ParaGroupUpdateList();
    void SlotToCommon();
    void SlotToCamera();
    void SlotToNetwork();
    void SlotToIO();
    void SlotToAdvance();
    void SlotClearRecord();
    void SlotModifyTime();
    void SlotCalibration();
    void SlotChangeSysFun(int type);
    void SlotShowIOWidget();
    void SlotShowCustomIONameWidget();
    void SlotRestoreFactorySet();
    void SlotToVerion();
    // "Device parameters": the hardware information page over the dialog.
    void SlotToHardware();
    void color_mode_actived(int index);
    void on_checkBox_high_warm_clicked(bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildControls();
    void buildRecordPage();
    // Shows a control of the current page when its rule holds.
    bool ruleHolds(const settings::ControlDef& def) const;
    bool ticked(settings::ControlId id) const;
    // The per-camera boxes from the edit copy for the current camera, in order:
    // exposure, gain, clarity, truth, gamma, distance, reflection temperature.
    void loadCameraBoxes(bool withSpeed);
    // Every control's value into its field of the edit copy (Confirm, and a dialog
    // put aside).
    void readControls();
    // Confirm: false when the system parameters could not be saved (the operator
    // was told, with notDone as the box's last line when given; the page stays
    // open with the operator's values). saveLan: the language the save stores
    // (a language switch), -1 the panel's; the page and its questions stay in the
    // panel's language.
    bool commit(const QString& notDone = QString(), int saveLan = -1);
    // Saves the live record; false, told as by commit, when the store refused it.
    bool saveLive(const QString& notDone = QString(), int saveLan = -1);
    // Saves record; when the store refuses it, the operator is told that and why
    // (a store another program holds is named) and what was not done for it
    // (notDone), a record line says the same, and false.
    bool save(WizardPara& record, const QString& notDone, int saveLan);
    // The lines of a box as one line of the operation record.
    static QString recordText(const QStringList& lines);
    // Ends the one-shot exposure on the camera it started on and takes its reply.
    void finishAutoExpose();
    // The USB disk's root; asks row 320 while none is found. Empty when the
    // operator gives up.
    QString waitForDisk();
    // Closes the stores and restarts the machine through the device gate.
    void restartMachine();
    // Runs fn behind the busy dialog (the GUI thread keeps serving the cycle and
    // the IO link); true when it returned true.
    bool runBusy(const std::function<bool()>& fn);

    RoVaRudazo* win_ = nullptr;
    QWidget* controls_[settings::kControlCount] = {};
    QListWidget* recordDates_ = nullptr;
    QTableView* recordTable_ = nullptr;
    IOWidget* ioWidget_ = nullptr;
    QSqlDatabase dbList_;
    QSqlTableModel* recordModel_ = nullptr;
    QDir groupDir_;
    QTimer* autoExposeTimer_ = nullptr;
    int autoExposeCamera_ = -1;   // camera whose one-shot exposure runs, -1 none
    int showMode_ = 0;            // 0 complete, 1 simple display
    int curPage_ = settings::kPageSystem;
    int curCamera_ = 0;
    // "Display all the parameters" and "Display factory param" as the page on show
    // was laid out with (its captions follow them, as its controls do).
    bool laidShowAll_ = false;
    bool laidFactory_ = false;
    // Where the dialog stood when it was put aside, and what was typed or chosen
    // in it that the edit copy does not hold (a group name, a new password and its
    // confirmation, the chosen group).
    int asidePage_ = -1;
    int asideCamera_ = 0;
    bool asideSaveAll_ = false;
    QString asideGroupName_;
    QString asideNewPassword_;
    QString asideConfirmPassword_;
    int asideGroup_ = -1;
    QString serialNB_;
    std::unique_ptr<SettingsViews> ownViews_;
    SettingsViews* views_ = nullptr;
};
