#pragma once
// The main screen's button bar (page 11 of the main window): a column of command
// buttons on the right edge under a 110-pixel logo strip. It folds away two
// minutes after the last press on a camera view and by a press on the logo
// strip; a press on a camera view brings it back unfolded.

#include <QWidget>

#include "inspection/window/screen/ScreenLayout.h"

class ColorButton;
class QLabel;
class QPixmap;
class QTimer;
class RoVaRudazo;

class IndexButton : public QWidget
{
    Q_OBJECT
public:
    explicit IndexButton(RoVaRudazo* parent);
    ~IndexButton() override;

    // 0: hide the bar (its buttons set visible); 1: the bar and its buttons follow
    // `expanded`; any other mode: the buttons visible, the bar left as it is. The
    // snapshot, temperature and statistics buttons follow their settings.
    void ShowHide(int mode);
    // ShowHide(0).
    void Reset();
    // Unfolds the bar when it is folded (a press on a camera view).
    void checkShowHide();

    // The button of a row of the bar (null for the statistics button when it was not built).
    ColorButton* button(int which) const { return buttons_[which]; }

    int logoHeight = BarLayout::kLogoHeight;
    QLabel* logoLabel = nullptr;
    QPixmap* logo = nullptr;                // null when no logo file was found
    bool hasLogo = false;
    bool expanded = false;                  // the bar shows its buttons
    QTimer* hideTimer = nullptr;            // folds the bar away; restarted by presses on a camera view
    ColorButton* returnButton = nullptr;    // "Multi-screen"
    ColorButton* startStopButton = nullptr; // caption set by the inspection cycle
    ColorButton* systemParaButton = nullptr;
    ColorButton* reTrainButton = nullptr;
    ColorButton* adjustAreaButton = nullptr;
    ColorButton* statisticsButton = nullptr;   // only with production statistics on at start
    ColorButton* helpButton = nullptr;
    ColorButton* moldSnapButton = nullptr;
    ColorButton* proSnapButton = nullptr;
    ColorButton* temperatureButton = nullptr;

public slots:
    // Folds the bar away (auto-collapse, and when the settings open).
    void SlotShowHideTimeout();
    // "Temperature waveform": shows the temperature page, created on first use
    // as a child of the main window.
    void SlotShowTemperatureChart();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ColorButton* buttons_[BarLayout::kButtons] = {};
};
