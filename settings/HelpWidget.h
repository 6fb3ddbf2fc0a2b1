#pragma once
// The help viewer (page 12 of the main window; its content comes later).

#include <QWidget>

class HelpWidget : public QWidget
{
    Q_OBJECT
public:
    explicit HelpWidget(QWidget* parent);
};
