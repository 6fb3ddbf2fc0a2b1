#pragma once
// Frameless progress dialog of the kit: "please wait..." over a 0..100 bar and
// a cancel button, grey with an orange edge, shown as soon as a value is set.

#include <QProgressDialog>

class CComp_ProgressDialog : public QProgressDialog
{
    Q_OBJECT
public:
    explicit CComp_ProgressDialog(QWidget* parent);
};
