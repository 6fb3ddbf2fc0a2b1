#pragma once
// Frameless dialog with a dark title bar (title text and an OK button) and an
// empty body area that the derived dialog fills; plus the kit's style sheets for
// push buttons, line edits, combo boxes and whole pages. It is not moved by the user.

#include <QDialog>
#include <QString>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStyledItemDelegate;

class CComp_DialogFrame : public QDialog
{
    Q_OBJECT
public:
    CComp_DialogFrame(const QString& title, QWidget* parent);

    void setTitleText(QString text);
    // Inserts a widget into the title bar just before the OK button.
    void addTitleWgt(QWidget* widget);

    QWidget* body() const { return body_; }
    QLabel* titleLabel() const { return title_; }
    QPushButton* okButton() const { return ok_; }

    static void setStylePushButton(QPushButton* button, const QString& color, int fontSize, const QString& extra);
    static void setStyleLineEdit(QLineEdit* edit, const QString& extra);
    static void setStyleCombobox(QComboBox* combo, QStyledItemDelegate* delegate, const QString& extra);
    static void setDefaultWgt(QWidget* widget, const QString& extra);

    static QString comboSheet();
    static QString pageSheet();

public slots:
    virtual void acceptDialog();

private:
    QLabel* title_ = nullptr;
    QWidget* body_ = nullptr;
    QHBoxLayout* titleLayout_ = nullptr;
    QPushButton* ok_ = nullptr;
};
