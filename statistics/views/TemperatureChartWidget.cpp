#include "statistics/views/TemperatureChartWidget.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Clock.h"
#include "app/Globals.h"
#include "statistics/TemperatureChartData.h"
#include "statistics/views/Chart.h"
#include "statistics/views/ChartGeometry.h"
#include "statistics/views/ChartView.h"
#include "ui/controls/ComboBox.h"
#include "ui/style/KitFont.h"

TemperatureChartWidget* TemperatureChartWidget::instance = nullptr;

namespace {
constexpr int kLanExit = 348;      // "Exit"
constexpr int kLanCamera = 586;    // "Camera %1"
constexpr int kLanWaveform = 579;  // "Temperature waveform"
constexpr int kLanDetect = 591;    // "No.%1 detect"
constexpr int kLanRegion = 592;    // "No.%1 ROI"
constexpr int kLanHalfHour = 593;  // "30min"
constexpr int kLanHours = 594;     // "%1 hour"
constexpr int kLanDays = 595;      // "%1 day"
constexpr int kLanNoThermal = 861; // "No thermal camera gives temperature data"
constexpr int kRegions = 10;

TemperatureChartData* store()
{
    if (!TemperatureChartData::instance)
        TemperatureChartData::instance = new TemperatureChartData();
    return TemperatureChartData::instance;
}
}

TemperatureChartWidget::TemperatureChartWidget(QWidget* parent) : QWidget(parent)
{
    // First of all: a choice made while the page is built must find this page,
    // not create a second one.
    instance = this;
    // over the whole screen in the look of the other pages, nothing of the main
    // screen (the IO strip) showing through
    if (gShowW > 0 && gShowH > 0)
        setGeometry(0, 0, gShowW, gShowH);
    setObjectName("temperaturePage");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#temperaturePage{background-color:rgb(80,80,80);}"
                  "QListWidget{color:white;background-color:#616161;alternate-background-color:#757575;"
                  "border:1px solid #BDBDBD;}"
                  "QListWidget::item:selected{background-color:#00BCD4;}");

    const QFont font = KitFont("wqy-microhei", 30);
    auto combo = [&](const QStringList& items) {
        auto* box = new ComboBox(this);
        box->setFixedSize(200, 50);
        box->setFont(font);
        box->addItems(items);
        box->setItemHeight(50);
        if (box->listView())
            box->listView()->setFont(font);
        return box;
    };
    const int cameras = std::clamp(numCamera, 0, int(kMaxCamera));
    const int steps = std::clamp(gDNum, 0, int(kMaxStep));
    QStringList cameraItems, detectItems, regionItems;
    for (int i = 1; i <= cameras; ++i)
        cameraItems << gaLanStr[kLanCamera][gLan].arg(i);
    for (int i = 1; i <= steps; ++i)
        detectItems << gaLanStr[kLanDetect][gLan].arg(i);
    for (int i = 1; i <= kRegions; ++i)
        regionItems << gaLanStr[kLanRegion][gLan].arg(i);
    QStringList spanItems{gaLanStr[kLanHalfHour][gLan]};
    for (int h : {1, 2, 4, 8})
        spanItems << gaLanStr[kLanHours][gLan].arg(h);
    spanItems << gaLanStr[kLanDays][gLan].arg(1);
    cameraBox = combo(cameraItems);
    detectBox = combo(detectItems);
    regionBox = combo(regionItems);
    spanBox = combo(spanItems);

    exitButton = new QPushButton(gaLanStr[kLanExit][gLan], this);
    exitButton->setFont(font);
    exitButton->setFixedSize(200, 50);
    connect(exitButton, &QPushButton::clicked, this, &QWidget::hide);

    chartStack = new QStackedWidget(this);
    chartStack->setFixedSize(1650, 1000);
    for (int i = 0; i < cameras; ++i) {
        auto* chart = new Chart(i);
        chart->setTitle(gaLanStr[kLanWaveform][gLan] + "  " + gaLanStr[kLanCamera][gLan].arg(i + 1));
        chart->setTitleFont(KitFont("wqy-microhei", 26));
        chart->legend()->hide();
        chart->setAnimationOptions(QtCharts::QChart::AllAnimations);
        auto* view = new ChartView(chart, chartStack);
        view->setRenderHint(QPainter::Antialiasing);
        chartStack->addWidget(view);
        charts.append(chart);
        views.append(view);
    }

    noDataNotice = new QLabel(gaLanStr[kLanNoThermal][gLan], chartStack);
    noDataNotice->setObjectName("noDataNotice");
    noDataNotice->setFont(font);
    noDataNotice->setAlignment(Qt::AlignCenter);
    noDataNotice->setStyleSheet("#noDataNotice{color:white;background-color:rgba(80,80,80,230);border-radius:8px;}");
    // in the middle of the plot, clear of the title and the axes' labels
    noDataNotice->setGeometry(QRect(QPoint(0, 0), QSize(1300, 90)).translated((1650 - 1300) / 2, (1000 - 90) / 2));
    noDataNotice->hide();

    dayList = new QListWidget(this);
    dayList->setFont(font);
    dayList->setFixedWidth(250);
    dayList->setAlternatingRowColors(true);
    connect(dayList, &QListWidget::itemClicked, this, &TemperatureChartWidget::dayClicked);

    auto* choices = new QHBoxLayout;
    choices->addWidget(cameraBox);
    choices->addWidget(detectBox);
    choices->addWidget(regionBox);
    choices->addWidget(spanBox);
    choices->addWidget(exitButton);
    auto* body = new QHBoxLayout;
    body->addWidget(dayList);
    body->addWidget(chartStack);
    auto* page = new QVBoxLayout(this);
    // The list and the chart stack fill the panel's width: keep the margins narrow.
    page->setContentsMargins(5, 5, 5, 5);
    page->addLayout(choices);
    page->addLayout(body);

    connect(cameraBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        chosenCamera = index;
        changeChart(index);
        showCurrentChannel();
    });
    connect(detectBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        chosenDetect = index;
        showCurrentChannel();
    });
    connect(regionBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        chosenRegion = index;
        showCurrentChannel();
    });
    connect(spanBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        timeSpan = ChartGeometry::spanSeconds(index);
        // On an archived day the new span waits for the next live channel.
        if (liveDayCurrent())
            showCurrentChannel();
    });
}

