#include "ui/editors/Edit.h"

#include <QAbstractButton>
#include <QCoreApplication>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <limits>
#include <utility>

#include "app/Globals.h"
#include "ui/boxes/ModalBox.h"
#include "ui/style/C_Type_COM.h"
#include "ui/keypads/KeypadHost.h"
#include "ui/keypads/NumCharInput.h"
#include "ui/keypads/NumberInput.h"
#include "ui/panel/TapGuard.h"

Edit::Edit(int flags, QWidget* parent, int style) : QLineEdit(parent), flags_(flags)
{
    if (style == 1) {
        C_Type_COM com;
        com.setTxtQss(this, C_Type_COM::C_Blue);
    }
    connect(this, SIGNAL(textChanged(QString)), this, SLOT(SlotRange(QString)));
}

Edit::~Edit()
{
    // The keypads must never be left typing into an edit that is gone.
    releaseCurrent();
}

Edit* Edit::current()
{
    return KeypadHost::instance ? KeypadHost::instance->currentEdit() : nullptr;
}

void Edit::setCurrent(Edit* edit)
{
    if (KeypadHost::instance)
        KeypadHost::instance->setCurrentEdit(edit);
}

void Edit::hideKeypads()
{
    if (gpNumCharPad)
        gpNumCharPad->hide();
    if (gpNumPad)
        gpNumPad->hide();
}

void Edit::releaseCurrent()
{
    if (KeypadHost::instance && KeypadHost::instance->currentEdit() == this) {
        KeypadHost::instance->setCurrentEdit(nullptr);
        hideKeypads();
    }
}

int Edit::value() const
{
    bool ok = false;
    const int v = text().toInt(&ok);
    return ok ? v : 0;
}

double Edit::valueToDouble() const
{
    return text().toDouble();
}

void Edit::setValue(int v)
{
    setText(QString::number(v));
}

void Edit::setValue(double v)
{
    setText(QString::number(v, 'g', 6));
}

void Edit::setRange(int min, int max)
{
    min_ = min;
    max_ = max;
}

void Edit::init()
{
    setText(QString());
}

void Edit::addValue(QString key, bool replace)
{
    const QByteArray latin = key.toLatin1();
    if (latin.isEmpty())
        return;
    const QString ch = QString(QChar::fromLatin1(latin.at(0)));
    setText(replace ? ch : text() + ch);
    setCursorPosition(text().length());
}

int Edit::typedValue(int value, const QString& key, bool replace)
{
    const qint64 digit = key.toInt();
    const qint64 v = replace ? digit : qint64(value) * 10 + digit;
    return int(qBound<qint64>(std::numeric_limits<int>::min(), v, std::numeric_limits<int>::max()));
}

void Edit::deleteValue(bool& empty)
{
    QString t = text();
    if (!t.isEmpty())
        t.chop(1);
    setText(t);
    if (t.isEmpty())
        empty = true;
    setCursorPosition(t.length());
}

void Edit::SlotRange(QString text)
{
    if (min_ == -1 || max_ == -1)
        return;
    if (min_ > max_)
        std::swap(min_, max_);
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        return;
    const QString clamped = QString::number(qBound(min_, v, max_));
    if (clamped != text)
        setText(clamped);
}

QPoint Edit::keypadPosition(int x, int y, QSize pad, QSize box, int showH)
{
    if (x + pad.width() > box.width())
        x = box.width() - pad.width();
    if (!(y + pad.height() < showH - 49))
        y = y - pad.height() - 45;
    if (y + pad.height() > box.height())
        y = box.height() - pad.height();
    return QPoint(x, y);
}

