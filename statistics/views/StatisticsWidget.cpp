#include "statistics/views/StatisticsWidget.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QListWidget>
#include <QSqlQuery>
#include <QTabWidget>
#include <algorithm>

#include "app/Clock.h"
#include "app/device/DeviceGate.h"
#include "app/Globals.h"
#include "app/device/SysUtils.h"
#include "statistics/ResStatisticsParam.h"
#include "statistics/views/CamereaTabWidget.h"
#include "statistics/views/StatisticsCaptions.h"
#include "statistics/views/StatisticsExport.h"
#include "ui/boxes/ChooseBox.h"
#include "ui/controls/ColorButton.h"
#include "ui/style/KitFont.h"
#include "ui/boxes/WarnBox.h"

StatisticsWidget* StatisticsWidget::instance = nullptr;

namespace {
constexpr int kLanReturn = 58;          // "Return"
constexpr int kLanExportDone = 147;     // "Successfully export the data"
constexpr int kLanNoDisk = 320;         // "There is not U disk, whether to insert one then try again?"
constexpr int kLanExportAsk = 324;      // "Whether to export data?"
constexpr int kLanExport = 326;         // "Export DT"
constexpr int kLanExportFailed = 617;   // "Failed to export the data"

int ask(int row)
{
    if (!gpChooseBox)
        return 0;
    gpChooseBox->setText(gaLanStr[row][gLan]);
    return gpChooseBox->exec();
}

void tell(int row)
{
    if (!gpWarnBox)
        return;
    gpWarnBox->setText(gaLanStr[row][gLan]);
    gpWarnBox->exec();
}
}

StatisticsWidget::StatisticsWidget(QWidget* parent) : QWidget(parent)
{
    setGeometry(gShowW / 2 - 960, gShowH / 2 - 540, 1920, 1080);
    // the look of the other pages: grey page, white type, tabs in the dialog kit's style
    setObjectName("statisticsPage");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        "#statisticsPage{background-color:rgb(80,80,80);}"
        "QTabWidget::pane{border:1px solid #BDBDBD;background-color:#616161;}"
        "QTabBar::tab{color:white;background-color:rgb(110,110,110);border:1px solid #BDBDBD;}"
        "QTabBar::tab:selected{background-color:#616161;border-bottom:1px solid #616161;}"
        "QLabel{color:white;}"
        "QListWidget{color:white;background-color:#616161;border:1px solid #BDBDBD;}"
        "QListWidget::item{min-height:50px;}"
        "QListWidget::item:selected{background-color:#00BCD4;}");

    cameraTabs = new QTabWidget(this);
    cameraTabs->setFixedSize(1738, 980);
    cameraTabs->setStyleSheet("QTabBar::tab{width: 200px; height: 50px; font-size: 25px;}");
    const int cameras = std::clamp(numCamera, 0, int(kMaxCamera));
    for (int i = 0; i <= cameras; ++i) {
        auto* tab = new CamereaTabWidget(i == 0 ? ResStatisticsParam::kSum : i - 1, this);
        tab->setFixedSize(1738, 980);
        tab->setStyleSheet("QTabBar::tab{width: 250px; height: 50px; font-size: 25px;}");
        tabs.append(tab);
        cameraTabs->addTab(tab, StatisticsCaptions::cameraTab(i));
    }

    dayList = new QListWidget(this);
    dayList->setFixedHeight(980);
    dayList->setFont(KitFont("wqy-microhei", 22));
    connect(dayList, &QListWidget::itemClicked, this, &StatisticsWidget::UpdateRecord);

    returnButton = new ColorButton(gaLanStr[kLanReturn][gLan], this, 3);
    returnButton->setFixedSize(300, 50);
    connect(returnButton, &QPushButton::clicked, this, &StatisticsWidget::SlotConfirm);
    exportButton = new ColorButton(gaLanStr[kLanExport][gLan], this, 3);
    exportButton->setFixedSize(300, 50);
    connect(exportButton, &QPushButton::clicked, this, &StatisticsWidget::SlotExportData);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->addWidget(dayList, 0, 0, 15, 1, Qt::AlignTop);
    grid->addWidget(cameraTabs, 0, 1, 15, 10, Qt::AlignTop);
    grid->addWidget(exportButton, 15, 0, 1, 11, Qt::AlignRight);
    grid->addWidget(returnButton, 15, 1, 1, 11, Qt::AlignCenter);

    archive_ = QSqlDatabase::contains(kArchiveConnection) ? QSqlDatabase::database(kArchiveConnection, false)
                                                          : QSqlDatabase::addDatabase("QSQLITE", kArchiveConnection);
    // Archives are only read: a missing file must not be created by opening it.
    archive_.setConnectOptions("QSQLITE_OPEN_READONLY");
}

