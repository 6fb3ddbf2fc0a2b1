// A network card's row and its edit dialog.

#include "NetPagesFixture.h"
#include "network/netcards/Network_CardItem.h"
#include "network/netcards/Network_CardItem_SetDia.h"
#include "ui/editors/Edit.h"
#include "ui/editors/EditIP.h"
#include "tests/support/screen/ScreenCheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using namespace netpages;

namespace {
// Fields not set here keep the struct's defaults, so tests that depend on use or ispriority set
// them themselves.
stu_netinfo wired(const QString& name = "eth0")
{
    stu_netinfo info;
    info.name = name;
    info.mac = "00:11:22:33:44:55";
    info.address = "10.0.0.5";
    info.netmask = "255.255.255.0";
    info.gateway = "10.0.0.1";
    info.dns = "10.0.0.2";
    info.describe = "LAN";
    info.status = "ok";
    return info;
}

stu_netinfo wifi(const QString& hotname = QString())
{
    stu_netinfo info = wired("wlan0");
    info.iswifi = true;
    info.hotname = hotname;
    info.passwd = "pass-phrase";
    return info;
}
} // namespace

class CardItemTest : public NetPagesTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since the steps below build on it.
        NetPagesTest::SetUp();
        writeStandardCards();
        // A fixed scan result takes the place of a real adapter. Its order matters: tests expect
        // "plant-floor" at index 0 and "office" at index 1.
        NetworkManager::setScanSource([](const QString&) {
            return QByteArray("  ESSID:\"plant-floor\"\n  ESSID:\"office\"\n");
        });
        // The manager is a singleton, so a preferred card left by an earlier test would change
        // which records are written with the mark.
        NetworkManager::getInstance()->priorityCard.clear();
    }

    // Presses a row's edit button; the script acts on its dialog.
    void edit(Network_CardItem& row, std::function<void(Network_CardItem_SetDia*)> action)
    {
        // The script is registered before the button signal is emitted, so it is ready when the
        // dialog opens.
        DialogScript script;
        script.on<Network_CardItem_SetDia>(std::move(action));
        row.editButton()->released();
        // Both conditions are needed: the handler has run, and its dialog has closed. Otherwise
        // the checks after edit() could read the row before the result is taken over. A failed
        // ASSERT leaves this helper but not the calling test.
        ASSERT_TRUE(waitUntil([&] { return script.pending() == 0 && !QApplication::activeModalWidget(); }));
    }
};

// The dialog has no widgets for use, hotname and passwd on a wired card, so getNetINfo() has to
// carry them over from the record it was given. Building the result from widgets alone would lose
// them on save.
TEST_F(CardItemTest, WiredDialogHasNoWifiRowsAndKeepsWifiFields)
{
    stu_netinfo info = wired();
    info.use = false;
    info.hotname = "kept";
    info.passwd = "kept-too";
    Network_CardItem_SetDia dialog(info, nullptr);
    EXPECT_EQ(dialog.size(), QSize(800, 500));
    EXPECT_EQ(dialog.findChild<QComboBox*>("QComboBox_pComUse"), nullptr);
    EXPECT_EQ(dialog.findChild<Edit*>("Edit_editPasswd"), nullptr);
    EXPECT_EQ(dialog.findChild<EditIP*>("IPAddressEdite_Route")->getAddress(), "10.0.0.1");

    // "Automatically" keeps the static fields in the record
    dialog.findChild<QComboBox*>("QComboBox_pComTool")->setCurrentIndex(1);
    // Index 1 turns DHCP on. The addresses must survive, so that switching back to manual later
    // finds the old values.
    const stu_netinfo out = dialog.getNetINfo();
    EXPECT_TRUE(out.isdhcp);
    EXPECT_EQ(out.address, "10.0.0.5");
    EXPECT_EQ(out.netmask, "255.255.255.0");
    EXPECT_EQ(out.gateway, "10.0.0.1");
    EXPECT_EQ(out.dns, "10.0.0.2");
    EXPECT_FALSE(out.use);
    EXPECT_EQ(out.hotname, "kept");
    EXPECT_EQ(out.passwd, "kept-too");
    EXPECT_EQ(out.mac, info.mac);
    EXPECT_EQ(out.status, "ok");
}

