#pragma once
// The shared yes/no question box (gpChooseBox), centred on the screen with its
// own size. exec() returns 1 for the left button (Yes) and 0 for the right (No).
// The buttons' captions are text rows, set in the panel's language (gLan) as it
// stands each time the box is shown.

#include <QString>

#include "ui/boxes/ModalBox.h"

class ColorButton;

class ChooseBox : public ModalBox
{
    Q_OBJECT
public:
    ChooseBox(QWidget* parent, int width, int height);

    // Stores the question; drawn at the next paint.
    void setText(const QString& text);
    QString text() const { return text_; }

    ColorButton* yesButton() const { return yes_; }
    ColorButton* noButton() const { return no_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // Background picture over the whole box; the white frame.
    void paintBackground(QPainter& p);
    void paintFrame(QPainter& p);

    // The buttons' caption rows of the text table (Yes, No unless a box says otherwise).
    void setCaptionRows(int yesRow, int noRow);

    ColorButton* yes_ = nullptr;
    ColorButton* no_ = nullptr;
    int yesRow_ = 122;
    int noRow_ = 123;
    QString text_;
    int boxW_ = 750;
    int boxH_ = 370;
};
