#pragma once
// The production statistics page. Created once on first use, never destroyed.
// For now it keeps the store's view set on the live day; the tabs, histograms,
// day list and export follow.

#include <QWidget>

class QListWidgetItem;

class StatisticsWidget : public QWidget
{
    Q_OBJECT
public:
    static StatisticsWidget* instance;

    explicit StatisticsWidget(QWidget* parent = nullptr);

    // Rebuilds the day list and shows the live day.
    void updateList();
    // After a counted result: refreshes the view set while the live day is shown.
    void checkUpdate();

public slots:
    void SlotConfirm();
    void UpdateRecord(QListWidgetItem* item);
    void SlotExportData();

private:
    bool liveDayShown = true;
};
