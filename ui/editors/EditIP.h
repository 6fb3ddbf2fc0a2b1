#pragma once
// IPv4 address entry: a title and four octet fields of 0 to 255 typed on the
// digit keypad; every change is reported as the joined dotted address.

#include <QColor>
#include <QString>
#include <QWidget>

class Edit;
class QHBoxLayout;
class QLabel;

class EditIP : public QWidget
{
    Q_OBJECT
public:
    EditIP(const QString& title, QWidget* parent);

    // Distributes a dotted text over the four fields, one part per field.
    void setAddress(const QString& text);
    // The four fields joined with "." (an empty or non-numeric field counts as 0).
    QString getAddress();
    void setTitleColor(const QColor& c);
    // Gives the layout and then the widget the rectangle.
    void setGeometry(int x, int y, int w, int h);
    // Pixels the title takes on one line in the type its label has now (style
    // sheets applied), and the width of the title's cell (160 unless set): entries
    // stacked in one dialog share the width their widest title needs, so that
    // every title keeps the same type.
    int titleWidthNeeded();
    void setTitleWidth(int width);

    Edit* octet(int i) const { return octets_[i]; }
    QLabel* titleLabel() const { return titleLabel_; }

    // Joins four octet texts as getAddress() does.
    static QString joinOctets(const QStringList& texts);

signals:
    void textchange(QString curtext);

public slots:
    void SlotPressDot_0();
    void SlotPressDot_1();
    void SlotPressDot_2();

protected:
    // A title wider than its cell in the font the page's style gives it is drawn smaller.
    void showEvent(QShowEvent* event) override;

private:
    void pressDot(int next);

    QString title_;   // the title as given; the label shows it in the lines it takes
    QLabel* titleLabel_ = nullptr;
    QLabel* dots_[3] = {};
    Edit* octets_[4] = {};
    QHBoxLayout* layout_ = nullptr;
    QColor titleColor_ = Qt::yellow;
    QString curText_;
};
