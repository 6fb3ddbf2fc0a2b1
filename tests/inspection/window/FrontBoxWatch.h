#pragma once
// Meets the modal boxes as the operator does: every 5 ms it looks at the box in
// front and hands it to answer(), once each time a box comes on screen. The look
// runs inside the box's own event loop too (a box runs inside the tap that
// opened it); while answer() runs, boxes that open wait for the next look.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "ui/boxes/ModalBox.h"

class FrontBoxWatch : public QObject
{
public:
    FrontBoxWatch();

protected:
    // The box in front, met for the first time since it came on screen (it may
    // be gone after a tap: the pointer then reads null).
    virtual void answer(QPointer<ModalBox> box) = 0;

private:
    void look();

    QTimer timer_;
    QPointer<ModalBox> handled_;
    bool busy_ = false;
};
