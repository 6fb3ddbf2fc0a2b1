#include "network/netcards/NetworkSettingDialog.h"

#include <algorithm>

#include "app/Globals.h"
#include "network/ORV_NETMN.h"
#include "network/netcards/NetCardRules.h"
#include "network/netcards/NetSysPaths.h"
#include "network/netcards/Network_CardItem.h"
#include "network/netcards/NetworkManager.h"
#include "ui/style/C_Type_COM.h"
#include "ui/style/KitFont.h"
#include "ui/editors/Edit.h"
#include "ui/editors/EditIP.h"
#include "ui/dialogs/TextShowWidget.h"

#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QString text(int row)
{
    return gaLanStr[row][gLan];
}

// A check box whose text is wider than the room beside its mark takes a smaller
// type, never under the readable size.
void fitCheckText(QCheckBox* box, int room)
{
    box->ensurePolished();
    QFont font = box->font();
    int pixels = font.pixelSize();
    while (pixels > kReadablePixels && QFontMetrics(font).horizontalAdvance(box->text()) > room)
        font.setPixelSize(--pixels);
    if (pixels != box->font().pixelSize())
        box->setStyleSheet(QString("QCheckBox{font-size:%1px;}").arg(pixels));
}

Edit* touchEdit(const QString& name, const QString& value)
{
    auto* edit = new Edit(6, nullptr, 1);
    edit->setObjectName(name);
    edit->setText(value);
    return edit;
}
} // namespace

