#pragma once
// The help viewer (page 12 of the main window): the operator manual as PNG pages
// ("./help/" in Chinese, "./help-en/" otherwise, at most 50 in name order), shown
// one at a time over the whole screen with buttons to page, to jump to the alarm
// page and to return. The page shown (gHelpC) is kept between openings.

#include <QPixmap>
#include <QVector>
#include <QWidget>

class ColorButton;

// Index of the help page shown; the region editor sets it to the alarm page.
extern int gHelpC;

class HelpWidget : public QWidget
{
    Q_OBJECT
public:
    explicit HelpWidget(QWidget* parent);

    static constexpr int kMaxPages = 50;
    static constexpr int kAlarmPage = 6;

    int pageCount() const { return pages_.size(); }
    // The folder of the manual in a language column.
    static QString folder(int lan) { return lan == 0 ? "./help/" : "./help-en/"; }

public slots:
    void SlotLast();
    void SlotNext();
    void SlotAlarm();
    void SlotReturn();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVector<QPixmap> pages_;
    ColorButton* buttons_[4] = {};
};