StatisticsWidget::~StatisticsWidget()
{
    if (instance == this)
        instance = nullptr;
    archive_.close();
    archive_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(kArchiveConnection);
}

void StatisticsWidget::updateList()
{
    if (dayList->count() > 0)
        dayList->clear();
    const QString live = gpResStatisticsParam ? gpResStatisticsParam->resDate
                                              : Clock::now().date().toString("yyyy-MM-dd");
    dayList->addItem(live);
    const QStringList archived = QDir(ResStatisticsParam::kArchiveDir)
                                     .entryList({"*.db"}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (auto it = archived.crbegin(); it != archived.crend(); ++it)
        dayList->addItem(it->left(it->size() - 3));
    dayList->setCurrentRow(0);
    UpdateRecord(dayList->item(0));
}

void StatisticsWidget::UpdateRecord(QListWidgetItem* item)
{
    if (!item || !gpResStatisticsParam)
        return;
    if (dayList->currentRow() == 0) {
        gpResStatisticsParam->setFindCount();
    } else {
        archive_.close();
        const QString path = QDir(ResStatisticsParam::kArchiveDir).absolutePath() + "/" + item->text() + ".db";
        archive_.setDatabaseName(path);
        // A file that is no statistics database counts as one that does not open.
        if (!QFileInfo(path).isFile() || !archive_.open() || !archive_.tables().contains("resstatistics")) {
            qWarning() << "statistics archive" << path << "does not open";
            archive_.close();
            return;
        }
        gpResStatisticsParam->setFindCount(QSqlQuery(archive_));
    }
    refreshCurrentTab();
}

void StatisticsWidget::refreshCurrentTab()
{
    const int current = cameraTabs->currentIndex();
    if (current >= 0 && current < tabs.size())
        tabs.at(current)->updateData();
}

void StatisticsWidget::checkUpdate()
{
    // Row 0 is the live day; before the list was first built (the page not shown
    // yet) nothing else can have been chosen either.
    if (dayList->currentRow() > 0 || !gpResStatisticsParam)
        return;
    gpResStatisticsParam->setFindCount();
    refreshCurrentTab();
}

void StatisticsWidget::SlotConfirm() { hide(); }

void StatisticsWidget::putAside()
{
    asideDay_ = dayList->currentItem() ? dayList->currentItem()->text() : QString();
    hide();
}

void StatisticsWidget::bringBack()
{
    show();   // the list is read anew, on the live day
    raise();
    const QList<QListWidgetItem*> found = dayList->findItems(asideDay_, Qt::MatchExactly);
    if (!found.isEmpty() && dayList->row(found.first()) != dayList->currentRow()) {
        dayList->setCurrentItem(found.first());
        UpdateRecord(found.first());
    }
    asideDay_.clear();
}

void StatisticsWidget::showEvent(QShowEvent* event)
{
    updateList();
    QWidget::showEvent(event);
}

void StatisticsWidget::SlotExportData()
{
    // the page makes way for the boxes and comes back on the day it showed
    putAside();
    if (ask(kLanExportAsk) != 1) {
        bringBack();
        return;
    }
    QString root = FindAU();
    while (root.isEmpty()) {
        if (ask(kLanNoDisk) != 1)
            return;
        root = FindAU();
    }
    const bool done = exportToDisk(root);
    tell(done ? kLanExportDone : kLanExportFailed);
    bringBack();
}

bool StatisticsWidget::exportToDisk(const QString& root)
{
    const QString name = StatisticsExport::stamp(Clock::now());
    bool done = false;
    if (gpResStatisticsParam) {
        const QString day = dayList->currentItem() ? dayList->currentItem()->text() : gpResStatisticsParam->resDate;
        const QByteArray data =
            StatisticsExport::table(*gpResStatisticsParam, day, tabs.size() - 1,
                                    tabs.isEmpty() ? 0 : tabs.first()->detections.size() - 1,
                                    StatisticsCaptions::machineType());
        done = StatisticsExport::writeToDisk(data, root, QDir(root).absoluteFilePath(name + ".xls"));
    }
    DeviceGate::run("sync");
    DeviceGate::runProgram("umount", {root});
    return done;
}