NetworkSettingDialog::NetworkSettingDialog(QWidget* parent) : CComp_DialogFrame(text(328), parent)
{
    config = stuconfig();
    config.videoapp_dir = QDir::current().absoluteFilePath("cnt_net") + "/";
    config.workspace = QDir::current().absoluteFilePath("cnt_net/workspace") + "/";
    setGeometry(gShowW / 2 - 640, gShowH / 2 - 480, 1280, 960);

    auto* cancel = new QPushButton(text(124));
    cancel->setMinimumWidth(100);
    cancel->setFixedHeight(50);
    cancel->setStyleSheet("outline:0px;border:none;padding:0px 10px;font-size:32px;color:white;background-color:#E91E63;");
    connect(cancel, &QPushButton::pressed, this, &QDialog::reject);
    addTitleWgt(cancel);

    auto* layout = new QHBoxLayout;
    layout->setSpacing(40);
    layout->setContentsMargins(8, 20, 8, 0);

    NetworkManager* cards = NetworkManager::getInstance();
    cards->initnetcard(false);
    cards->NDSpeed_Touch(true, 500);

    // left: the card rows
    scroll_ = new QScrollArea;
    scroll_->setMinimumWidth(700);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(C_Type_COM().getSlider());
    auto* list = new QWidget;
    auto* rowsLayout = new QVBoxLayout(list);
    rowsLayout->setSpacing(10);
    int height = 0;
    const QMap<QString, stu_netinfo> records = cards->readNetInfo();
    for (const stu_netinfo& record : records) {
        auto* row = new Network_CardItem(record, nullptr);
        connect(row, &Network_CardItem::sigUpdateAll, this, &NetworkSettingDialog::slotUpdateAll,
                Qt::QueuedConnection);
        rowsLayout->addWidget(row);
        cardRows.insert(record.name, row);
        height += row->minimumHeight() + 10;
    }
    rowsLayout->addStretch();
    list->setFixedSize(800, height);
    scroll_->setWidget(list);
    layout->addWidget(scroll_);

    chkTimer = new QTimer(this);
    connect(chkTimer, &QTimer::timeout, this, &NetworkSettingDialog::slotTimeout_ChKState);
    chkTimer->start(1000);

    ininconfig();

    // right: the server link
    auto* right = new QVBoxLayout;
    right->setSpacing(10);

    auto* stateRow = new QHBoxLayout;
    stateLabel = new QLabel;
    stateLabel->setObjectName("lab_showstate");
    stateLabel->setStyleSheet("QLabel{outline:0px;border:none;font-size:20px;color:lightblue;}");
    stateRow->addWidget(stateLabel);
    auto* refresh = new QPushButton;
    refresh->setObjectName("btn_refresh");
    refresh->setIcon(QIcon("./images/Rotate.png"));
    refresh->setFixedSize(100, 50);
    refresh->setIconSize(QSize(60, 40));
    setStylePushButton(refresh, "rgb(110,110,110)", 32, QString());
    connect(refresh, &QPushButton::clicked, this, &NetworkSettingDialog::slotUpdatePPY);
    stateRow->addWidget(refresh);
    right->addLayout(stateRow);

    netCheck = new QCheckBox(text(598));
    netCheck->setObjectName("check_netfunc");
    netCheck->setChecked(config.device_worknetfunc);
    right->addWidget(netCheck);
    videoCheck = new QCheckBox(text(599));
    videoCheck->setObjectName("check_video");
    videoCheck->setChecked(config.device_workvideo);
    right->addWidget(videoCheck);

    auto* idRow = new QHBoxLayout;
    idRow->addWidget(new QLabel(text(600)));
    idEdit = touchEdit("edit_devicename", config.devicename);
    idEdit->setMaximumWidth(200);
    idRow->addWidget(idEdit);
    idRow->addStretch();
    right->addLayout(idRow);

    serverEdit = new EditIP(text(602), nullptr);
    serverEdit->setObjectName("edit_serveraddr");
    serverEdit->setAddress(config.serveraddr);
    right->addWidget(serverEdit);

    auto* portRow = new QHBoxLayout;
    portRow->addWidget(new QLabel(text(601)));
    portEdit = touchEdit("edit_serverport", config.serverport);
    portEdit->setMaximumWidth(100);
    portRow->addWidget(portEdit);
    portRow->addStretch();
    right->addLayout(portRow);

    auto* pingRow = new QHBoxLayout;
    pingButton_ = new QPushButton("Ping");
    pingButton_->setFixedSize(150, 50);
    pingButton_->setStyleSheet("outline:0px;border:none;font-size:32px;color:white;background-color:#00BCD4;");
    pingRow->addWidget(pingButton_);
    pingEdit = touchEdit("edit_ping", serverEdit->getAddress());
    pingEdit->setFixedSize(400, 50);
    pingRow->addWidget(pingEdit);
    right->addLayout(pingRow);
    right->addStretch();

    layout->addLayout(right);
    layout->addStretch();
    body()->setLayout(layout);

    ppyTimer = new QTimer(this);
    connect(ppyTimer, &QTimer::timeout, this, &NetworkSettingDialog::slotTimeout_PPYState);
    ppyTimer->start(1000);

    pingPanel = new TextShowWidget(this);
    pingPanel->hide();
    pingProcess = new QProcess(this);
    pingProcess->setProcessChannelMode(QProcess::MergedChannels);
    pingTimer = new QTimer(this);
    connect(serverEdit, &EditIP::textchange, this, [this] { pingEdit->setText(serverEdit->getAddress()); });
    connect(pingTimer, &QTimer::timeout, this, &NetworkSettingDialog::readPing);
    connect(pingPanel, &TextShowWidget::sigHideWidget, this, &NetworkSettingDialog::stopPing);
    connect(pingButton_, &QPushButton::clicked, this, &NetworkSettingDialog::startPing);

    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setDefaultWgt(this, QString());
    // the right column: the dialog less its margins, the card list, the gap and a check mark
    const int column = 1280 - 16 - 700 - 40;
    const int checkRoom = column - 44;
    fitCheckText(netCheck, checkRoom);
    fitCheckText(videoCheck, checkRoom);
    // the server address's title in the type of the labels around it: its four
    // fields give it the room it needs (three digits still fit them)
    constexpr int kDotsAndGaps = 80;
    const int title = std::max(160, serverEdit->titleWidthNeeded());
    serverEdit->setTitleWidth(title);
    const int field = std::clamp((column - title - kDotsAndGaps) / 4, 60, 80);
    for (int i = 0; i < 4; ++i)
        serverEdit->octet(i)->setFixedWidth(field);
}

NetworkSettingDialog::~NetworkSettingDialog()
{
    chkTimer->stop();
    ppyTimer->stop();
    NetworkManager::getInstance()->NDSpeed_Touch(false, 500);
    stopPing();
}

QWidget* NetworkSettingDialog::cardList() const
{
    return scroll_->widget();
}

bool NetworkSettingDialog::ininconfig()
{
    QFile f(ORV_NETMN::configPath());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    const QJsonObject o = doc.object();
    for (const auto& key : {std::make_pair("devicename", &stuconfig::devicename),
                            std::make_pair("serveraddr", &stuconfig::serveraddr),
                            std::make_pair("serverport", &stuconfig::serverport)}) {
        if (o.value(key.first).isString())
            config.*key.second = o.value(key.first).toString();
    }
    for (const auto& key : {std::make_pair("device_worknetfunc", &stuconfig::device_worknetfunc),
                            std::make_pair("device_workvideo", &stuconfig::device_workvideo)}) {
        if (o.value(key.first).isBool())
            config.*key.second = o.value(key.first).toBool();
    }
    return true;
}

