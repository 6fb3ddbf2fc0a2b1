#include "ui/dialogs/CComp_ProgressDialog.h"

#include "ui/dialogs/SplashFrameInit.h"

CComp_ProgressDialog::CComp_ProgressDialog(QWidget* parent) : QProgressDialog(parent)
{
    setLabelText(tr("please wait..."));
    setCancelButtonText(tr("cancel"));
    setRange(0, 100);
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setMinimumDuration(0);
    setAutoFillBackground(true);
    setStyleSheet("QProgressDialog{background-color:#606060;border:1px;border-style: solid;border-color: orange;"
                  "text-align: left;}" +
                  SplashFrameInit::barSheet());
}
