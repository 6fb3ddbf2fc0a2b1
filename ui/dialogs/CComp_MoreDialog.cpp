#include "ui/dialogs/CComp_MoreDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CComp_MoreDialog::CComp_MoreDialog(const QString& title, QWidget* parent) : QDialog(parent)
{
    setFixedWidth(500);
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setStyleSheet("background-color:gray;");

    auto* bar = new QWidget(this);
    bar->setFixedHeight(60);
    bar->setStyleSheet("color:white;background-color:rgb(80,80,80);font-size:32px;padding: 5px, 0px, 0px, 0px;");
    title_ = new QLabel(title, bar);
    title_->setFixedHeight(60);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(title_);

    message_ = new QLabel(this);
    message_->setStyleSheet("color:white;font-size:25px;");
    message_->setFixedHeight(150);
    message_->setAlignment(Qt::AlignCenter);

    buttons_ = new QVBoxLayout;
    buttons_->setSpacing(2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(message_);
    layout->addLayout(buttons_);
}

QPushButton* CComp_MoreDialog::addBtn(const QString& text)
{
    auto* button = new QPushButton(text, this);
    button->setFixedSize(500, 40);
    button->setStyleSheet("QPushButton{outline:0px;border:none;font-size:20px;height:40px;color:white;"
                          "background-color:#3498DB;text-align:left;padding-left: 5px;}"
                          "QPushButton:hover{background-color:#FFC107;color:#3498DB;}"
                          "QPushButton:!hover{background-color:#3498DB;color:white;}");
    connect(button, &QPushButton::clicked, this, [this, text] {
        emit sigClick(text);
        accept();
    });
    buttons_->addWidget(button);
    return button;
}
