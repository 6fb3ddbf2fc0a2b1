#pragma once
// Style sheets of the kit's flat, coloured look: push buttons, line edits,
// progress bars, horizontal sliders and the scroll-page sheet. Callers make a
// temporary instance without a parent, call one operation and let it go.

#include <QString>
#include <QWidget>

class QPushButton;
class QLineEdit;
class QProgressBar;
class QSlider;

class C_Type_COM : public QWidget
{
    Q_OBJECT
public:
    enum C_Color { C_Dark = 0, C_Green = 1, C_Blue = 2, C_Red = 3 };

    explicit C_Type_COM(QWidget* parent = nullptr);

    void setBtnQss(QPushButton* btn, QString normalBg, QString normalText, QString hoverBg, QString hoverText,
                   QString pressedBg, QString pressedText);
    void setBtnQss(QPushButton* btn, C_Type_COM::C_Color color);
    void setTxtQss(QLineEdit* txt, QString normalBorder, QString focusBorder);
    void setTxtQss(QLineEdit* txt, C_Type_COM::C_Color color);
    void setBarQss(QProgressBar* bar, QString background, QString chunk);
    void setBarQss(QProgressBar* bar, C_Type_COM::C_Color color);
    void setSliderQss(QSlider* slider, QString normal, QString groove, QString handle);
    void setSliderQss(QSlider* slider, C_Type_COM::C_Color color);
    QString getSlider();

public slots:
    void initForm();
};
