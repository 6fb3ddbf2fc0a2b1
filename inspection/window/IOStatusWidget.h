#pragma once
// The IO status panel (page 10 of the main window; its lamps come later).

#include <QWidget>

class IOStatusWidget : public QWidget
{
    Q_OBJECT
public:
    explicit IOStatusWidget(QWidget* parent);
};
