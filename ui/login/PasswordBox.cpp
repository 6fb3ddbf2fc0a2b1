#include "ui/login/PasswordBox.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "app/Clock.h"
#include "app/Globals.h"
#include "app/PanelSession.h"
#include "app/params/WizardPara.h"
#include "ui/controls/ColorButton.h"
#include "ui/editors/Edit.h"
#include "ui/style/KitFont.h"
#include "ui/keypads/NumberInput.h"
#include "ui/login/ServiceCode.h"

namespace {
constexpr int kRowConfirm = 121;
constexpr int kRowCancel = 124;
constexpr int kRowPassword = 125;
constexpr int kRowLabel = 356;   // "PWD" before the field
constexpr int kRowWrong = 357;
constexpr int kLabelPixels = 40;
constexpr int kLabelGap = 20;    // between the label's end and the field, at least

// The label before the field, as wide as its text in the current language.
QRect labelRect()
{
    const int width = QFontMetrics(KitFont("wqy-microhei", kLabelPixels)).horizontalAdvance(gaLanStr[kRowLabel][gLan]);
    return QRect(gLan == 3 ? 45 : 95, 75, std::max(width, 1), 40);
}

// The field: at x 245, or further right when the label needs it.
QRect fieldRect()
{
    const int left = std::max(245, labelRect().right() + 1 + kLabelGap);
    return QRect(left, 70, gLan == 3 ? 420 : 350, 50);
}
}

PasswordBox::PasswordBox(QWidget* parent) : ModalBox(parent)
{
    setWindowFlags(Qt::CustomizeWindowHint);
    placeCentred();
    const int W = width();
    const int H = height();

    confirm_ = new ColorButton(gaLanStr[kRowConfirm][gLan], this, 3);
    confirm_->setGeometry(100, H - 150, 220, 100);
    connect(confirm_, SIGNAL(clicked()), this, SLOT(accept()));
    cancel_ = new ColorButton(gaLanStr[kRowCancel][gLan], this, 3);
    cancel_->setGeometry(W - 320, H - 150, 220, 100);
    connect(cancel_, SIGNAL(clicked()), this, SLOT(reject()));

    field_ = new Edit(5, this, 1);
    field_->setEchoMode(QLineEdit::Password);
    field_->setGeometry(fieldRect());
    field_->setFont(KitFont("wqy-microhei", 27));
    connect(field_, SIGNAL(textChanged(const QString&)), this, SLOT(SlotTextChanged(QString)));

    connectKeypad();
    hide();
}

void PasswordBox::placeCentred()
{
    placeOnScreen(750, 370);
}

void PasswordBox::connectKeypad()
{
    // The keypad is re-created when a dialog that held it goes away; a unique
    // connection to whichever keypad is current keeps its confirm key working.
    if (!gpNumPad)
        gpNumPad = new NumberInput(nullptr);
    connect(gpNumPad, SIGNAL(chkpassword()), this, SLOT(SlotKeypadConfirm()), Qt::UniqueConnection);
}

void PasswordBox::SlotKeypadConfirm()
{
    // Only the box on show settles its entry, and only for the operator's own
    // touch: the keypad's confirm while it serves this box's field, or a touch on
    // the box. A keypad put away by anything else submits nothing.
    if (!isVisible() || (Edit::current() != field_ && !touched_))
        return;
    accept();
}

int PasswordBox::entryLevel(const QString& entered, bool serviceWithHour)
{
    if (ServiceCode::matchesEntry(entered, Clock::now(), serviceWithHour))
        return 2;
    if (gpWPara && gpWPara->MatchPassword(entered))
        return 1;
    return 0;
}

int PasswordBox::checkEntry(bool serviceWithHour)
{
    const int level = entryLevel(field_->text(), serviceWithHour);
    if (level > 0) {
        errorMark_ = 0;
        field_->setPlaceholderText(gaLanStr[kRowPassword][gLan]);
        qInfo() << "login accepted at level" << level;
        QDialog::accept();
        return level;
    }
    // What was typed is never logged.
    qInfo() << "login refused: wrong password";
    errorMark_ = 2;
    field_->setText(QString());
    field_->setPlaceholderText(gaLanStr[kRowWrong][gLan]);
    return 0;
}

void PasswordBox::accept()
{
    const bool withHour = gpWPara && gpWPara->isPswUsed != 0;
    const int level = checkEntry(withHour);
    if (PanelSession::instance)
        PanelSession::instance->setLoginLevel(level);
}

void PasswordBox::SlotTextChanged(QString text)
{
    if (!text.isEmpty()) {
        field_->setPlaceholderText(QString());
        return;
    }
    if (errorMark_ == 2) {
        field_->setPlaceholderText(gaLanStr[kRowWrong][gLan]);
        errorMark_ = 0;
    } else {
        field_->setPlaceholderText(gaLanStr[kRowPassword][gLan]);
    }
}

void PasswordBox::mouseReleaseEvent(QMouseEvent*)
{
    touched_ = true;
    if (gpNumPad)
        gpNumPad->HideUpdate();
    touched_ = false;
}

void PasswordBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (gpPixmapBG && !gpPixmapBG->isNull())
        p.drawPixmap(QRect(0, 0, width(), height()), *gpPixmapBG, gpPixmapBG->rect());
    p.setPen(Qt::yellow);
    p.setFont(KitFont("wqy-microhei", kLabelPixels));
    p.drawText(labelRect(), Qt::AlignLeft | Qt::AlignVCenter, gaLanStr[kRowLabel][gLan]);
    p.setPen(QPen(Qt::white, 5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(0, 0), QPoint(width() - 2, height() - 2)));
}

void PasswordBox::showEvent(QShowEvent* event)
{
    placeCentred();
    connectKeypad();
    // the panel's language as it stands now: a box built before it was known speaks it too
    confirm_->setText(gaLanStr[kRowConfirm][gLan]);
    cancel_->setText(gaLanStr[kRowCancel][gLan]);
    field_->setGeometry(fieldRect());
    field_->setText(QString());
    field_->setPlaceholderText(gaLanStr[kRowPassword][gLan]);
    QDialog::showEvent(event);
}

void PasswordBox::hideEvent(QHideEvent* event)
{
    if (Edit* e = Edit::current()) {
        e->clearFocus();
        Edit::setCurrent(nullptr);
    }
    if (gpNumPad)
        gpNumPad->HideUpdate();
    QWidget::hideEvent(event);
}
