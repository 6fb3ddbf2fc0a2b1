#pragma once
// The hardware information page (page 17 of the main window; its content comes later).

#include <QWidget>

class HardwareConfigurationWidget : public QWidget
{
    Q_OBJECT
public:
    explicit HardwareConfigurationWidget(QWidget* parent);
};
