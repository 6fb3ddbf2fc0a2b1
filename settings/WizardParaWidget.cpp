#include "settings/WizardParaWidget.h"

#include <QCheckBox>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QSqlRecord>
#include <atomic>
#include <QFontMetrics>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QPainter>
#include <QScrollBar>
#include <QSqlTableModel>
#include <QTableView>
#include <QTextStream>
#include <QTimer>
#include <algorithm>

#include "app/Globals.h"
#include "app/lang/UiTextTable.h"
#include "app/params/WizardPara.h"
#include "app/realtime/RtOutbox.h"
#include "inspection/cycle/CycleCounters.h"
#include "inspection/io/ControlPort.h"
#include "inspection/window/OperationRecord.h"
#include "inspection/window/RoVaRudazo.h"
#include "inspection/window/TeachingLoss.h"
#include "network/download/VersionDownloadDialog.h"
#include "network/netcards/NetworkSettingDialog.h"
#include "settings/IOWidget.h"
#include "settings/wizard/SettingsCaptions.h"
#include "settings/wizard/SettingsCommit.h"
#include "settings/wizard/WindowSettingsViews.h"
#include "app/Clock.h"
#include "app/device/DeviceGate.h"
#include "app/device/IOBoard.h"
#include "app/device/SysUtils.h"
#include "settings/ParaGroupList.h"
#include "settings/RecordTableModel.h"
#include "settings/maintenance/ParaGroupStore.h"
#include "settings/maintenance/ProgramExport.h"
#include "settings/maintenance/UsbUpdate.h"
#include "app/stores/StoreCheck.h"
#include "app/stores/StoreWriter.h"
#include "app/device/UsbDiskGuard.h"
#include "ui/boxes/ChooseBox.h"
#include "ui/dialogs/CComp_DiaWait.h"
#include "ui/editors/EditDateTime.h"
#include "ui/boxes/ModifyTimeWidget.h"
#include "ui/boxes/WarnBox.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ColorButton.h"
#include "ui/controls/ComboBox.h"
#include "ui/editors/Edit.h"
#include "ui/editors/EditBox.h"
#include "ui/keypads/NumCharInput.h"
#include "ui/keypads/NumberInput.h"
#include "ui/panel/MApplication.h"
#include "ui/style/KitFont.h"

using namespace settings;

namespace {

constexpr int kWidth = 1800;
constexpr int kHeight = 950;
// The warning of the version page when no package listing could be read.
// A store another program holds was not copied ("%1": its file).
constexpr int kStoreInUseRow = 800;
// Writes still queued for a store are not in the export ("%1": its file).
constexpr int kExportWaitingRow = 801;
// The export arrived without some of the data (the lines after it say what).
constexpr int kExportPartRow = 802;
// "Failed to copy the parameter group:", followed by why.
constexpr int kGroupCopyFailedWhyRow = 850;
// "Failed to save the parameters:", followed by why.
constexpr int kSaveFailedWhyRow = 851;
// A store another program holds ("%1": its file).
constexpr int kStoreHeldRow = 852;
// The parameter group was not backed up ("%1": its name).
constexpr int kGroupNotMadeRow = 853;
// The parameter group was backed up ("%1": its name).
constexpr int kGroupBackedUpRow = 977;
QString text(int row) { return gaLanStr[row][gLan]; }

QFont dialogFont() { return KitFont("wqy-microhei", 25); }

void hideKeypads()
{
    if (gpNumPad)
        gpNumPad->HideUpdate();
    if (gpNumCharPad)
        gpNumCharPad->HideUpdate();
}

// The shared warning box, modal.
void warn(const QString& message)
{
    if (!gpWarnBox)
        return;
    gpWarnBox->setText(message);
    gpWarnBox->exec();
}

// The shared question box, modal: true for yes.
bool ask(const QString& question)
{
    if (!gpChooseBox)
        return false;
    gpChooseBox->setText(question);
    return gpChooseBox->exec() == 1;
}

// Two check boxes share a line on the Camera page: a caption longer than its
// half gets a smaller font instead of running under its neighbour.
void fitText(QCheckBox* box, int width)
{
    constexpr int kIndicator = 45;   // indicator and spacing before the text
    QFont font = box->font();
    int size = font.pixelSize();
    while (size > 16 && QFontMetrics(font).horizontalAdvance(box->text()) + kIndicator > width) {
        font.setPixelSize(--size);
    }
    box->setFont(font);
}

const ControlId kPageButtons[] = {kToSystem, kToCamera, kToNetwork, kToIO, kToAdvanced, kConfirm};

}  // namespace

WizardParaWidget::WizardParaWidget(RoVaRudazo* parent) : QWidget(parent), win_(parent)
{
    setGeometry(gShowW / 2 - kWidth / 2, gShowH / 2 - kHeight / 2, kWidth, kHeight);
    ownViews_ = std::make_unique<WindowSettingsViews>(parent);
    views_ = ownViews_.get();

    buildControls();
    buildRecordPage();

    autoExposeTimer_ = new QTimer(this);
    connect(autoExposeTimer_, SIGNAL(timeout()), this, SLOT(SlotAutoExposeTimeTimeout()));

    dbList_ = QSqlDatabase::addDatabase("QSQLITE", "dbList");
    ioWidget_ = new IOWidget(this);
    recordModel_ = nullptr;
    showMode_ = 0;
    curPage_ = kPageSystem;

    QFile serial("serialNB.txt");
    if (serial.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream ts(&serial);
        ts >> serialNB_;
    }

    groupDir_ = QDir("./paraGroup");
    if (!groupDir_.exists())
        QDir().mkpath(groupDir_.path());
    ParaGroupUpdateList();
    DoChangePage();
}

