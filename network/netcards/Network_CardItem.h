#pragma once
// One network card on the network settings page: name, hardware address,
// receive speed, address, mask, gateway, description, the preferred-card mark,
// a warning mark for a disabled Wi-Fi card, a link bar (green running, red not)
// and the edit button, which opens the card's edit dialog. An accepted edit
// updates the row's record and, 100 ms later, asks the page to save every card
// (sigUpdateAll); the labels change when the page reloads the row.

#include "network/netcards/NetCardInfo.h"

#include <QWidget>

class QLabel;
class QPushButton;

class Network_CardItem : public QWidget
{
    Q_OBJECT
public:
    // A preferred card becomes the card manager's preferred card.
    Network_CardItem(const stu_netinfo& info, QWidget* parent);

    void chgHardWare(bool running);
    void updateSpeed(const QString& speed);

    const stu_netinfo& record() const { return info; }
    QPushButton* editButton() const { return editButton_; }

signals:
    void sigUpdateAll();

public slots:
    void reload_information(stu_netinfo newinfo);
    void slotChgCardInfo();

private:
    QLabel* textLabel(const QString& name, const QString& text);

    stu_netinfo info;
    QLabel* speedLabel = nullptr;
    QPushButton* editButton_ = nullptr;
};