// The list of found networks and the name field are separate: the list shows its first entry at
// once, but the name changes when an entry is picked. Opening the dialog and confirming it must
// not join the card to the first network found.
TEST_F(CardItemTest, WifiDialogScansAndKeepsAnEmptyNetworkName)
{
    Network_CardItem_SetDia dialog(wifi(), nullptr);
    EXPECT_EQ(dialog.size(), QSize(800, 800));
    auto* found = dialog.findChild<QComboBox*>("QComboBox_pLabHotName");
    auto* name = dialog.findChild<Edit*>("Edit_editHotName");
    ASSERT_TRUE(found && name);
    // The two scanned names; an empty stored name adds no entry of its own.
    EXPECT_EQ(found->count(), 2);
    EXPECT_EQ(found->currentText(), "plant-floor");
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_TRUE(dialog.getNetINfo().hotname.isEmpty()) << "nothing picked: the name stays empty";
    EXPECT_EQ(dialog.findChild<Edit*>("Edit_editPasswd")->echoMode(), QLineEdit::Password);

    // Moving from index 0 to 1 is a real change of selection, and it fills the name.
    found->setCurrentIndex(1);
    EXPECT_EQ(dialog.getNetINfo().hotname, "office");

    dialog.findChild<QComboBox*>("QComboBox_pComUse")->setCurrentIndex(1);
    EXPECT_FALSE(dialog.getNetINfo().use);
}

TEST_F(CardItemTest, StoredNetworkNotSeenByTheScanIsOffered)
{
    Network_CardItem_SetDia dialog(wifi("warehouse"), nullptr);
    auto* found = dialog.findChild<QComboBox*>("QComboBox_pLabHotName");
    // Two scanned names plus the stored one, which is also preselected, so a network that is out
    // of range is not replaced by one that was seen.
    EXPECT_EQ(found->count(), 3);
    EXPECT_EQ(found->currentText(), "warehouse");
    EXPECT_EQ(dialog.findChild<Edit*>("Edit_editHotName")->text(), "warehouse");
    EXPECT_EQ(dialog.getNetINfo().hotname, "warehouse");
}

TEST_F(CardItemTest, RowShowsTheRecord)
{
    stu_netinfo info = wifi();
    info.use = false;
    info.ispriority = true;
    Network_CardItem row(info, nullptr);
    EXPECT_EQ(row.size(), QSize(680, 120));
    // Building a row from a marked record already sets the manager's preferred card; no dialog is
    // needed.
    EXPECT_EQ(NetworkManager::getInstance()->priorityCard, "wlan0");
    EXPECT_EQ(row.findChild<QLabel*>("labip")->text(), "10.0.0.5");
    EXPECT_EQ(row.findChild<QLabel*>("labpriority")->text(), gaLanStr[622][gLan]);
    EXPECT_FALSE(row.findChild<QLabel*>("labuse")->isHidden()) << "a disabled Wi-Fi card is marked";
    // The border starts red and turns green once chgHardWare(true) reports the hardware.
    EXPECT_TRUE(row.styleSheet().contains("solid red"));
    row.chgHardWare(true);
    EXPECT_TRUE(row.styleSheet().contains("solid green"));
    row.updateSpeed("1.00 KB/s");
    EXPECT_EQ(row.findChild<QLabel*>("labspeed")->text(), "1.00 KB/s");

    // The same name but a wired, unmarked record: the reload must also clear the disabled and
    // preferred marks left by the previous record, not just fill in new texts.
    stu_netinfo changed = wired("wlan0");
    changed.address = "10.9.9.9";
    row.reload_information(changed);
    EXPECT_EQ(row.findChild<QLabel*>("labip")->text(), "10.9.9.9");
    EXPECT_TRUE(row.findChild<QLabel*>("labuse")->isHidden());
    EXPECT_TRUE(row.findChild<QLabel*>("labpriority")->text().isEmpty());
    EXPECT_EQ(row.findChild<QLabel*>("labname")->text(), "wlan0");

    for (int lan : {0, 3}) {
        // The language is set before the row is built, so this checks what construction does with
        // it.
        gLan = lan;
        Network_CardItem localised(wired(), nullptr);
        EXPECT_EQ(localised.findChild<QLabel*>("labtip")->isHidden(), lan == 3) << "Japanese hides the description";
    }
}

