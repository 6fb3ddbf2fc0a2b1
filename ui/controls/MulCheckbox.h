#pragma once
// Combo box whose pop-up is a list of check boxes, for choosing several entries.

#include <QComboBox>
#include <QString>

class QCheckBox;
class QListWidget;

class MulCheckbox : public QComboBox
{
    Q_OBJECT
public:
    explicit MulCheckbox(QWidget* parent);

    // Appends a check box of fixed width 200.
    QCheckBox* addChkItem(const QString& text, bool checked);

    QListWidget* listWidget() const { return list_; }

private:
    QListWidget* list_ = nullptr;
};
