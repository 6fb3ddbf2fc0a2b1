#pragma once
// The camera numbering dialog (page 13 of the main window; its content comes later).

#include <QWidget>

class WidgetChangeCamera : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetChangeCamera(QWidget* parent);
};
