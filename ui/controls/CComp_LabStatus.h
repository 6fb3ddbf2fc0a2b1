#pragma once
// 35 x 35 status icon: a busy animation while something runs, then a tick for
// success or a cross for an error.

#include <QLabel>
#include <QPixmap>

class QMovie;

class CComp_LabStatus : public QLabel
{
    Q_OBJECT
public:
    // Fixed underlying type: a caller's int cast to STATUS is a value of it,
    // whatever the int.
    enum STATUS : int { STATUS_OK = 0, STATUS_WAIT = 1, STATUS_ERROR = 2 };

    // Starts in STATUS_WAIT.
    explicit CComp_LabStatus(QWidget* parent);

    // Shows the picture of the status and the label. Another value keeps the
    // picture and the status: status() is always one of the three.
    void setStatus(STATUS status);
    STATUS status() const { return status_; }
    QMovie* busyAnimation() const { return busy_; }

private:
    STATUS status_ = STATUS_WAIT;
    QMovie* busy_ = nullptr;
    QPixmap success_;
    QPixmap error_;
};
