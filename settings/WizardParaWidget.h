#pragma once
// The settings dialog (page 9 of the main window; its pages come later).

#include <QString>
#include <QWidget>

class WizardParaWidget : public QWidget
{
    Q_OBJECT
public:
    explicit WizardParaWidget(QWidget* parent);

    // Name of the parameter group at index (the dialog's group list), empty when out of range.
    QString groupName(int index) const;
};
