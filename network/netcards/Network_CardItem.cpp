#include "network/netcards/Network_CardItem.h"

#include "app/Globals.h"
#include "ui/panel/MApplication.h"
#include "network/netcards/NetCardRules.h"
#include "network/netcards/NetworkManager.h"
#include "network/netcards/Network_CardItem_SetDia.h"
#include "ui/dialogs/CComp_DialogFrame.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const char* const kPlainStyle = "QLabel{outline:0px;border:none;font-size:18px;color:white;}";
const char* const kLinkUp =
    "QWidget{border-style:solid;background-color:rgb(110,110,110);border: 0px;border-left: 10px solid green;}";
const char* const kLinkDown =
    "QWidget{border-style:solid;background-color:rgb(110,110,110);border: 0px;border-left: 10px solid red;}";
const Qt::Alignment kCentred = Qt::Alignment(0x85);  // left + horizontal centre + vertical centre
}

QLabel* Network_CardItem::textLabel(const QString& name, const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setStyleSheet(kPlainStyle);
    return label;
}

Network_CardItem::Network_CardItem(const stu_netinfo& record, QWidget* parent) : QWidget(parent), info(record)
{
    if (info.ispriority)
        NetworkManager::getInstance()->priorityCard = info.name;
    setFixedSize(680, 120);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(30, 0, 10, 0);
    outer->setSpacing(5);
    auto* inner = new QWidget(this);
    inner->setMinimumWidth(620);
    outer->addWidget(inner);
    auto* row = new QHBoxLayout(inner);
    row->setSpacing(10);
    row->setContentsMargins(30, 0, 0, 0);

    // line 1: Wi-Fi icon, name, hardware address, speed
    // (narrower gaps than the other lines: a disabled Wi-Fi card's row leaves
    // the line the least room, and the speed must stay whole on it)
    auto* line1 = new QHBoxLayout;
    line1->setSpacing(12);
    if (info.iswifi) {
        auto* icon = new QLabel;
        icon->setFixedSize(40, 40);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(QPixmap("./images/wifi.png").scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        icon->setStyleSheet(kPlainStyle);
        line1->addWidget(icon);
    }
    auto* name = new QLabel(info.name);
    name->setObjectName("labname");
    // the name takes what it needs so the address and speed beside it stay whole
    name->setMinimumWidth(100);
    name->setStyleSheet("QLabel{outline:0px;border:none;font-weight:bold;font-size:30px;color:lightblue;}");
    line1->addWidget(name);
    line1->addWidget(textLabel("labmac", info.mac));
    speedLabel = new QLabel;
    speedLabel->setObjectName("labspeed");
    speedLabel->setAlignment(kCentred);
    speedLabel->setStyleSheet("QLabel{outline:0px;border:none;font-size:18px;color:lightblue;}");
    // at least 80 wide, and room for the widest speed text at its type
    speedLabel->ensurePolished();
    const QFontMetrics speedType(speedLabel->font());
    int speedRoom = 80;
    for (const QString& widest : NetCardRules::widestSpeedTexts())
        speedRoom = qMax(speedRoom, speedType.boundingRect(widest).width() + 2);
    speedLabel->setMinimumWidth(speedRoom);
    line1->addWidget(speedLabel);
    line1->addStretch();

    // line 2: address, mask, gateway
    auto* line2 = new QHBoxLayout;
    line2->setSpacing(20);
    line2->addWidget(textLabel("labip", info.address));
    line2->addWidget(textLabel("labmask", info.netmask));
    line2->addWidget(textLabel("labroute", info.gateway));
    line2->addStretch();

    // line 3: description, preferred mark
    auto* line3 = new QHBoxLayout;
    QLabel* tip = textLabel("labtip", info.describe);
    tip->setMaximumWidth(400);
    tip->setVisible(gLan != 3);
    line3->addWidget(tip);
    line3->addStretch();
    // at least 80 wide, and as tall and wide as its text at the label type
    QLabel* priority = textLabel("labpriority", gaLanStr[622][gLan]);
    priority->ensurePolished();
    priority->setFixedSize(priority->sizeHint().expandedTo(QSize(80, 15)));
    priority->setText(info.ispriority ? gaLanStr[622][gLan] : QString());
    line3->addWidget(priority);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(10);
    texts->addStretch();
    texts->addLayout(line1);
    texts->addLayout(line2);
    texts->addLayout(line3);
    texts->addStretch();
    row->addLayout(texts);
    row->setAlignment(texts, kCentred);
    row->addStretch();

    QLabel* use = textLabel("labuse", QString());
    use->setFixedSize(60, 60);
    use->setAlignment(Qt::AlignCenter);
    use->setPixmap(QPixmap("./images/error.png").scaled(60, 60, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    use->setVisible(!info.use);
    row->addWidget(use);

    editButton_ = new QPushButton;
    editButton_->setObjectName("btnedit");
    editButton_->setIcon(QIcon("./images/modify.png"));
    editButton_->setFixedSize(60, 60);
    editButton_->setIconSize(QSize(40, 40));
    CComp_DialogFrame::setStylePushButton(editButton_, "rgb(110,110,110)", 32, QString());
    connect(editButton_, &QPushButton::released, this, &Network_CardItem::slotChgCardInfo, Qt::QueuedConnection);
    row->addWidget(editButton_);

    chgHardWare(false);
}

void Network_CardItem::chgHardWare(bool running)
{
    setStyleSheet(running ? kLinkUp : kLinkDown);
    update();
}

void Network_CardItem::updateSpeed(const QString& speed)
{
    speedLabel->setText(speed);
    update();
}

void Network_CardItem::reload_information(stu_netinfo newinfo)
{
    info = newinfo;
    findChild<QLabel*>("labip")->setText(info.address);
    findChild<QLabel*>("labmask")->setText(info.netmask);
    findChild<QLabel*>("labroute")->setText(info.gateway);
    findChild<QLabel*>("labtip")->setText(info.describe);
    findChild<QLabel*>("labuse")->setVisible(!info.use);
    findChild<QLabel*>("labpriority")->setText(info.ispriority ? gaLanStr[622][gLan] : QString());
    update();
}

void Network_CardItem::slotChgCardInfo()
{
    Network_CardItem_SetDia dialog(info, nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    info = dialog.getNetINfo();
    if (info.ispriority)
        NetworkManager::getInstance()->priorityCard = info.name;
    QTimer::singleShot(100, this, [this] { emit sigUpdateAll(); });
    if (MApplication::_instance)
        MApplication::_instance->manualStopTscTimeup();
}
