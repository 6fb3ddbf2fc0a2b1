#pragma once
// Bar chart of one shift on the statistics page: per hour a green OK bar and a
// red NG bar with their counts, the hour under them and a legend at the top right.

#include <QList>
#include <QMap>
#include <QWidget>

class Histogram : public QWidget
{
    Q_OBJECT
public:
    Histogram(QWidget* parent, QList<int> hours, QList<int> ok, QList<int> ng);
    explicit Histogram(QWidget* parent);

    // Replace the counts (both, OK only, NG only) and repaint. Return true.
    bool modifyDataAxisY(QList<int> ok, QList<int> ng);
    bool modifyDataAxisY1(QList<int> ok);
    bool modifyDataAxisY2(QList<int> ng);
    // Empties the chart (no bars); the map is not used. Returns true.
    bool modifydata(QMap<int, int> data);
    // Top value = the largest OK or NG count, 0 when there is none.
    void clcMaxY();

    int barCount() const { return barCount_; }
    int topValue() const { return maxY_; }
    const QList<int>& hours() const { return hours_; }
    const QList<int>& okValues() const { return ok_; }
    const QList<int>& ngValues() const { return ng_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void recount();

    QList<int> ok_;
    QList<int> ng_;
    QList<int> hours_;
    int barCount_ = 0;
    int maxY_ = 0;
};
