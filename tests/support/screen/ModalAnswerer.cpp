/*
 * Watches the application's events for the program's boxes being shown modally and closes them
 * from a queue of scripted steps. The filter catches the Show event and posts answer() to the
 * event loop; answer() notes the box in asked_, takes a step and accepts or rejects the box. A
 * login box still open after a password posts another answer(). The chained methods such as yes()
 * and password() just add to the queue.
 */
#include "tests/support/screen/ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QTimer>

#include "ui/boxes/ChooseBox.h"
#include "ui/editors/Edit.h"
#include "ui/login/PasswordBox.h"
#include "ui/boxes/WarnBox.h"

ModalAnswerer::ModalAnswerer()
{
    // Installed on the application, the filter sees the boxes without their being registered one
    // by one.
    qApp->installEventFilter(this);
}

ModalAnswerer::~ModalAnswerer()
{
    qApp->removeEventFilter(this);
}

ModalAnswerer& ModalAnswerer::yes()
{
    script_.enqueue({Kind::Yes, {}});
    return *this;
}

ModalAnswerer& ModalAnswerer::no()
{
    script_.enqueue({Kind::No, {}});
    return *this;
}

ModalAnswerer& ModalAnswerer::confirm()
{
    script_.enqueue({Kind::Confirm, {}});
    return *this;
}

ModalAnswerer& ModalAnswerer::password(const QString& text)
{
    script_.enqueue({Kind::Password, text});
    return *this;
}

ModalAnswerer& ModalAnswerer::cancel()
{
    script_.enqueue({Kind::Cancel, {}});
    return *this;
}

bool ModalAnswerer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && !aside_) {
        auto* box = qobject_cast<QDialog*>(watched);
        const bool ours = qobject_cast<WarnBox*>(watched) || qobject_cast<ChooseBox*>(watched) ||
                          qobject_cast<PasswordBox*>(watched);
        // exec() marks the box modal before showing it; show() leaves it alone.
        if (box && ours && box->testAttribute(Qt::WA_ShowModal)) {
            QPointer<QDialog> guard(box);
            // Posted rather than called, because the box is still in the middle of being shown
            // here; the timer fires once the event loop of exec() runs. The guard turns null if
            // the box is deleted before that.
            QTimer::singleShot(0, this, [this, guard] { answer(guard, false); });
        }
    }
    return QObject::eventFilter(watched, event);
}

void ModalAnswerer::answer(QPointer<QDialog> box, bool retry)
{
    // A box closed or deleted since the timer was set uses up no step and is not noted.
    if (!box || !box->isVisible())
        return;
    auto* warn = qobject_cast<WarnBox*>(box.data());
    auto* choose = qobject_cast<ChooseBox*>(box.data());
    auto* login = qobject_cast<PasswordBox*>(box.data());
    // A retry is the same box once more, so it is not noted twice.
    if (!retry) {
        QStringList buttons;
        for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(box))
                buttons << b->text();
        asked_.append({QString::fromLatin1(box->metaObject()->className()),
                       warn ? warn->text() : (choose ? choose->text() : QString()), buttons});
    }

    const Kind fallback = warn ? Kind::Confirm : (login ? Kind::Cancel : Kind::No);
    // The step is used up whether or not it suits the box: with confirm() next in the script, a
    // question box is rejected and the step is gone.
    const Step step = script_.isEmpty() ? Step{fallback, {}} : script_.dequeue();

    if (warn) {
        warn->accept();
    } else if (choose) {
        if (step.kind == Kind::Yes)
            choose->accept();
        else
            choose->reject();
    } else if (login) {
        if (step.kind == Kind::Password) {
            login->passwordField()->setText(step.text);
            login->accept();
            if (login->isVisible()) {
                // Refused: the box stays open; take the next step (or cancel).
                QTimer::singleShot(0, this, [this, box] { answer(box, true); });
            }
        } else {
            login->reject();
        }
    }
}
