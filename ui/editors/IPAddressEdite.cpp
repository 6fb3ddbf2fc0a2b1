#include "ui/editors/IPAddressEdite.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

IPAddressEdite::IPAddressEdite(QWidget* parent) : QWidget(parent)
{
    auto* validator = new QIntValidator(0, 255, this);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            auto* dot = new QLabel(".", this);
            dot->setAlignment(Qt::AlignCenter);
            dot->setFixedWidth(20);
            dot->setStyleSheet("color:white;font-size:38px;");
            layout->addWidget(dot);
        }
        fields_[i] = new QLineEdit(this);
        fields_[i]->setAlignment(Qt::AlignCenter);
        fields_[i]->setValidator(validator);
        fields_[i]->setMaxLength(3);
        fields_[i]->installEventFilter(this);
        connect(fields_[i], &QLineEdit::textChanged, this, [this] { emit sigChangeStr(getAddress()); });
        layout->addWidget(fields_[i]);
    }
    installEventFilter(this);
}

QString IPAddressEdite::getAddress() const
{
    QStringList parts;
    for (QLineEdit* f : fields_)
        parts << (f->text().isEmpty() ? QStringLiteral("0") : f->text());
    return parts.join('.');
}

void IPAddressEdite::setAddress(QString address)
{
    const QStringList parts = address.split('.', Qt::SkipEmptyParts);
    for (int i = 0; i < 4; ++i)
        fields_[i]->setText(parts.size() == 4 ? parts[i] : QStringLiteral("0"));
}

void IPAddressEdite::setReadOnly(bool readOnly)
{
    for (QLineEdit* f : fields_)
        f->setReadOnly(readOnly);
}

bool IPAddressEdite::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Period) {
        // A Tab sent to this widget moves the focus on; the period itself then
        // reaches the field, whose validator refuses it.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(this, &tab);
    }
    return QWidget::eventFilter(watched, event);
}
