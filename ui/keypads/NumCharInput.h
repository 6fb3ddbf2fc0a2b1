#pragma once
// The shared QWERTY keypad (gpNumCharPad): a digit row with underscore, three
// letter rows that switch between lower case, upper case and punctuation,
// back-space and confirm. It appends to the main window's current edit.
//
// The labels of the symbol toggle and the caps key show the mode: toggle
// "symbol" + caps "Lower" in lower case, toggle "symbol" + caps "Capital" in upper
// case, toggle "character" + caps "Lower" in punctuation.

#include <QWidget>

class ColorButton;
class QButtonGroup;

class NumCharInput : public QWidget
{
    Q_OBJECT
public:
    enum Key { kCharKeys = 37, kSymbolKey = 37, kCapsKey = 38, kBackKey = 39, kConfirmKey = 40, kKeyCount = 41 };
    enum Mode { Lower, Upper, Punctuation };

    explicit NumCharInput(QWidget* parent);
    ~NumCharInput() override;

    ColorButton* key(int i) const { return keys_[i]; }
    Mode mode() const { return mode_; }

public slots:
    void SlotChgChar_Punc();
    void setContent(int id);
    void eraseContent();
    void HideUpdate();
    void SlotCap();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setMode(Mode mode);
    void setKeyText(int i, const QString& text);

    QButtonGroup* group_ = nullptr;
    ColorButton* keys_[kKeyCount] = {};
    Mode mode_ = Lower;
};
