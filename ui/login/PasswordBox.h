#pragma once
// The login box (gpPasswordBox): one password field typed on the shuffled digit
// keypad, Confirm and Cancel. The service entry (the installation's service code,
// followed by the month, day and hour "MMddhh" while passwords are in use) logs in
// at level 2, the operator password of the system parameters at level 1; a wrong
// entry logs out (level 0) and keeps the box open.

#include <QString>

#include "ui/boxes/ModalBox.h"

class ColorButton;
class Edit;

class PasswordBox : public ModalBox
{
    Q_OBJECT
public:
    explicit PasswordBox(QWidget* parent);

    Edit* passwordField() const { return field_; }
    ColorButton* confirmButton() const { return confirm_; }
    ColorButton* cancelButton() const { return cancel_; }
    int errorMark() const { return errorMark_; }

    // Level an entry logs in at: 2 service, 1 operator, 0 refused. serviceWithHour:
    // the service code must be followed by the date-and-hour suffix.
    static int entryLevel(const QString& entered, bool serviceWithHour);

public slots:
    // Checks the entry; closes the box only when it is right.
    void accept() override;
    void SlotTextChanged(QString text);
    // The digit keypad's confirm while this box is on show.
    void SlotKeypadConfirm();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // Shared by both dialogs: a correct entry closes as accepted, a wrong one
    // empties the field and shows the error. Returns the level found.
    int checkEntry(bool serviceWithHour);
    void placeCentred();
    void connectKeypad();

    ColorButton* confirm_ = nullptr;
    ColorButton* cancel_ = nullptr;
    Edit* field_ = nullptr;
    int errorMark_ = 0;
    bool touched_ = false;   // a release on the box itself is being handled
};