// Runs through four languages, two card kinds and the widest speed texts. The texts come from
// NetCardRules, whose own test checks that real speeds fit their shapes, so the two tests together
// cover what a row has to show.
TEST_F(CardItemTest, SpeedStaysWholeUpToTheWidestText)
{
    // a disabled Wi-Fi card's row leaves the speed the least room
    stu_netinfo disabled = wifi();
    disabled.use = false;
    for (int lan = 0; lan < 4; ++lan) {
        gLan = lan;
        for (const stu_netinfo& info : {wired(), disabled}) {
            Network_CardItem row(info, nullptr);
            // The row is shown and events are processed after each text, so the check sees a
            // finished layout instead of sizes from before the change.
            row.show();
            for (const QString& speed : NetCardRules::widestSpeedTexts()) {
                row.updateSpeed(speed);
                QApplication::processEvents();
                const QStringList faults = ScreenCheck::unreadable(&row);
                EXPECT_TRUE(faults.isEmpty()) << "language " << lan << ", " << info.name.toStdString() << ": "
                                              << faults.join("; ").toStdString();
            }
        }
    }
}

TEST_F(CardItemTest, PreferredCardMarkThroughTheEditDialog)
{
    NetworkManager* cards = NetworkManager::getInstance();
    Network_CardItem eth0(wired("eth0"), nullptr);
    Network_CardItem eth1(wired("eth1"), nullptr);
    QSignalSpy save(&eth1, &Network_CardItem::sigUpdateAll);

    // ticking makes eth1 the preferred card; the others are written without the mark
    edit(eth1, [](Network_CardItem_SetDia* d) {
        d->findChild<QCheckBox*>("RouteMetric")->setChecked(true);
        d->okButton()->pressed();
    });
    EXPECT_EQ(cards->priorityCard, "eth1");
    EXPECT_TRUE(eth1.record().ispriority);
    EXPECT_TRUE(cards->stu2json(eth1.record()).value("ispriority").toBool());
    // A copy of eth0's record with the mark forced on, as an outdated record might have it. It is
    // written without the mark because the manager goes by priorityCard and not by the flag alone.
    stu_netinfo oldMark = eth0.record();
    oldMark.ispriority = true;
    EXPECT_FALSE(cards->stu2json(oldMark).value("ispriority").toBool());
    // The spy waits for a signal still to come; the delay before the save leaves time for edit()
    // to return first.
    EXPECT_TRUE(save.wait(2000)) << "the page is asked to save 100 ms later";
    EXPECT_EQ(save.count(), 1);

    // unticking leaves no preferred card
    edit(eth1, [](Network_CardItem_SetDia* d) {
        d->findChild<QCheckBox*>("RouteMetric")->setChecked(false);
        d->okButton()->pressed();
    });
    // With no preferred card, eth1's record and the outdated eth0 copy are both written unmarked;
    // unticking does not hand the mark to another card.
    EXPECT_FALSE(cards->stu2json(eth1.record()).value("ispriority").toBool());
    EXPECT_FALSE(cards->stu2json(oldMark).value("ispriority").toBool());
    EXPECT_TRUE(save.wait(2000));

    // cancel changes nothing and asks for no save
    save.clear();
    edit(eth1, [](Network_CardItem_SetDia* d) {
        d->findChild<EditIP*>("IPAddressEdite_IP")->setAddress("10.7.7.7");
        d->reject();
    });
    EXPECT_EQ(eth1.record().address, "10.0.0.5");
    // 300 ms is well past the 100 ms save delay, so a save wrongly started by the cancel would
    // have arrived by now.
    settle(300);
    EXPECT_EQ(save.count(), 0);
}

// Each marked row overwrites the manager's preferred card when it is built, so construction order
// decides. Writing the records then repairs the conflict: one of the two keeps the mark.
TEST_F(CardItemTest, TwoPreferredCardsInTheFilesTheLastRowWins)
{
    stu_netinfo a = wired("eth0");
    stu_netinfo b = wired("eth1");
    a.ispriority = b.ispriority = true;
    Network_CardItem first(a, nullptr);
    Network_CardItem second(b, nullptr);
    NetworkManager* cards = NetworkManager::getInstance();
    EXPECT_EQ(cards->priorityCard, "eth1");
    EXPECT_FALSE(cards->stu2json(first.record()).value("ispriority").toBool());
    EXPECT_TRUE(cards->stu2json(second.record()).value("ispriority").toBool());
}
