#include "ui/controls/MulCheckbox.h"

#include <QCheckBox>
#include <QListWidget>
#include <QStyledItemDelegate>

MulCheckbox::MulCheckbox(QWidget* parent) : QComboBox(parent)
{
    // One list widget is both the model and the pop-up view (the combo box takes the view).
    list_ = new QListWidget(parent);
    setModel(list_->model());
    setView(list_);
    setItemDelegate(new QStyledItemDelegate(this));
}

QCheckBox* MulCheckbox::addChkItem(const QString& text, bool checked)
{
    auto* item = new QListWidgetItem(list_);
    auto* box = new QCheckBox(text);
    box->setFixedWidth(200);
    box->setChecked(checked);
    list_->setItemWidget(item, box);
    return box;
}
