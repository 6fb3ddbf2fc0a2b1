#pragma once
// The shared warning box (gpWarnBox): a message in large red text with one
// Confirm button, 750 x 370 at the screen centre. Run modally with exec() or
// shown without blocking with show(). Showing it wakes a dark screen.

#include <QString>

#include "ui/boxes/ModalBox.h"

class ColorButton;

class WarnBox : public ModalBox
{
    Q_OBJECT
public:
    explicit WarnBox(QWidget* parent);

    // Stores the message; drawn at the next paint.
    void setText(const QString& text);
    QString text() const { return text_; }

    // Runs the box modally with text. A box already on screen without blocking
    // (a notice) is taken down first: exec() on a visible box would neither make
    // it modal nor show it again.
    int execText(const QString& text);

    // The Confirm button; its caption is English until the owner sets another.
    ColorButton* confirmButton = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void placeCentred();

    QString text_;
};