WizardParaWidget::~WizardParaWidget()
{
    delete recordModel_;
    recordModel_ = nullptr;
    const QString name = dbList_.connectionName();
    dbList_.close();
    dbList_ = QSqlDatabase();
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

void WizardParaWidget::buildControls()
{
    const QFont font = dialogFont();
    // the label of the same-parameters switch follows the machine type loaded at start
    const bool twoPairs = gpWPara && (gpWPara->detectMode == 1 || gpWPara->detectMode == 2);
    for (const ControlDef& d : Controls()) {
        QWidget* w = nullptr;
        const QString label = d.labelRow >= 0 ? text(d.labelRow) : QString();
        QRect rect = d.rect;
        switch (d.kind) {
        case Kind::EditBox: {
            auto* box = new EditBox(d.min, d.max, this, label, d.unitRow >= 0 ? text(d.unitRow) : QString(),
                                    d.display, d.scale);
            box->setUse0(d.keepsZero);
            w = box;
            break;
        }
        case Kind::CheckBox: {
            auto* box = new CheckBox(this, d.id == kSameParam && twoPairs ? text(514) : label);
            fitText(box, rect.width());
            w = box;
            break;
        }
        case Kind::ComboBox: {
            auto* combo = new ComboBox(this);
            combo->setFont(font);
            combo->setItemHeight(d.id == kGroupList ? 60 : 50);
            if (d.items == Items::Rows)
                for (int i = 0; i < d.itemRows.size(); ++i)
                    combo->addItem(text(d.itemRows[i]), i);
            else if (d.items == Items::ComPorts)
                for (int i = 0; i < 8; ++i)
                    combo->addItem(QString("  COM%1").arg(i + 1), i);
            else if (d.items == Items::Languages)
                for (int i = 0; i < kLanCols; ++i)
                    combo->addItem(gaLanStr[317][i], i);
            w = combo;
            break;
        }
        case Kind::Button:
            w = new ColorButton(label, this, 3);   // a caption wider than the button wraps there
            break;
        case Kind::LineEdit: {
            auto* edit = new Edit(d.lineFlags, this, 1);
            edit->setFont(font);
            if (d.password)
                edit->setEchoMode(QLineEdit::Password);
            // Japanese needs the room of the wider captions: narrower password edits
            if (gLan == 3 && d.id == kNewPassword)
                rect = QRect(1130, 115, 160, 50);
            else if (gLan == 3 && d.id == kConfirmPassword)
                rect = QRect(1460, 115, 160, 50);
            w = edit;
            break;
        }
        }
        w->setGeometry(rect);
        if (d.signal && d.slot)
            connect(w, d.signal, this, d.slot);
        controls_[d.id] = w;
    }
}

void WizardParaWidget::buildRecordPage()
{
    const QFont font = dialogFont();
    recordDates_ = new QListWidget(this);
    recordDates_->setGeometry(5, 50, 200, 795);
    recordDates_->setFont(font);
    connect(recordDates_, SIGNAL(itemClicked(QListWidgetItem*)), this, SLOT(UpdateRecord(QListWidgetItem*)));

    recordTable_ = new QTableView(this);
    recordTable_->setGeometry(205, 50, 1600, 795);
    recordTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    recordTable_->setFont(font);
    recordTable_->verticalScrollBar()->setStyleSheet(
        "QScrollBar:vertical{width:30px;background:transparent;background-color:rgb(246, 248, 248);"
        "margin:2px,2px,2px,2px;padding-top:30px;padding-bottom:30px;}QScrollBar::handle{background:lightgray; "
        "border:2px solid transparent; border-radius:5px;}");
}

EditBox* WizardParaWidget::editBox(ControlId id) const { return qobject_cast<EditBox*>(controls_[id]); }
CheckBox* WizardParaWidget::checkBox(ControlId id) const { return qobject_cast<CheckBox*>(controls_[id]); }
ComboBox* WizardParaWidget::comboBox(ControlId id) const { return qobject_cast<ComboBox*>(controls_[id]); }
ColorButton* WizardParaWidget::button(ControlId id) const { return qobject_cast<ColorButton*>(controls_[id]); }
Edit* WizardParaWidget::lineEdit(ControlId id) const { return qobject_cast<Edit*>(controls_[id]); }

void WizardParaWidget::setViews(SettingsViews* views) { views_ = views ? views : ownViews_.get(); }

int WizardParaWidget::GetoutSet() { return curCamera_; }

bool WizardParaWidget::ticked(ControlId id) const
{
    const CheckBox* box = checkBox(id);
    return box && box->isChecked();
}

// ---------------------------------------------------------------- pages

bool WizardParaWidget::ruleHolds(const ControlDef& d) const
{
    switch (d.visible) {
    case Visible::Always:
        return true;
    case Visible::Factory:
        return ticked(kShowFactory);
    case Visible::ShowAllUnticked:
        return !ticked(kShowAllParam);
    case Visible::PairMachine: {
        const int type = comboBox(kMachineType)->currentIndex();
        return type == 1 || type == 2;
    }
    }
    return false;
}

void WizardParaWidget::DoChangePage()
{
    hideKeypads();
    for (QWidget* w : controls_)
        w->hide();
    recordDates_->hide();
    recordTable_->hide();
    for (ControlId id : kPageButtons)
        controls_[id]->show();
    for (const ControlDef& d : Controls())
        if (d.page == curPage_ && ruleHolds(d))
            controls_[d.id]->show();
    // the captions follow the switches the controls were laid out by
    laidShowAll_ = ticked(kShowAllParam);
    laidFactory_ = ticked(kShowFactory);
    if (curPage_ == kPageRecord) {
        recordDates_->show();
        recordTable_->show();
    }
    update();
}

void WizardParaWidget::SlotToCommon()
{
    if (curPage_ == kPageSystem)
        return;
    curPage_ = kPageSystem;
    DoChangePage();
}

void WizardParaWidget::SlotToCamera()
{
    if (curPage_ == kPageCamera)
        return;
    curPage_ = kPageCamera;
    DoChangePage();
}

void WizardParaWidget::SlotToIO()
{
    if (curPage_ == kPageIO || !win_ || !win_->CheckRoot())
        return;
    curPage_ = kPageIO;
    DoChangePage();
}

void WizardParaWidget::SlotToAdvance()
{
    if (curPage_ == kPageAdvanced || !win_ || !win_->CheckRoot())
        return;
    curPage_ = kPageAdvanced;
    DoChangePage();
}

void WizardParaWidget::SlotToNetwork()
{
    {
        NetworkSettingDialog dialog(nullptr);
        if (dialog.exec() == 1)
            dialog.slotUpdatePPY();
        if (MApplication::_instance)
            MApplication::_instance->manualStopTscTimeup();
    }
}

void WizardParaWidget::SlotToVerion()
{
    ColorButton* versionButton = button(kVersionLibrary);
    versionButton->setEnabled(false);
    auto* page = new VersionDownloadDialog(win_);
    if (win_)
        win_->pages[18] = page;
    if (page->listingOk)
        page->exec();
    else
        warn(page->noListingText());
    // The page goes whatever its end, and the button comes back with it.
    if (win_ && win_->pages[18] == page)
        win_->pages[18] = nullptr;
    delete page;
    versionButton->setEnabled(true);
}

// ---------------------------------------------------------------- loading

void WizardParaWidget::WizardParaInit()
{
    curCamera_ = 0;
    showMode_ = 0;
    button(kShowMode)->setText(text(300));
    if (!gpWParaBak) {
        DoChangePage();
        return;
    }
    WizardPara& bak = *gpWParaBak;
    for (const ControlDef& d : Controls()) {
        if (!d.field)
            continue;
        const int value = *d.field(bak, 0);
        switch (d.kind) {
        case Kind::EditBox:
            editBox(d.id)->setValue(value);
            break;
        case Kind::CheckBox:
            checkBox(d.id)->setValue(d.mapping == Mapping::MotionShift ? value != -1 : value);
            break;
        case Kind::ComboBox:
            comboBox(d.id)->setCurrentIndex(value);
            break;
        default:
            break;
        }
    }
    checkBox(kSaveAllAsTest)->setValue(win_ && win_->saveAllAsTest);
    comboBox(kLanguage)->setCurrentIndex(gLan);

    // password and parameter-group controls
    lineEdit(kGroupName)->clear();
    comboBox(kGroupList)->setCurrentIndex(0);
    checkBox(kPswUsed)->setValue(bak.isPswUsed);
    lineEdit(kNewPassword)->clear();
    lineEdit(kConfirmPassword)->clear();
    lineEdit(kGroupName)->clear();
    if (gpWPara)
        comboBox(kGroupList)->setCurrentIndex(gpWPara->paraGroupIndex);

    DoChangePage();
}

void WizardParaWidget::loadCameraBoxes(bool withSpeed)
{
    if (!gpWParaBak)
        return;
    WizardPara& bak = *gpWParaBak;
    const int c = curCamera_;
    editBox(kExposure)->setValue(bak.exposeTime[c]);
    editBox(kGain)->setValue(bak.adjustPlus[c]);
    editBox(kClarity)->setValue(bak.sharp[c]);
    editBox(kTruth)->setValue(bak.contrast[c]);
    editBox(kGamma)->setValue(bak.gamma[c]);
    if (withSpeed)
        editBox(kSpeed)->setValue(bak.speed);
    editBox(kDistance)->setValue(bak.distance[c]);
    editBox(kTempRange)->setValue(bak.tempRange[c]);
}

void WizardParaWidget::showEvent(QShowEvent* event)
{
    WizardParaInit();
    QWidget::showEvent(event);
}

void WizardParaWidget::hideEvent(QHideEvent* event)
{
    hideKeypads();
    curPage_ = kPageSystem;
    DoChangePage();
    QWidget::hideEvent(event);
}

void WizardParaWidget::mouseReleaseEvent(QMouseEvent* event) { QWidget::mouseReleaseEvent(event); }

// ---------------------------------------------------------------- displays and painting

void WizardParaWidget::SlotChangeShowMode()
{
    const int old = showMode_;
    showMode_ = old == 0 ? 1 : 0;
    if (old == 0) {
        button(kShowMode)->setText(text(299));
        for (ControlId id : kPageButtons)
            controls_[id]->hide();
        for (const ControlDef& d : Controls())
            if (d.page == kPageCamera && d.hiddenInSimple)
                controls_[d.id]->hide();
        views_->showCamera(curCamera_);
    } else {
        button(kShowMode)->setText(text(300));
        for (ControlId id : kPageButtons)
            controls_[id]->show();
        controls_[kReorder]->show();
        if (ticked(kShowFactory))
            for (const ControlDef& d : Controls())
                if (d.page == kPageCamera && d.hiddenInSimple)
                    controls_[d.id]->show();
    }
    update();
    if (win_)
        win_->update();
}

void WizardParaWidget::paintEvent(QPaintEvent*)
{
    PaintState state;
    state.page = curPage_;
    state.showMode = showMode_;
    state.camera = curCamera_;
    state.lan = gLan;
    // a switch ticked meanwhile (Confirm ticks "Display all the parameters") changes
    // the captions with the controls, at the next page change
    state.showAllTicked = laidShowAll_;
    state.factoryTicked = laidFactory_;
    state.serial = serialNB_;
    state.width = width();
    state.height = height();

    QPainter p(this);
    auto stretch = [&p](const QPixmap* picture, const QRect& rect) {
        if (picture && !picture->isNull())
            p.drawPixmap(rect, *picture, picture->rect());
    };
    for (const PaintItem& item : SettingsPaintItems(state)) {
        switch (item.type) {
        case PaintItem::Background:
            stretch(gpPixmapBG, item.rect);
            break;
        case PaintItem::Separator:
            stretch(gpPixmapLine, item.rect);
            break;
        case PaintItem::TitleBand:
            stretch(gpPixmapTitle, item.rect);
            break;
        case PaintItem::Text:
            {
                // a caption wider than its room wraps (then shrinks, never below the readable
                // size) rather than being cut by the control after it
                const CaptionFit fit = FitCaption(KitFont(item.family, item.pixelSize), item.text, item.rect.size(),
                                                  item.centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
                p.setFont(fit.font);
                p.setPen(item.color);
                p.drawText(item.rect, fit.flags, fit.text);
            }
            break;
        }
    }
}

// ---------------------------------------------------------------- count reset

void WizardParaWidget::ResetTotal()
{
    ChooseBox box(gpWin, 750, 370);
    box.setText(text(616));
    if (box.exec() == 0)
        return;
    for (int i = 0; i < kMaxCamera; ++i) {
        gFailNum[i] = 0;
        gAllNum[i] = 0;
    }
    if (gpWin) {
        gpWin->InsertRecord(text(255));
        gpWin->CountWrite();
    }
}

// ---------------------------------------------------------------- camera page live tuning

void WizardParaWidget::SetExposeTime(int value)
{
    if (!gpWParaBak)
        return;
    gpWParaBak->exposeTime[curCamera_] = value;
    views_->setExposeTime(curCamera_);
}

void WizardParaWidget::SetAdjust(int value)
{
    if (!gpWParaBak)
        return;
    gpWParaBak->adjustPlus[curCamera_] = value;
    views_->setAdjustPlus(curCamera_);
}

void WizardParaWidget::SetSharp(int value)
{
    if (!gpWParaBak)
        return;
    gpWParaBak->sharp[curCamera_] = value;
    views_->setSharp(curCamera_);
}

void WizardParaWidget::SetContrast(int value)
{
    if (!gpWParaBak)
        return;
    gpWParaBak->contrast[curCamera_] = value;
    views_->setContrast(curCamera_);
}

void WizardParaWidget::SetGamma(int value)
{
    if (!gpWParaBak)
        return;
    gpWParaBak->gamma[curCamera_] = value;
    views_->setGamma(curCamera_);
}

void WizardParaWidget::SetDistance(int value)
{
    if (gpWParaBak)
        gpWParaBak->distance[curCamera_] = value;
}

void WizardParaWidget::SetTemperature(int value)
{
    if (gpWParaBak)
        gpWParaBak->tempRange[curCamera_] = value;
}

void WizardParaWidget::SetAutoWDR(int state)
{
    if (!gpWParaBak)
        return;
    gpWParaBak->isAutoWDR = state != 0 ? 1 : 0;
    for (int c = 0; c < numCamera && c < kMaxCamera; ++c)
        views_->setWDR(c);
}

void WizardParaWidget::SlotChangeCamera()
{
    if (numCamera <= 1)
        return;
    curCamera_ = curCamera_ + 1 < numCamera ? curCamera_ + 1 : 0;
    views_->showCamera(curCamera_);
    loadCameraBoxes(false);
    update();
}

void WizardParaWidget::SlotRestoreDefaultSettings()
{
    if (!ask(text(527)))
        return;
    views_->restoreDefaultSettings(curCamera_);
    loadCameraBoxes(true);
}

void WizardParaWidget::SlotAutoExposeTime()
{
    // a one-shot still running on another camera ends there first
    if (autoExposeTimer_->isActive() && autoExposeCamera_ >= 0 && autoExposeCamera_ != curCamera_)
        finishAutoExpose();
    autoExposeCamera_ = curCamera_;
    autoExposeTimer_->start(2000);
    views_->setOnceExposeTime(curCamera_, true);
}

void WizardParaWidget::SlotAutoExposeTimeTimeout()
{
    autoExposeTimer_->stop();
    finishAutoExpose();
}

void WizardParaWidget::finishAutoExpose()
{
    const int camera = autoExposeCamera_ >= 0 ? autoExposeCamera_ : curCamera_;
    autoExposeCamera_ = -1;
    const QJsonObject reply = views_->setOnceExposeTime(camera, false);
    if (!gpWParaBak)
        return;
    WizardPara& bak = *gpWParaBak;
    if (reply.contains("ExposureTime"))
        bak.exposeTime[camera] = int(reply.value("ExposureTime").toDouble() / 1000);
    if (reply.contains("Gain"))
        bak.adjustPlus[camera] = int(reply.value("Gain").toDouble());
    if (camera == curCamera_) {
        // the boxes clamp, store and apply
        editBox(kExposure)->setValue(bak.exposeTime[camera]);
        editBox(kGain)->setValue(bak.adjustPlus[camera]);
    } else {
        // the operator moved on: the camera keeps its own result, clamped as its boxes would
        const ControlDef& e = Control(kExposure);
        const ControlDef& g = Control(kGain);
        bak.exposeTime[camera] = qBound(e.min, int(bak.exposeTime[camera]), e.max);
        bak.adjustPlus[camera] = qBound(g.min, int(bak.adjustPlus[camera]), g.max);
        views_->setExposeTime(camera);
        views_->setAdjustPlus(camera);
    }
    update();
}

void WizardParaWidget::SlotTuneCamera()
{
    hide();
    if (win_ && win_->pages[13]) {
        win_->pages[13]->show();
        win_->pages[13]->raise();
    }
}

void WizardParaWidget::color_mode_actived(int) {}
void WizardParaWidget::on_checkBox_high_warm_clicked(bool) {}

// ---------------------------------------------------------------- commit

void WizardParaWidget::readControls()
{
    WizardPara& bak = *gpWParaBak;
    for (const ControlDef& d : Controls()) {
        if (!WritesBack(d))
            continue;
        int32_t& field = *d.field(bak, curCamera_);
        switch (d.kind) {
        case Kind::EditBox:
            field = editBox(d.id)->value();
            break;
        case Kind::CheckBox:
            field = checkBox(d.id)->value() - (d.mapping == Mapping::MotionShift ? 1 : 0);
            break;
        case Kind::ComboBox:
            field = comboBox(d.id)->currentIndex();
            break;
        default:
            break;
        }
    }
}

void WizardParaWidget::PutAside()
{
    if (!isVisible() || !gpWParaBak)
        return;
    readControls();
    asidePage_ = curPage_;
    asideCamera_ = curCamera_;
    asideSaveAll_ = ticked(kSaveAllAsTest);
    asideGroupName_ = lineEdit(kGroupName)->text();
    asideNewPassword_ = lineEdit(kNewPassword)->text();
    asideConfirmPassword_ = lineEdit(kConfirmPassword)->text();
    asideGroup_ = comboBox(kGroupList)->currentIndex();
    hide();
}

void WizardParaWidget::BringBack()
{
    if (asidePage_ < 0)
        return;
    show();   // every control again from the edit copy
    raise();
    if (asideCamera_ > 0 && asideCamera_ < numCamera) {
        curCamera_ = asideCamera_;
        views_->showCamera(curCamera_);
        loadCameraBoxes(false);
    }
    checkBox(kSaveAllAsTest)->setValue(asideSaveAll_);
    // The fields typed on the Advanced page as they were (the group's name after its
    // choice, which would set it), while the service login stands: a new password
    // is never kept past it.
    const bool serviceLogin = win_ && win_->loginLevel == 2;
    if (serviceLogin) {
        {
            const QSignalBlocker block(comboBox(kGroupList));
            comboBox(kGroupList)->setCurrentIndex(asideGroup_);
        }
        lineEdit(kGroupName)->setText(asideGroupName_);
        lineEdit(kNewPassword)->setText(asideNewPassword_);
        lineEdit(kConfirmPassword)->setText(asideConfirmPassword_);
    }
    asideGroupName_.clear();
    asideNewPassword_.clear();
    asideConfirmPassword_.clear();
    asideGroup_ = -1;
    // the service pages again only while the service login stands
    const bool service = asidePage_ == kPageIO || asidePage_ == kPageAdvanced;
    if (!service || serviceLogin)
        curPage_ = asidePage_;
    asidePage_ = -1;
    DoChangePage();
}

void WizardParaWidget::accept()
{
    commit();
}

namespace {

// The panel's language set to lan (>= 0) while a save runs: the stored
// parameters carry the panel's language.
class SavedLanguage
{
public:
    explicit SavedLanguage(int lan) : shown_(gLan)
    {
        if (lan >= 0)
            gLan = lan;
    }
    ~SavedLanguage() { gLan = shown_; }

private:
    const int shown_;
};

}  // namespace

bool WizardParaWidget::save(WizardPara& record, const QString& notDone, int saveLan)
{
    bool inUse = false;
    bool saved = false;
    {
        const SavedLanguage language(saveLan);
        saved = record.SaveDatatoFile(&inUse);
    }
    if (saved)
        return true;
    // what failed and why, in the box and in the record (one line there)
    QStringList lines;
    if (inUse) {
        const QString file = QSqlDatabase::database("dbIn", false).databaseName();
        const QString name = file.isEmpty() ? QStringLiteral("PARAM.db") : QFileInfo(file).fileName();
        lines << text(kSaveFailedWhyRow) << text(kStoreHeldRow).arg(name);
    } else {
        lines << text(kSaveFailedRow);
    }
    // what was not done for it too (a group backup: no group made)
    if (!notDone.isEmpty())
        lines << notDone;
    qWarning().noquote() << "settings:" << lines.join(' ');
    if (win_)
        win_->InsertRecord(recordText(lines));
    warn(lines.join('\n'));
    return false;
}

QString WizardParaWidget::recordText(const QStringList& lines)
{
    // one line of the record, the box's lines run on: a blank after English
    // ones, a full stop between Chinese or Japanese ones that end without one
    if (gLan == 1)
        return lines.join(' ');
    QString text;
    for (const QString& line : lines) {
        if (!text.isEmpty() && !QStringLiteral("。！？：").contains(text.back()))
            text += QStringLiteral("。");
        text += line;
    }
    return text;
}

bool WizardParaWidget::commit(const QString& notDone, int saveLan)
{
    if (!gpWParaBak || !gpWPara)
        return true;
    WizardPara& bak = *gpWParaBak;
    WizardPara& live = *gpWPara;

    // the service level is never carried past a confirm
    if (win_ && win_->loginLevel == 2)
        win_->loginLevel = live.isPswUsed ? 1 : 0;

    // spot, black area, white area, white count and temperature alarm need every
    // region parameter: a box of them the operator ticked (its switch is off in
    // the live record) ticks "Display all the parameters". One that was on already
    // changes nothing: a Confirm without a change asks nothing, and the System
    // page stays as it was (with the same filter size and area while that
    // switch is off).
    for (ControlId id : {kSpot, kBlackArea, kWhiteArea, kWhiteNumber, kTempAlarm})
        if (ticked(id) && *Control(id).field(live, 0) == 0) {
            checkBox(kShowAllParam)->setChecked(true);
            break;
        }
    readControls();
    if (win_)
        win_->saveAllAsTest = ticked(kSaveAllAsTest);
    if (!AnyAlgorithm(bak)) {
        warn(text(232));
        return true;
    }

    const CommitSnapshot snapshot = Snapshot(live, bak);
    // output levels that are not known are saved from their own page, changed or not
    const bool levelsAwaited = curPage_ == kPageIO && gpControlIO && gpControlIO->WordsWithheld();
    const bool changed = bak != live;
    if (changed || levelsAwaited) {
        // what the question is about, for the log (the record gets it once saved,
        // in the language it is read in from then on)
        const QString changeLog = ChangeLog(live, bak, gLan);
        const QString recordLine = saveLan >= 0 && saveLan != gLan ? ChangeLog(live, bak, saveLan) : changeLog;
        qInfo().noquote() << "settings: the parameters on the pages differ from the live ones:" << changeLog;
        if (!ask(text(234))) {
            bak = live;
            ReapplyDiscarded(snapshot, *views_, numCamera);
        } else {
            DeriveRunTime(bak, win_ ? &win_->pairSelect : nullptr);
            const WizardPara before = live;
            live = bak;
            if (!save(live, notDone, saveLan)) {
                // the store keeps the old set: so does the live record, and the page stays
                // open with the operator's values
                live = before;
                return false;
            }
            if (win_) {
                if (levelsAwaited)
                    win_->LevelsSaved();
                if (changed)
                    win_->InsertRecord(recordLine);
                // a step turned off no longer waits for its regions
                win_->RegionsSaved();
            }
            ReapplyCommitted(snapshot, live, *views_, numCamera, gDNum);
            for (int row : RestartNotes(snapshot))
                warn(text(row));
            RefreshButtonBar(snapshot, *views_);
        }
    }

    hide();
    for (int c = 0; c < numCamera && c < kMaxCamera; ++c)
        views_->repaint(c);
    return true;
}

bool WizardParaWidget::saveLive(const QString& notDone, int saveLan)
{
    return !gpWPara || save(*gpWPara, notDone, saveLan);
}

// ---------------------------------------------------------------- shared by the maintenance actions

QString WizardParaWidget::waitForDisk()
{
    for (;;) {
        const QString root = FindAU();
        if (!root.isEmpty())
            return root;
        if (!ask(text(320)))
            return QString();
    }
}

void WizardParaWidget::restartMachine()
{
    if (win_)
        win_->FLushAll();
    DeviceGate::run("reboot");
}

bool WizardParaWidget::runBusy(const std::function<bool()>& fn)
{
    std::atomic<bool> ok{false};
    CComp_DiaWait wait([&ok, &fn] { ok = fn(); }, nullptr);
    wait.exec();
    return ok && !wait.failed();
}

// ---------------------------------------------------------------- parameter groups

void WizardParaWidget::ParaGroupUpdateList()
{
    ComboBox* list = comboBox(kGroupList);
    const QSignalBlocker block(list);
    list->clear();
    const QStringList names = ListParaGroups(groupDir_.path());
    for (int i = 0; i < names.size(); ++i)
        list->addItem(names[i], i);
}

void WizardParaWidget::SlotParaGroupChange(int)
{
    lineEdit(kGroupName)->setText(comboBox(kGroupList)->currentText());
}

void WizardParaWidget::SlotParaGroupBackup()
{
    const QString name = lineEdit(kGroupName)->text();
    if (gpNumCharPad)
        gpNumCharPad->HideUpdate();
    if (!ValidGroupName(name)) {
        warn(text(282));
        return;
    }
    if (!ask(text(283)))
        return;
    if (!commit(text(kGroupNotMadeRow).arg(name)))
        return;
    const bool exists = ListParaGroups(groupDir_.path()).contains(name);
    if (exists && !ask(text(284)))
        return;

    QString error;
    const QString paramFile = QFileInfo(QSqlDatabase::database("dbIn", false).databaseName()).absoluteFilePath();
    const QString root = groupDir_.path(), program = QDir::currentPath();
    const QStringList folders = TemplateFolders(numCamera, gDNum);
    // behind the busy dialog; the worker reads the store over a connection of its own
    bool inUse = false;
    const bool ok = runBusy([&] { return BackupGroup(paramFile, root, name, program, folders, &error, &inUse); });
    if (!ok) {
        qWarning() << "parameter group backup" << name << "failed:" << error;
        const QStringList lines = inUse ? QStringList{text(kGroupCopyFailedWhyRow),
                                                      text(kStoreInUseRow).arg(QFileInfo(paramFile).fileName()),
                                                      text(kGroupNotMadeRow).arg(name)}
                                        : QStringList{text(619), text(kGroupNotMadeRow).arg(name)};
        if (win_)
            win_->InsertRecord(recordText(lines));
        warn(lines.join('\n'));
        return;
    }
    if (win_)
        win_->InsertRecord(text(kGroupBackedUpRow).arg(name));
    if (!exists)
        ParaGroupUpdateList();
    const int index = ListParaGroups(root).indexOf(name);
    comboBox(kGroupList)->setCurrentIndex(index);
    if (gpWPara) {
        gpWPara->paraGroupIndex = index;
        gpWPara->SaveAddFile();
    }
}

void WizardParaWidget::SlotParaGroupRestore()
{
    ComboBox* list = comboBox(kGroupList);
    const QString name = list->currentText();
    if (!ValidGroupName(name))
        return;
    const QString group = groupDir_.path() + '/' + name;
    // The steps in use that the group leaves without regions hold the clamp from
    // the restart until they are taught or turned off: the question names them as
    // the notice will, and the loss is marked before the swap.
    const QString groupParam = group + "/PARAM.db";
    int groupMode = 0;
    const int groupSteps = TeachingLoss::stepsIn(groupParam, &groupMode);
    const TeachingLoss::Set untaught =
        GroupRestorable(group) ? TeachingLoss::untaughtIn(groupParam, numCamera, groupSteps) : 0;
    QString question = text(285);
    if (untaught)
        question += '\n' + text(TeachingLoss::kGroupQuestionRow).arg(TeachingLoss::places(untaught, gLan, groupMode));
    if (!ask(question))
        return;
    // a group without a readable parameter database would leave the machine without one
    if (!GroupRestorable(group)) {
        warn(text(619));
        return;
    }
    if (gpWPara) {
        gpWPara->paraGroupIndex = list->currentIndex();
        gpWPara->SaveAddFile();
    }
    if (win_)
        win_->InsertRecord(text(286).arg(name));
    // the databases are closed before they are replaced, never copied over while open
    if (win_)
        win_->FLushAll();
    const QString program = QDir::currentPath();
    const QStringList present = TemplateFolders(numCamera, gDNum);
    const auto markLoss = [&] {
        return TeachingLoss::markIfUntaught(TeachingLoss::Cause::Group, groupParam, numCamera, groupSteps, name)
            != TeachingLoss::Marking::Unwritten;
    };
    if (!runBusy([&] { return RestoreGroupFiles(group, program, present, {}, markLoss); })) {
        qWarning() << "parameter group restore" << name << "failed";
        // Not copied (a full disk): the present set stands and the stores open again.
        // Cut short in its swap: the restart finishes it.
        if (!RestorePending(program)) {
            if (win_) {
                win_->ReopenStores();
                win_->InsertRecord(text(619));
            }
            warn(text(619));
            return;
        }
        warn(text(619));
    }
    DeviceGate::run("reboot");
}

void WizardParaWidget::SlotParaGroupDelete()
{
    ComboBox* list = comboBox(kGroupList);
    const QString name = list->currentText();
    if (!ValidGroupName(name) || !ask(text(287)))
        return;
    list->removeItem(list->currentIndex());
    QDir(groupDir_.path() + '/' + name).removeRecursively();
}

// ---------------------------------------------------------------- maintenance

void WizardParaWidget::ChangePwd()
{
    const QString first = lineEdit(kNewPassword)->text(), second = lineEdit(kConfirmPassword)->text();
    if (gpNumPad)
        gpNumPad->HideUpdate();
    if (first.isEmpty() || second.isEmpty()) {
        warn(text(278));
        return;
    }
    if (first != second) {
        warn(text(280));
        return;
    }
    if (gpWParaBak)
        gpWParaBak->SetPassword(first);   // first 32 characters, hashed
    warn(text(279));
    lineEdit(kNewPassword)->clear();
    lineEdit(kConfirmPassword)->clear();
}

void WizardParaWidget::SlotExportData()
{
    if (!ask(text(324)))
        return;
    const QString root = waitForDisk();
    if (root.isEmpty())
        return;
    const QString target = root + '/' + Clock::now().toString("yyyy-MM-dd_hh.mm.ss");
    const QString program = QDir::currentPath();
    // The copy takes the stores with the writes queued so far, waited for at most
    // StoreWriter::kFlushMs; a store held longer is copied as it stands (its queued
    // writes reach the live file later), and the box says which writes the copy lacks.
    QMap<QString, int> waiting;   // file name: writes not in the copy
    if (!StoreWriter::shared().flush(StoreWriter::kFlushMs))
        for (const QFileInfo& file : QDir(program).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
            const int n = StoreWriter::shared().pending(StoreWriter::storeOf(file.absoluteFilePath()));
            if (n > 0) {
                qWarning().noquote() << "export:" << n << "writes of" << file.fileName() << "still queued";
                waiting.insert(file.fileName(), n);
            }
        }
    // the raw pictures go only once the whole program folder is on the disk, each
    // file as it stood when copied (the stores as SQLite snapshots), in a new
    // folder of its own (never through a link on the disk)
    QString why;
    bool link = false;
    ProgramExportCount count;
    const bool ok = runBusy([&] {
        return UsbDiskGuard::freshFolder(root, target, &why, &link)
               && ExportProgramFolder(program, target, root, &why, &count);
    });
    if (!why.isEmpty())
        qWarning().noquote() << "export:" << why;
    // what the copy lacks: the stores left out, then the writes still queued for the others
    QStringList notes;
    for (const QString& store : count.inUse)
        notes << text(kStoreInUseRow).arg(store);
    for (auto w = waiting.cbegin(); w != waiting.cend(); ++w)
        if (!count.inUse.contains(w.key()))
            notes << text(kExportWaitingRow).arg(w.key());
    if (ok)
        for (const QString& f : TemplateFolders(numCamera, gDNum)) {
            QDir pictures("./originalimage/" + f);
            for (const QString& entry : pictures.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
                const QFileInfo info(pictures.filePath(entry));
                if (info.isDir())
                    QDir(info.filePath()).removeRecursively();
                else
                    QFile::remove(info.filePath());
            }
        }
    DeviceGate::runProgram("sync", {});
    DeviceGate::runProgram("umount", {"/mnt"});
    if (ok)
        warn(notes.isEmpty() ? text(147) : (QStringList{text(kExportPartRow)} + notes).join('\n'));
    else
        warn(link ? text(617) + '\n' + text(646) : text(617));
}

void WizardParaWidget::SlotShutDown()
{
    if (!ask(text(291)))
        return;
    if (!commit() || !saveLive())
        return;
    if (win_)
        win_->InsertRecord(text(292));
    StopWTD();
    if (win_)
        win_->FLushAll();
    DeviceGate::run(ask(text(293)) ? "reboot" : "init 0");
}

void WizardParaWidget::SlotExit()
{
    if (!ask(text(294)))
        return;
    if (!commit() || !saveLive())
        return;
    if (win_)
        win_->InsertRecord(text(295));
    warn(text(296));
    // as before a restart: the queued store writes, waited for with a bound (the
    // rest logged, and kept for the next start by Exit)
    if (win_)
        win_->FLushAll();
    Exit(0);
}

void WizardParaWidget::SlotChangeLan(int index)
{
    if (index == gLan || index < 0 || index >= comboBox(kLanguage)->count())
        return;
    // The page stays in its language until the restart: the questions and boxes of
    // the switch come in it too; only the stored parameters carry the new one.
    if (!ask(text(318)) || !commit(QString(), index) || !saveLive(QString(), index)) {
        const QSignalBlocker block(comboBox(kLanguage));
        comboBox(kLanguage)->setCurrentIndex(gLan);
        return;
    }
    // the switch is recorded still in the language it leaves, its login level too
    if (win_)
        win_->InsertRecord(text(319));
    gLan = index;
    RtSay::setLanguage(gLan);
    StopWTD();
    restartMachine();
}

void WizardParaWidget::SlotModifyTime()
{
    // a box of the page, so that it opens in the window the operator works in
    ModifyTimeWidget modifyTime(this);
    modifyTime.editor()->ShowDateTime();
    if (modifyTime.exec() != 1)
        return;
    if (!ask(text(402)))
        return;
    modifyTime.editor()->setSysDateTime();
    if (!commit() || !saveLive())
        return;
    if (win_)
        win_->InsertRecord(text(401));
    StopWTD();
    restartMachine();
}

void WizardParaWidget::SlotCalibration()
{
    DeviceGate::run("./tsc");
    restartMachine();
}

void WizardParaWidget::SlotRestoreFactorySet()
{
    if (!ask(text(551) + "?"))
        return;
    const QString package = "paraGroup/default/20clearsh.tar.gz";
    if (!QFileInfo(package).isFile() || !StoreCheck::copyFile(package, "newupdate.tar.gz")) {
        warn(text(620));
        return;
    }
    DeviceGate::runProgram("sync", {});
    restartMachine();
}

void WizardParaWidget::SlotUpdateApp()
{
    const QString root = waitForDisk();
    if (root.isEmpty())
        return;
    QFileDialog dialog(this, tr("选择投影数据文件目录"), "../../ProjectData/");
    dialog.setDirectory(root);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setViewMode(QFileDialog::List);
    dialog.setNameFilter("*.[r,t]ar*");
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    dialog.resize(gShowW - 50, gShowH - 100);
    dialog.setFont(KitFont("wqy-microhei", gShowW <= 800 ? 20 : 30));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    installUpdate(root, dialog.selectedFiles().first());
}

void WizardParaWidget::installUpdate(const QString& diskRoot, const QString& path)
{
    if (path.size() <= 2 || !ask(text(323)))
        return;
    StopWTD();
    // read without a link, checked as a download is, then stored under its update name
    UsbUpdateResult stored;
    runBusy([&] {
        stored = StoreUsbUpdate(diskRoot, path, QDir::currentPath());
        return stored.stored;
    });
    if (!stored.stored) {
        qWarning().noquote() << "program update: not stored:" << stored.why;
        warn(text(stored.textRow >= 0 ? stored.textRow : 638));
        return;
    }
    if (win_)
        win_->FLushAll();
    // the login set-up of the package is installed only on the panel, from its own program folder
    const QString program = "/root/bin-VEV";
    if (QDir::currentPath() == program && QFileInfo::exists(program + "/user@example.com")
        && QFileInfo::exists(program + "/passwd")) {
        DeviceGate::runProgram("cp", {"-f", program + "/user@example.com", "/etc/systemd/system/getty.target.wants/"});
        DeviceGate::runProgram("cp", {"-f", program + "/passwd", "/etc/passwd"});
    }
    DeviceGate::runProgram("sync", {});
    DeviceGate::run("reboot");
}

// ---------------------------------------------------------------- operation-record page

void WizardParaWidget::SlotToRecord()
{
    if (curPage_ == kPageRecord)
        return;
    recordDates_->clear();
    recordDates_->addItem(Clock::now().toString("yyyy-MM-dd"));
    QDir dir = win_ ? win_->recordDir : QDir("./RECORD");
    const QStringList files = dir.entryList({"*.db"}, QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (int i = files.size() - 1; i >= 0; --i) {
        QString name = files[i];
        name.chop(3);
        recordDates_->addItem(name);
    }
    recordDates_->setCurrentRow(0);
    UpdateRecord(recordDates_->item(0));
    curPage_ = kPageRecord;
    DoChangePage();
}

void WizardParaWidget::UpdateRecord(QListWidgetItem*)
{
    recordTable_->setModel(nullptr);
    delete recordModel_;
    recordModel_ = nullptr;
    QSqlDatabase db;
    if (recordDates_->currentRow() <= 0) {
        db = QSqlDatabase::database("dbRecord", false);
        // The lines queued for the store writer first, waited for at most
        // StoreWriter::kFlushMs (a held record cannot hang the page: lines still
        // queued then show the next time the page is read). Opened again, so the
        // page reads the live file also after the day's archive replaced it.
        if (db.isValid()) {
            StoreWriter::shared().flush(StoreWriter::storeOf(db.databaseName()), StoreWriter::kFlushMs);
            db.close();
            db.open();
        }
    } else {
        const QDir dir = win_ ? win_->recordDir : QDir("./RECORD");
        dbList_.close();
        dbList_.setDatabaseName(dir.absolutePath() + "/" + recordDates_->currentItem()->text() + ".db");
        // an archive that does not open (or holds no record) shows no model
        if (!dbList_.open() || !dbList_.tables().contains("RECORD")) {
            dbList_.close();
            return;
        }
        db = dbList_;
    }
    recordModel_ = new RecordTableModel(nullptr, db);
    recordModel_->select();
    recordModel_->setHeaderData(0, Qt::Horizontal, text(288));
    recordModel_->setHeaderData(1, Qt::Horizontal, text(289));
    recordModel_->setHeaderData(2, Qt::Horizontal, text(290));
    recordTable_->setModel(recordModel_);
    recordTable_->verticalHeader()->hide();
    // The user column as wide as the widest login level a line may name (lines
    // keep the language they were written in) and its heading; the remarks take
    // what it leaves of the table's width.
    constexpr int kCellMargins = 20;
    const QFontMetrics type(recordTable_->font());
    int user = std::max(125, type.horizontalAdvance(text(289)) + kCellMargins);
    for (int level : {0, 1, 2})
        for (int lan = 0; lan < kLanCols; ++lan)
            user = std::max(user, type.horizontalAdvance(OperationRecord::levelText(level, lan)) + kCellMargins);
    recordTable_->setColumnWidth(0, 120);
    recordTable_->setColumnWidth(1, user);
    recordTable_->setColumnWidth(2, 1330 - (user - 125));
}

void WizardParaWidget::SlotClearRecord()
{
    if (!win_ || !win_->CheckRoot())
        return;
    if (!ask(text(297)) || !win_->CheckRoot())
        return;
    win_->ClearRecord();
    win_->InsertRecord(text(298));
}

// ---------------------------------------------------------------- small hooks of the pages

void WizardParaWidget::SlotChangeSysFun(int type)
{
    QWidget* mould = controls_[kMouldChoice];
    mould->hide();
    if ((type == 1 || type == 2) && curPage_ == kPageIO)
        mould->show();
}

void WizardParaWidget::ResetEBoxTrigDelayPos(int n)
{
    controls_[kReMold]->move(30, 155 + 60 * n);
    controls_[kFilterSize]->move(30, 275 + 60 * n);
    controls_[kArea]->move(30, 335 + 60 * n);
}

void WizardParaWidget::ResetReCheck1Text(const QString& label) { editBox(kReMold)->setText(label); }

void WizardParaWidget::SlotToHardware()
{
    if (win_ && win_->pages[17]) {
        win_->pages[17]->show();
        win_->pages[17]->raise();
    }
}

void WizardParaWidget::SlotShowIOWidget()
{
    ioWidget_->show();
    ioWidget_->raise();
}

void WizardParaWidget::SlotShowCustomIONameWidget()
{
    hide();
    if (win_ && win_->pages[15]) {
        win_->pages[15]->show();
        win_->pages[15]->raise();
    }
}

QString WizardParaWidget::groupName(int index) const
{
    // the IO panel asks on every repaint: the list holds the names read when the groups changed
    const ComboBox* list = comboBox(kGroupList);
    return index >= 0 && index < list->count() ? list->itemText(index) : QString();
}
