#pragma once
// Frameless message box: the text in a white scrolling area, cancel and confirm
// below it and a close cross in the top corner. exec() gives QDialog::Accepted
// for OK, QDialog::Rejected for cancel and -1 for the cross.

#include <QDialog>
#include <QString>

class CComp_SimpMsgBox : public QDialog
{
    Q_OBJECT
public:
    CComp_SimpMsgBox(const QString& text, QWidget* parent);

    // The scroll-bar rules of the kit's scroll page on a white bar whose top
    // 40 px stay free for the close cross.
    static QString scrollBarSheet();
};
