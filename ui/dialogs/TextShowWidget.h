#pragma once
// 560 x 300 frameless text panel: a read-only text browser with a close button
// in its top-right corner; closing is reported with sigHideWidget().

#include <QWidget>

class QPushButton;
class QTextBrowser;

class TextShowWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TextShowWidget(QWidget* parent);

    QTextBrowser* textBrowser = nullptr;
    QPushButton* closeButton() const { return close_; }

signals:
    void sigHideWidget();

private:
    QPushButton* close_ = nullptr;
};