QPoint Edit::keypadPlace(QPoint ruled, QRect field, QSize pad, QSize box, const QVector<QRect>& buttons)
{
    const QRect inside(QPoint(0, 0), box);
    const auto clampX = [&](int x) { return std::max(0, std::min(x, box.width() - pad.width())); };
    const auto clampY = [&](int y) { return std::max(0, std::min(y, box.height() - pad.height())); };
    const QPoint places[] = {
        ruled,
        {clampX(field.left()), field.bottom() + 6},
        {clampX(field.left()), field.top() - 5 - pad.height()},
        {field.right() + 6, clampY(field.top())},
        {field.left() - 5 - pad.width(), clampY(field.top())},
    };
    const auto fits = [&](QPoint at) { return inside.contains(QRect(at, pad)); };
    const auto coversButton = [&](QPoint at) {
        for (const QRect& b : buttons)
            if (b.intersects(QRect(at, pad)))
                return true;
        return false;
    };
    const bool ruledFree = !QRect(ruled, pad).intersects(field);
    if (ruledFree && !coversButton(ruled))
        return ruled;
    for (const QPoint& at : places)
        if (fits(at) && !QRect(at, pad).intersects(field) && !coversButton(at))
            return at;
    if (ruledFree)
        return ruled;
    for (const QPoint& at : places)
        if (fits(at) && !QRect(at, pad).intersects(field))
            return at;
    return ruled;
}

QPoint Edit::keypadBesideBox(QRect& box, QSize pad, QSize window)
{
    const QRect inside(QPoint(0, 0), window);
    const int midX = box.center().x() - pad.width() / 2;
    const int midY = box.center().y() - pad.height() / 2;
    const QPoint places[] = {
        {midX, box.bottom() + 7},
        {midX, box.top() - 6 - pad.height()},
        {box.right() + 7, midY},
        {box.left() - 6 - pad.width(), midY},
    };
    for (const QPoint& at : places)
        if (inside.contains(QRect(at, pad)))
            return at;
    // no room beside it: box and keypad go one above the other, centred together
    const int gap = 6;
    const int top = std::max(0, (window.height() - box.height() - gap - pad.height()) / 2);
    box.moveTop(top);
    return QPoint(std::max(0, std::min(midX, window.width() - pad.width())), box.bottom() + 1 + gap);
}

void Edit::openKeypad()
{
    QWidget* container = parentWidget();
    if (!container)
        return;
    int x = this->x();
    int y = this->y() + height() + 5;

    QWidget* pad = nullptr;
    QWidget* other = nullptr;
    if (flags_ & CharKeypad) {
        pad = gpNumCharPad;
        other = gpNumPad;
    } else {
        gpNumPad->eraseAll();
        pad = gpNumPad;
        other = gpNumCharPad;
    }
    if (!pad)
        return;
    // One keypad at a time: the other one served a field that is no longer current.
    if (other)
        other->hide();

    const int levels = (flags_ & PlaceInGrandparent) ? 1 : ((flags_ & PlaceInGreatGrandparent) ? 2 : 0);
    for (int i = 0; i < levels; ++i) {
        // A window's position is on the screen, not in a parent: climb no further.
        if (container->isWindow() || !container->parentWidget())
            break;
        x += container->x();
        y += container->y();
        container = container->parentWidget();
    }

    // The field and the other fields of its entry (the four octets of an address)
    // stay in view, and so do the container's buttons where there is room for that.
    QRect field(QPoint(x, y - 5 - height()), size());
    if (QWidget* entry = parentWidget(); entry && entry != container)
        for (Edit* sibling : entry->findChildren<Edit*>(QString(), Qt::FindDirectChildrenOnly))
            if (sibling != this && sibling->isVisibleTo(entry))
                field = field.united(QRect(sibling->mapTo(container, QPoint(0, 0)), sibling->size()));
    const auto buttonsOf = [&](QWidget* in) {
        QVector<QRect> buttons;
        for (QAbstractButton* b : in->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(in) || pad->isAncestorOf(b))
                continue;
            buttons << QRect(b->mapTo(in, QPoint(0, 0)), b->size());
        }
        return buttons;
    };
    QVector<QRect> buttons = buttonsOf(container);
    const auto covers = [&](QPoint p) {
        const QRect r(p, pad->size());
        if (r.intersects(field) || !QRect(QPoint(0, 0), container->size()).contains(r))
            return true;
        for (const QRect& b : buttons)
            if (b.intersects(r))
                return true;
        return false;
    };
    QPoint at = keypadPlace(keypadPosition(x, y, pad->size(), container->size(), gShowH), field, pad->size(),
                            container->size(), buttons);
    // A container too small to leave the fields in view (the body of the network
    // card's dialog for its middle addresses): the keypad goes to the container's
    // parent, within the same window, when that has the room.
    const auto hidesField = [&](QPoint p) {
        const QRect r(p, pad->size());
        return r.intersects(field) || !QRect(QPoint(0, 0), container->size()).contains(r);
    };
    while (hidesField(at) && !qobject_cast<ModalBox*>(container) && !container->isWindow() && container->parentWidget()) {
        QWidget* outer = container->parentWidget();
        const QRect inOuter = field.translated(container->pos());
        const QVector<QRect> outerButtons = buttonsOf(outer);
        const QPoint ruled = keypadPosition(x + container->x(), y + container->y(), pad->size(), outer->size(), gShowH);
        const QPoint atOuter = keypadPlace(ruled, inOuter, pad->size(), outer->size(), outerButtons);
        const QRect r(atOuter, pad->size());
        if (r.intersects(inOuter) || !QRect(QPoint(0, 0), outer->size()).contains(r))
            break;   // no better there: the keypad stays where the container put it
        x += container->x();
        y += container->y();
        container = outer;
        field = inOuter;
        buttons = outerButtons;
        at = atOuter;
    }
    // A box too small to hold the keypad beside its field and its buttons (the
    // login box) keeps them free with the keypad beside the box, in the window the
    // box stands in; the box moves up where the window has no room below it.
    if (covers(at) && qobject_cast<ModalBox*>(container) && !container->isWindow() && container->parentWidget()) {
        QRect box = container->geometry();
        at = keypadBesideBox(box, pad->size(), container->parentWidget()->size());
        container->move(box.topLeft());
        container = container->parentWidget();
    }
    // Every touch is a fresh opening (the digit keypad relabels its keys on show).
    const auto look = [pad] {
        QStringList keys;
        for (const QAbstractButton* key : pad->findChildren<QAbstractButton*>())
            keys << key->text();
        return std::make_pair(pad->isVisible() ? QRect(pad->mapToGlobal(QPoint(0, 0)), pad->size()) : QRect(), keys);
    };
    const auto before = look();
    pad->hide();
    if (pad->parentWidget() != container)
        pad->setParent(container);
    pad->move(at);
    pad->raise();
    pad->show();
    // a keypad that came, moved or shows other keys is not aimed at yet
    if (look() != before)
        TapGuard::instance().arrived(pad);
}

