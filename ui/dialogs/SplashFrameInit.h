#pragma once
// Start-up splash: a frameless, see-through window holding a 300 x 30 progress
// bar. The progress only grows (0 to 100); each step shows the splash, lets
// pending events run and pauses 100 ms so the step can be seen.

#include <QSplashScreen>
#include <QString>

class QProgressBar;

class SplashFrameInit : public QSplashScreen
{
    Q_OBJECT
public:
    // Shown at once.
    SplashFrameInit();

    void flush();
    // progress := the larger of progress and p (p held in 0..100).
    void flushstep(int p);
    // progress := progress + d, held in 0..100.
    void flushstep_plus(int d);

    int progress() const { return progress_; }
    QProgressBar* bar() const { return bar_; }

    // Progress bar, label and button look shared with the progress dialog.
    static QString barSheet();

private:
    void showProgress(qint64 p);

    QProgressBar* bar_ = nullptr;
    int progress_ = 0;
};
