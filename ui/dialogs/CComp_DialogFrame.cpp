#include "ui/dialogs/CComp_DialogFrame.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/Globals.h"
#include "ui/style/KitResources.h"

CComp_DialogFrame::CComp_DialogFrame(const QString& title, QWidget* parent) : QDialog(parent)
{
    initKitResources();
    auto* bar = new QWidget(this);
    bar->setFixedHeight(60);
    bar->setStyleSheet("color:white;background-color:rgb(80,80,80);font-size:32px");

    title_ = new QLabel(title, bar);
    title_->setFixedHeight(60);

    ok_ = new QPushButton(gaLanStr[121][gLan], bar);
    ok_->setMinimumWidth(100);
    ok_->setFixedHeight(50);
    ok_->setStyleSheet("outline:0px;border:none;padding:0px 10px;font-size:32px;color:white;background-color:#8BC34A;");
    connect(ok_, SIGNAL(pressed()), this, SLOT(acceptDialog()));

    titleLayout_ = new QHBoxLayout(bar);
    titleLayout_->addWidget(title_);
    titleLayout_->addStretch();
    titleLayout_->addWidget(ok_);
    titleLayout_->setContentsMargins(8, 0, 8, 0);

    body_ = new QWidget(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(body_);
    layout->setMargin(0);
    layout->setSpacing(5);
    layout->setContentsMargins(0, 0, 0, 5);

    setMinimumSize(1000, 800);
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    qInfo() << "open dialog:" << title;
}

void CComp_DialogFrame::acceptDialog()
{
    accept();
}

void CComp_DialogFrame::setTitleText(QString text)
{
    title_->setText(text);
    update();
}

void CComp_DialogFrame::addTitleWgt(QWidget* widget)
{
    titleLayout_->insertWidget(titleLayout_->count() - 1, widget);
}

void CComp_DialogFrame::setStylePushButton(QPushButton* button, const QString& color, int fontSize,
                                           const QString& extra)
{
    button->setStyleSheet(QString("QPushButton{outline:0px;border:none;font-size:%2px;color:white;"
                                  "background-color:%1;}QPushButton:pressed{color:#ffffff;background:#f1c232;}")
                              .arg(color)
                              .arg(fontSize) +
                          extra);
}

void CComp_DialogFrame::setStyleLineEdit(QLineEdit* edit, const QString& extra)
{
    edit->setStyleSheet(QString("QLineEdit{color:white;font-size:20px;border: 1px solid #959595;height:32px;}"
                                "QLineEdit:!focus{border: 1px solid #959595;background:transparent;color:white;}"
                                "QLineEdit:focus{background:white;color:black;}") +
                        extra);
}

QString CComp_DialogFrame::comboSheet()
{
    return QStringLiteral(
        "QComboBox{color:white;font-size:22px;height:40px;border:1px solid #BDBDBD;background-color:#607D8B;"
        "combobox-popup:0;}"
        "QComboBox::drop-down{width:40px;height:40px;border-style:none;}"
        "QComboBox::down-arrow{width:30px;height:30px;image:url(:/img/Resources/RightTriangle.png);}"
        "QComboBox::down-arrow:open{image: url(:/img/Resources/DownTriangle.png);}"
        "QComboBox QAbstractItemView::item{outline:0px;color:black;min-height:45px;height:40px;"
        "background-color:white;}"
        "QComboBox QAbstractItemView::item:focus{color:white;min-height:50px;height:40px;"
        "background-color:#607D8B;}");
}

QString CComp_DialogFrame::pageSheet()
{
    return QStringLiteral(
        "QDialog{background-color:rgb(110,110,110); outline:0px; border:none;}"
        "QTabWidget::pane{border: 1px solid #BDBDBD;background-color:#616161;}"
        "QTabWidget::tab-bar{alignment:left; top:1px;}"
        "QTabBar::tab{color:white;border: 1px solid #BDBDBD;padding-left: 10px;padding-right: 10px;}"
        "QTabBar::tab:selected{height:50px;width:110px;color:white;font-size:26px;background-color:#616161;"
        "border: 1px solid #BDBDBD;border-bottom: 1px solid #616161;}"
        "QTabBar::tab:!selected{height:40px;width:110px;font-size:22px;top:10px;"
        "background-color: rgb(110, 110, 110);}"
        "QPushButton{outline:0px;border:none;font-size:32px;color:white;background-color:#00BCD4;}"
        "QLabel{color:white; font-size:26px;}"
        "QRadioButton,QCheckBox{color:white;font-size:26px;}"
        "QRadioButton::indicator{width:32px;height:32px;}"
        "QCheckBox::indicator{width:32px;height:32px;}"
        "QRadioButton::indicator::unchecked{image: url(:/img/Resources/RadioBox1.png);}"
        "QRadioButton::indicator::checked{image: url(:/img/Resources/RadioBox2.png);}"
        "QCheckBox::indicator::unchecked{image: url(./images/CheckBox1.png);}"
        "QCheckBox::indicator::checked{image: url(./images/CheckBox2.png);}"
        "QListWidget{font-size:22px;color:white;background-color:#616161;alternate-background-color:#757575;"
        "border:1px solid #BDBDBD;}"
        "QScrollArea{background-color:rgb(80,80,80);}"
        "QLineEdit{color:white;font-size:20px;padding:0px 5px 0px 5px;border: 1px solid #959595;height:32px;}"
        "QLineEdit:!focus{border: 1px solid #959595;background:transparent;color:white;}"
        "QLineEdit:focus{background:white;color:black;}");
}

void CComp_DialogFrame::setStyleCombobox(QComboBox* combo, QStyledItemDelegate* delegate, const QString& extra)
{
    combo->setItemDelegate(delegate);
    combo->setStyleSheet(comboSheet() + extra);
}

void CComp_DialogFrame::setDefaultWgt(QWidget* widget, const QString& extra)
{
    widget->setStyleSheet(pageSheet() + extra);
}