bool Edit::event(QEvent* e)
{
    if (!gpNumPad || !gpNumCharPad) {
        // A destroyed keypad is made again when an edit is shown or touched, never
        // from the events of widgets being torn down (nothing would free it).
        const QEvent::Type t = e->type();
        const bool use = t == QEvent::Show || t == QEvent::FocusIn || t == QEvent::MouseButtonPress
                         || t == QEvent::MouseButtonRelease || t == QEvent::KeyPress;
        if (use && !QCoreApplication::closingDown()) {
            if (!gpNumPad)
                gpNumPad = new NumberInput(nullptr);
            if (!gpNumCharPad)
                gpNumCharPad = new NumCharInput(nullptr);
        }
        return QLineEdit::event(e);
    }
    switch (e->type()) {
    case QEvent::FocusIn:
        if (echoMode() == QLineEdit::Password) {
            setText(QString());
            clearFocus();
            setPlaceholderText(gaLanStr[125][gLan]);
            setCurrent(this);
            // The focus is given back at once: the line edit must not take this
            // focus-in, or it would draw a cursor that no focus-out ever takes away.
            return true;
        }
        setCurrent(this);
        break;
    case QEvent::FocusOut:
        setCurrent(nullptr);
        hideKeypads();
        break;
    case QEvent::MouseButtonRelease:
        if (current() == this)
            openKeypad();
        break;
    case QEvent::Hide:
        // A hidden edit gives up the focus too, so that touching it again after
        // it is shown once more is a new focus-in that makes it current.
        if (hasFocus())
            clearFocus();
        releaseCurrent();
        break;
    default:
        break;
    }
    return QLineEdit::event(e);
}

void Edit::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Period) {
        emit sig_Dot();
    } else if (e->key() == Qt::Key_Return) {
        if (gpNumCharPad && gpNumCharPad->isVisible()) {
            gpNumCharPad->HideUpdate();
        } else if (gpNumPad && gpNumPad->isVisible()) {
            gpNumPad->HideUpdate();
        } else {
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(this, &release);
        }
    }
    QLineEdit::keyPressEvent(e);
}
