#include "settings/WizardParaWidget.h"

#include "settings/ParaGroupList.h"

WizardParaWidget::WizardParaWidget(QWidget* parent) : QWidget(parent) {}

QString WizardParaWidget::groupName(int index) const { return ListParaGroups().value(index); }
