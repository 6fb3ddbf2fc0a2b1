#pragma once
// The part of the screen a standing box may take. Side panels that must stay in
// sight and in reach while a box stands (the alarm panel with its answers) are
// kept clear: a box stands at the screen's centre where that is clear of them,
// else centred in the room beside them, narrower when that room is narrower
// than the box. The panels tell when they come, go or move.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QVector>

class QWidget;

class BoxRoom : public QObject
{
    Q_OBJECT
public:
    static BoxRoom& instance();

    // A panel standing at the left or right edge of the screen, kept clear of
    // while it is visible.
    void keepClear(QWidget* panel);

    // The part of a screen of `screen` a box may take with panels at `panels`
    // (screen coordinates): between the panels, less a margin on each side.
    static QRect room(QSize screen, const QVector<QRect>& panels);
    // The same with the visible panels kept clear of now.
    QRect room(QSize screen) const;

    // Where a box of `size` stands on a screen of `screen` with panels at
    // `panels` (screen coordinates), as wide as the room the panels leave allows
    // (less a margin each side).
    static QRect place(QSize size, QSize screen, const QVector<QRect>& panels);
    // The same with the visible panels kept clear of now.
    QRect place(QSize size, QSize screen) const;

    // The visible panels (screen coordinates).
    QVector<QRect> panels() const;

    // A box that asks began or ended: the notices standing without asking keep
    // clear of a box that asks for input (ModalBox::inputAreas).
    void boxesChanged() { emit changed(); }

    static constexpr int kMargin = 10;

signals:
    // A panel came, went, moved or changed its size, or a box that asks came or went.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BoxRoom() = default;
    QVector<QPointer<QWidget>> panels_;
};
