#include "ui/dialogs/TextShowWidget.h"

#include <QIcon>
#include <QPushButton>
#include <QTextBrowser>

TextShowWidget::TextShowWidget(QWidget* parent) : QWidget(parent)
{
    textBrowser = new QTextBrowser(this);
    textBrowser->setStyleSheet("font-size:20px;");
    textBrowser->setFixedSize(560, 300);

    close_ = new QPushButton(this);
    close_->setIcon(QIcon("./images/error.png"));
    close_->setStyleSheet("outline:0px;border:none;background-color:rgba(110,110,110,0)");
    close_->move(500, 0);
    close_->setFixedSize(60, 60);
    close_->setIconSize(QSize(40, 40));
    connect(close_, &QPushButton::clicked, this, [this] {
        emit sigHideWidget();
        hide();
    });

    setFixedSize(560, 300);
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setStyleSheet("outline:0px; border:2px solid #00BCD4");
}
