#pragma once
// The zoom and pan buttons belong to the camera view shown alone. While a page
// stands over the views (the settings dialog and the pages and windows opened
// from it, the help, the statistics and the temperature page) they are put
// away, so that nothing of them shows beside or over the page and no tap meant
// for the page reaches them; they come back as they were when the last such
// page has closed. The region editor is no such
// page: its panel stands beside them, and the operator zooms the picture drawn on.

#include <QObject>
#include <QPointer>
#include <QVector>

class QWidget;

class ZoomCover : public QObject
{
    Q_OBJECT
public:
    explicit ZoomCover(QObject* parent = nullptr);

    // A page that covers the zoom buttons while it is on show (watched once).
    void watch(QWidget* page);
    // Whether a watched page is on show.
    bool covered() const;

signals:
    // A watched page came or went.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVector<QPointer<QWidget>> pages_;
    const QObject* leaving_ = nullptr;   // the page being hidden, while its hide is told
};