// ------------------------------------------------------------------ state timers

void NetworkSettingDialog::slotTimeout_ChKState()
{
    const QMap<QString, stu_speedinfo>& speeds = NetworkManager::getInstance()->speedMap;
    for (auto it = speeds.constBegin(); it != speeds.constEnd(); ++it) {
        auto* row = static_cast<Network_CardItem*>(cardRows.value(it.key()));
        if (!row)
            continue;
        row->chgHardWare(it.value().active);
        row->updateSpeed(it.value().speed);
    }
}

void NetworkSettingDialog::slotTimeout_PPYState()
{
    stateLabel->setText(text(NetCardRules::linkStateRow(ORV_NETMN::instance()->isAllowSnd())));
}

// ------------------------------------------------------------------ saving

void NetworkSettingDialog::slotUpdateAll()
{
    NetworkManager* cards = NetworkManager::getInstance();
    QJsonArray wired, wifi;
    for (QWidget* w : cardRows) {
        const stu_netinfo& record = static_cast<Network_CardItem*>(w)->record();
        (record.iswifi ? wifi : wired).append(cards->stu2json(record));
    }
    const auto document = [](const QJsonArray& list) {
        return QJsonDocument(QJsonObject{{"netcard_info", list}}).toJson(QJsonDocument::Indented);
    };
    NetSysPaths::write(NetSysPaths::kWiredFile, document(wired), false);
    // The Wi-Fi file holds pass phrases.
    NetSysPaths::write(NetSysPaths::kWifiFile, document(wifi), true);

    cards->initnetcard(true);
    const QMap<QString, stu_netinfo> records = cards->readNetInfo();
    for (auto it = cardRows.constBegin(); it != cardRows.constEnd(); ++it) {
        if (records.contains(it.key()))
            static_cast<Network_CardItem*>(it.value())->reload_information(records.value(it.key()));
    }
    update();
}

void NetworkSettingDialog::slotUpdatePPY()
{
    config.device_worknetfunc = netCheck->isChecked();
    config.device_workvideo = videoCheck->isChecked();
    config.devicename = idEdit->text();
    config.serveraddr = serverEdit->getAddress();
    config.serverport = portEdit->text();

    QJsonObject fields{{"device_worknetfunc", config.device_worknetfunc},
                       {"device_workvideo", config.device_workvideo},
                       {"devicename", config.devicename},
                       {"serveraddr", config.serveraddr},
                       {"serverport", config.serverport}};
    if (!ORV_NETMN::getConfigField("videoapp_dir").isValid())
        fields.insert("videoapp_dir", config.videoapp_dir);
    if (!ORV_NETMN::getConfigField("workspace").isValid())
        fields.insert("workspace", config.workspace);
    if (!ORV_NETMN::setConfigFields(fields))
        qWarning() << "network settings: cannot write" << ORV_NETMN::configPath();

    ORV_NETMN* link = ORV_NETMN::instance();
    link->setWorkTask(config.device_worknetfunc, config.device_workvideo);
    link->InitStart();
}

// ------------------------------------------------------------------ ping

void NetworkSettingDialog::startPing()
{
    const QPoint at = pingButton_->mapTo(this, QPoint(0, 0));
    pingPanel->move(at.x(), at.y() + pingButton_->height() + 70);
    pingPanel->show();
    pingPanel->raise();
    pingPanel->textBrowser->clear();
    pingProcess->close();

    const QStringList args = NetCardRules::pingArguments(pingEdit->text());
    if (args.isEmpty()) {
        // nothing runs; the operator reads why
        pingPanel->textBrowser->append(
            QString("ping: \"%1\" is not an IPv4 address or host name").arg(pingEdit->text().trimmed()));
        return;
    }
    pingProcess->start("ping", args, QIODevice::ReadWrite);
    if (!pingProcess->waitForStarted(30000))
        pingPanel->textBrowser->append("ping: " + pingProcess->errorString());
    pingTimer->start(100);
}

void NetworkSettingDialog::readPing()
{
    if (pingProcess->bytesAvailable() <= 0)
        return;
    QByteArray bytes = pingProcess->readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    QString output = QString::fromLocal8Bit(bytes);
    output.chop(1);  // the line end
    pingPanel->textBrowser->append(output);
}

void NetworkSettingDialog::stopPing()
{
    pingProcess->close();
    pingTimer->stop();
    pingPanel->textBrowser->clear();
}
