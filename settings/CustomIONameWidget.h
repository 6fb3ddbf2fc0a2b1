#pragma once
// The custom IO names dialog (page 15 of the main window; its content comes later).

#include <QWidget>

class CustomIONameWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CustomIONameWidget(QWidget* parent);

    // Loads the names into the dialog's fields.
    void init();
};
