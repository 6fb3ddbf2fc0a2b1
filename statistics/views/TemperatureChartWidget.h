#pragma once
// The temperature page: one chart per camera in use, the choice of camera,
// detection step, region and time span, the list of days (the current day,
// then the archived days, newest first) and Exit. Created once on first use,
// never destroyed.

#include <QDate>
#include <QList>
#include <QWidget>

class Chart;
class ChartView;
class ComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;

class TemperatureChartWidget : public QWidget
{
    Q_OBJECT
public:
    static TemperatureChartWidget* instance;

    explicit TemperatureChartWidget(QWidget* parent = nullptr);
    ~TemperatureChartWidget() override;

    // The chart of camera, or null when the page has none for it.
    Chart* chartOf(int camera) const;
    // Rebuilds the day list and makes the store show the current day.
    void updateList();
    // Shows the chart of camera.
    void changeChart(int camera);
    // Key of the chosen step and region, "D<step>_T<region>".
    QString currentKey() const;
    // Date of the day on show (an archive named "<date>_<n>" counts as that date).
    QDate shownDay() const;
    Chart* shownChart() const;

    QList<Chart*> charts;  // index = camera, one per camera in use at creation
    QList<ChartView*> views;
    QStackedWidget* chartStack = nullptr;
    ComboBox* cameraBox = nullptr;
    ComboBox* detectBox = nullptr;
    ComboBox* regionBox = nullptr;
    ComboBox* spanBox = nullptr;
    QPushButton* exitButton = nullptr;
    QListWidget* dayList = nullptr;
    // Over the chart while the day shown holds no temperature: no thermal camera gave any.
    QLabel* noDataNotice = nullptr;

    int chosenCamera = 0;
    int chosenDetect = 0;
    int chosenRegion = 0;
    qint64 timeSpan = 1800;  // seconds shown on the live day

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void dayClicked(QListWidgetItem* item);

private:
    bool liveDayCurrent() const;
    void showCurrentChannel();
    // Shows the notice while the day shown holds no temperature of any camera.
    void updateNotice();
};
