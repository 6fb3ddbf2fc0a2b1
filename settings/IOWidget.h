#pragma once
// The multiple-detection IO settings page of the settings dialog (its content
// comes later).

#include <QWidget>

class IOWidget : public QWidget
{
    Q_OBJECT
public:
    explicit IOWidget(QWidget* parent);
};
