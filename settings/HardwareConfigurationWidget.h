#pragma once
// The hardware information page (page 17 of the main window): the lines of
// "conf.txt" (name TAB value; underscores shown as blanks; a line without a
// value is a cyan heading) with the number of cameras in use on the "Count"
// line. Confirm returns to the settings dialog.

#include <QList>
#include <QMap>
#include <QPair>
#include <QWidget>

class ColorButton;
class QGridLayout;
class QLabel;

class HardwareConfigurationWidget : public QWidget
{
    Q_OBJECT
public:
    explicit HardwareConfigurationWidget(QWidget* parent);

    // The (name, value) pairs of conf.txt in file order; empty without the file.
    static void loadConfiguration(QList<QPair<QString, QString>>& list);
    // name -> value, underscores replaced in the value only.
    static void loadConfiguration(QMap<QString, QString>& map);

    QLabel* countLabel = nullptr;
    ColorButton* confirmButton() const { return confirm_; }
    QGridLayout* grid() const { return grid_; }

public slots:
    void slotConfirm();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ColorButton* confirm_ = nullptr;
    QGridLayout* grid_ = nullptr;
};