TemperatureChartWidget::~TemperatureChartWidget()
{
    if (instance == this)
        instance = nullptr;
}

Chart* TemperatureChartWidget::chartOf(int camera) const
{
    return camera >= 0 && camera < charts.size() ? charts.at(camera) : nullptr;
}

Chart* TemperatureChartWidget::shownChart() const { return chartOf(chosenCamera); }

QString TemperatureChartWidget::currentKey() const { return funcNumberToQString(chosenDetect, chosenRegion); }

void TemperatureChartWidget::changeChart(int camera)
{
    if (camera >= 0 && camera < views.size())
        chartStack->setCurrentIndex(camera);
}

bool TemperatureChartWidget::liveDayCurrent() const { return dayList->currentRow() == 0; }

QDate TemperatureChartWidget::shownDay() const
{
    const QListWidgetItem* item = dayList->currentItem();
    const QDate day = item ? QDate::fromString(item->text().left(10), "yyyy-MM-dd") : QDate();
    return day.isValid() ? day : Clock::now().date();
}

void TemperatureChartWidget::showCurrentChannel()
{
    if (Chart* chart = shownChart())
        chart->changeSeries(currentKey());
    updateNotice();
}

void TemperatureChartWidget::updateNotice()
{
    const bool none = !store()->hasData();
    noDataNotice->setVisible(none);
    if (none)
        noDataNotice->raise();
}

void TemperatureChartWidget::updateList()
{
    dayList->clear();
    TemperatureChartData* data = store();
    // the first live point takes the notice away
    connect(data, &TemperatureChartData::pointAdded, this, &TemperatureChartWidget::updateNotice,
            Qt::UniqueConnection);
    dayList->addItem(data->todayDate);
    const QStringList archived =
        data->dataDir.entryList({"*.db"}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (auto it = archived.crbegin(); it != archived.crend(); ++it)
        dayList->addItem(it->left(it->size() - 3));
    dayList->setCurrentRow(0);
    data->UpdateRecord(dayList->item(0));
}

void TemperatureChartWidget::dayClicked(QListWidgetItem* item)
{
    store()->UpdateRecord(item);
    showCurrentChannel();
}

void TemperatureChartWidget::showEvent(QShowEvent* event)
{
    updateList();
    chosenCamera = cameraBox->currentIndex();
    chosenDetect = detectBox->currentIndex();
    chosenRegion = regionBox->currentIndex();
    changeChart(chosenCamera);
    showCurrentChannel();
    QWidget::showEvent(event);
}

void TemperatureChartWidget::paintEvent(QPaintEvent*)
{
    if (!gpPixmapBG)
        return;
    QPainter p(this);
    p.drawPixmap(rect(), *gpPixmapBG);
}
