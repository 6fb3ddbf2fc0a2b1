#include "tests/inspection/window/FrontBoxWatch.h"

FrontBoxWatch::FrontBoxWatch()
{
    connect(&timer_, &QTimer::timeout, this, [this] { look(); });
    timer_.start(5);
}

void FrontBoxWatch::look()
{
    if (handled_ && !handled_->isVisible())
        handled_ = nullptr;
    QPointer<ModalBox> box = ModalBox::front();
    if (busy_ || !box || box == handled_)
        return;
    handled_ = box;
    busy_ = true;
    answer(box);
    busy_ = false;
}
