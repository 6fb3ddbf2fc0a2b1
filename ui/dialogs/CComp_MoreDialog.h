#pragma once
// Frameless choice dialog, 500 px wide: a title bar, an (empty) message line and
// a column of choice buttons. Touching a choice emits sigClick(its text), then
// accepts the dialog.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;

class CComp_MoreDialog : public QDialog
{
    Q_OBJECT
public:
    CComp_MoreDialog(const QString& title, QWidget* parent);

    QPushButton* addBtn(const QString& text);

    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }

signals:
    void sigClick(const QString& text);

private:
    QLabel* message_ = nullptr;
    QLabel* title_ = nullptr;
    QVBoxLayout* buttons_ = nullptr;
};
