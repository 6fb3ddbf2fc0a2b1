#pragma once
// The settings dialog (page 9 of the main window; its pages come later).

#include <QWidget>

class WizardParaWidget : public QWidget
{
    Q_OBJECT
public:
    explicit WizardParaWidget(QWidget* parent);
};
