#include "ui/editors/EditIP.h"

#include <QHBoxLayout>
#include <QFontInfo>
#include <QFontMetricsF>
#include <cmath>
#include <QLabel>

#include "ui/editors/Edit.h"
#include "ui/style/KitFont.h"

EditIP::EditIP(const QString& title, QWidget* parent) : QWidget(parent), title_(title)
{
    setFixedHeight(80);
    const QFont font = KitFont("wenquanyi", 30);

    layout_ = new QHBoxLayout(this);
    layout_->setMargin(0);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    titleLabel_ = new QLabel(title, this);
    titleLabel_->setFont(font);
    titleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel_->setFixedWidth(160);
    for (QLabel*& dot : dots_) {
        dot = new QLabel(".", this);
        dot->setFont(font);
        dot->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    }
    setTitleColor(titleColor_);

    for (Edit*& e : octets_) {
        e = new Edit(9, this, 1);
        e->setFont(font);
        e->setFixedSize(80, 50);
        e->setRange(0, 255);
        connect(e, &Edit::textChanged, this, [this] { emit textchange(getAddress()); });
    }
    connect(octets_[0], SIGNAL(sig_Dot()), this, SLOT(SlotPressDot_0()));
    connect(octets_[1], SIGNAL(sig_Dot()), this, SLOT(SlotPressDot_1()));
    connect(octets_[2], SIGNAL(sig_Dot()), this, SLOT(SlotPressDot_2()));

    layout_->addWidget(titleLabel_, 10);
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            layout_->addWidget(dots_[i - 1], 0);
        layout_->addWidget(octets_[i], 5);
    }
}

void EditIP::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    titleLabel_->ensurePolished();
    const QFont font = titleLabel_->font();
    const CaptionFit fit =
        FitCaption(font, title_, titleLabel_->size() - QSize(2, 0), Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel_->setWordWrap(false);
    titleLabel_->setText(fit.text);
    const QFont fitted = fit.font;
    if (fitted.pixelSize() == QFontInfo(font).pixelSize())
        return;
    // a style sheet's font size wins over setFont: the smaller size goes in as a style sheet too
    titleLabel_->setStyleSheet(fitted.pixelSize() > 0 ? QString("font-size:%1px;").arg(fitted.pixelSize())
                                                      : QString("font-size:%1pt;").arg(fitted.pointSizeF()));
}

int EditIP::titleWidthNeeded()
{
    titleLabel_->ensurePolished();
    constexpr int kClearance = 14;   // between the title's end and the first field's frame
    return int(std::ceil(QFontMetricsF(titleLabel_->font()).horizontalAdvance(title_))) + kClearance;
}

void EditIP::setTitleWidth(int width) { titleLabel_->setFixedWidth(width); }

void EditIP::setTitleColor(const QColor& c)
{
    titleColor_ = c;
    for (QLabel* l : {titleLabel_, dots_[0], dots_[1], dots_[2]}) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::All, QPalette::WindowText, c);
        l->setPalette(pal);
    }
}

void EditIP::setGeometry(int x, int y, int w, int h)
{
    layout_->setGeometry(QRect(x, y, w, h));
    QWidget::setGeometry(x, y, w, h);
}

void EditIP::setAddress(const QString& text)
{
    QString accumulated;
    int current = 0;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('.')) {
            accumulated.clear();
            if (current < 3)
                ++current;
        } else {
            accumulated.append(ch);
            octets_[current]->setText(accumulated);
        }
    }
}

QString EditIP::joinOctets(const QStringList& texts)
{
    QStringList parts;
    for (QString t : texts) {
        t.remove(QLatin1Char('.'));
        bool ok = false;
        t.toUInt(&ok);
        parts << (t.isEmpty() || !ok ? QStringLiteral("0") : t);
    }
    return parts.join('.');
}

QString EditIP::getAddress()
{
    QStringList texts;
    for (Edit* e : octets_)
        texts << e->text();
    curText_ = joinOctets(texts);
    return curText_;
}

void EditIP::pressDot(int next)
{
    octets_[next]->setText("0");
    octets_[next]->setFocus(Qt::OtherFocusReason);
}

void EditIP::SlotPressDot_0() { pressDot(1); }
void EditIP::SlotPressDot_1() { pressDot(2); }
void EditIP::SlotPressDot_2() { pressDot(3); }
