#pragma once
// The production statistics page: a tab per camera (and all cameras) with a tab
// per detection step, the list of days (the live production day, then the
// archived days, newest first), Return and Export. A top-level window of
// 1920 x 1080 centred on the screen, created once on first use, never destroyed.

#include <QSqlDatabase>
#include <QVector>
#include <QWidget>

class CamereaTabWidget;
class ColorButton;
class QListWidget;
class QListWidgetItem;
class QTabWidget;

class StatisticsWidget : public QWidget
{
    Q_OBJECT
public:
    static StatisticsWidget* instance;
    static constexpr const char* kArchiveConnection = "dbListRes";

    explicit StatisticsWidget(QWidget* parent = nullptr);
    ~StatisticsWidget() override;

    // Rebuilds the day list and shows the live day.
    void updateList();
    // After a counted result: while the live day is shown, takes the live counts
    // and refreshes the detection tab on screen.
    void checkUpdate();
    // The page goes from screen for a while (the alarm view takes the screen) and
    // comes back on the day it showed, where that day is still listed.
    void putAside();
    void bringBack();

    QTabWidget* cameraTabs = nullptr;
    QVector<CamereaTabWidget*> tabs;  // 0 all cameras, i camera i - 1
    QListWidget* dayList = nullptr;
    ColorButton* returnButton = nullptr;
    ColorButton* exportButton = nullptr;

public slots:
    void SlotConfirm();
    // Shows the day of the entry: row 0 the live counts, else its archive file.
    void UpdateRecord(QListWidgetItem* item);
    void SlotExportData();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshCurrentTab();
    bool exportToDisk(const QString& root);

    QSqlDatabase archive_;  // "dbListRes": the archived day on show
    QString asideDay_;      // the day shown when the page was put aside
};
