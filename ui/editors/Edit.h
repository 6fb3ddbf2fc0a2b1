#pragma once
// The touch line edit. Touched, it opens one of the two shared on-screen keypads
// next to itself; while it has the focus it is the main window's current edit,
// the one the keypads type into. It can clamp its text to an integer range.
//
// Flags (given at construction): 2 opens the QWERTY keypad (else the digit
// keypad); 8 places the keypad one level above the edit's parent; 16 two levels
// (ignored together with 8). Other bits have no effect.

#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>
#include <QString>

class Edit : public QLineEdit
{
    Q_OBJECT
public:
    enum Flag { CharKeypad = 2, PlaceInGrandparent = 8, PlaceInGreatGrandparent = 16 };

    // style 1 gives the kit's line-edit border (blue set).
    Edit(int flags, QWidget* parent, int style);
    ~Edit() override;

    int value() const;
    double valueToDouble() const;
    void setValue(int v);
    void setValue(double v);
    // Range of the clamp applied on every text change; -1 for either bound: no clamp.
    void setRange(int min, int max);
    void init();

    int flags() const { return flags_; }
    int rangeMin() const { return min_; }
    int rangeMax() const { return max_; }

    // Keypad input: the first character of key, replacing the text or appended.
    virtual void addValue(QString key, bool replace);
    // Keypad back-space: drops the last character; sets empty when the text is now empty.
    virtual void deleteValue(bool& empty);

    // Digit keypad input into a field that keeps an integer: replace gives the
    // key's number, otherwise value x 10 + the key's number (a key that is not a
    // number counts 0); held inside int's range, never wrapping round.
    static int typedValue(int value, const QString& key, bool replace);

    // The main window's current edit (null without a main window or when none).
    static Edit* current();
    static void setCurrent(Edit* edit);
    // Puts both keypads away (plain hide).
    static void hideKeypads();

    // Where a keypad of size pad goes in a container of size box when the edit's
    // left edge is at x and y is 5 px below its bottom edge (container
    // coordinates); showH is the screen height.
    static QPoint keypadPosition(int x, int y, QSize pad, QSize box, int showH);
    // The keypad's place that leaves the edit (`field`) and the container's buttons
    // free to read and touch: `ruled` (from keypadPosition) when it covers neither;
    // else the first of below, above, right of and left of the field that fits in
    // the container and covers neither; else the first of those (or `ruled`) that
    // leaves at least the field free; else `ruled`.
    static QPoint keypadPlace(QPoint ruled, QRect field, QSize pad, QSize box, const QVector<QRect>& buttons);

    // Where a keypad of size pad goes beside a box (window coordinates) that has
    // no room for it: below the box, else above, right of or left of it, the
    // first that fits in the window; else the box moves up (box is changed) so
    // that it and the keypad under it fit one above the other.
    static QPoint keypadBesideBox(QRect& box, QSize pad, QSize window);

signals:
    void sig_Dot();

public slots:
    void SlotRange(QString text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openKeypad();
    void releaseCurrent();

    int flags_ = 0;
    int min_ = -1;
    int max_ = -1;
};
