#pragma once
// Date and time editor with a title; sets the machine's system clock and
// hardware clock from what the operator chose.

#include <QDateTime>
#include <QString>
#include <QWidget>

class QDateEdit;
class QLabel;
class QTimeEdit;

class EditDateTime : public QWidget
{
public:
    EditDateTime(const QString& title, QWidget* parent);

    // Loads the present date and time into the two fields.
    void ShowDateTime();
    // Sets the system clock ("date -s") and then the hardware clock ("hwclock --systohc").
    void setSysDateTime();

    QDateEdit* dateField() const { return date_; }
    QTimeEdit* timeField() const { return time_; }
    QDateTime chosen() const { return chosen_; }

private:
    QDateEdit* date_ = nullptr;
    QTimeEdit* time_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QDateTime chosen_;
};
