#pragma once
// The version download page's own message box: type 0 a text only (shown
// while a download runs), type 1 the text and a confirm button, type 2 a
// question with yes (accept) and no (reject). Run with exec() or show().

#include <QDialog>
#include <QString>

class ColorButton;

class v_SelectBox : public QDialog
{
    Q_OBJECT
public:
    v_SelectBox(int x, int y, QWidget* parent, int type);
    ~v_SelectBox() override;

    // The text shown from the next paint on.
    void setText(const QString& text);

    QString text() const { return text_; }
    int type() const { return type_; }
    ColorButton* firstButton() const { return first_; }
    ColorButton* secondButton() const { return second_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ColorButton* first_ = nullptr;
    ColorButton* second_ = nullptr;
    QString text_;
    int x_ = 0;
    int y_ = 0;
    int type_ = 0;
};
