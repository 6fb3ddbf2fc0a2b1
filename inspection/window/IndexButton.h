#pragma once
// The main screen's button bar (page 11 of the main window; its buttons come later).

#include <QWidget>

class ColorButton;
class QTimer;

class IndexButton : public QWidget
{
    Q_OBJECT
public:
    explicit IndexButton(QWidget* parent);

    bool expanded = false;                  // the bar shows its buttons
    QTimer* hideTimer = nullptr;            // folds the bar away; restarted by presses on a camera view
    ColorButton* startStopButton = nullptr;

    // Applies the bar's visibility rules (mode 0: after a settings change).
    void ShowHide(int mode);

public slots:
    void checkShowHide();
    void SlotShowHideTimeout();
    // "Temperature waveform": shows the temperature page, created on first use
    // as a child of the main window.
    void SlotShowTemperatureChart();
};
