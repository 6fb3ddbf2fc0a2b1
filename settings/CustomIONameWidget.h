#pragma once
// The custom IO names dialog (page 15 of the main window): the machine function
// of each of the 8 physical inputs and 8 physical outputs, chosen from the
// function-name tables. Confirm writes the 16 indices into the edit copy and the
// IO settings page's working copy, then returns to the settings dialog.

#include <QWidget>

class ColorButton;
class ComboBox;
class IOWidget;
class QGridLayout;
class QLabel;
class WizardParaWidget;

class CustomIONameWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CustomIONameWidget(QWidget* parent);

    // Sets the combos from the IO settings page's name indices.
    void init();

    ComboBox* inputCombo(int i) const { return i >= 0 && i < 8 ? inputs_[i] : nullptr; }
    ComboBox* outputCombo(int i) const { return i >= 0 && i < 8 ? outputs_[i] : nullptr; }
    ColorButton* confirmButton() const { return confirm_; }

public slots:
    void accept();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    WizardParaWidget* settings_ = nullptr;
    IOWidget* io_ = nullptr;
    ComboBox* inputs_[8] = {};
    ComboBox* outputs_[8] = {};
    QLabel* inputLabels_[8] = {};
    QLabel* outputLabels_[8] = {};
    ColorButton* confirm_ = nullptr;
    QGridLayout* grid_ = nullptr;
};
