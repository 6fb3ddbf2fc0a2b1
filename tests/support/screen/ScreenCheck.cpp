/*
 * Finds out which texts a widget tree really paints and judges whether they can be read. record()
 * renders the tree into a paint device whose engine keeps texts and drops shapes, while an event
 * filter notes which widget is painting. The resulting Seen entries go to judge(), or, reduced to
 * DrawnText, to the searches by wording, script and language. unreadable() does this for the
 * widget and then for the lists of its visible combo boxes. The image helpers work on pixels and
 * files and need no recording.
 */
#include "tests/support/screen/ScreenCheck.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "ScreenshotFolder.h"
#include "app/Globals.h"

namespace {

// A text as the recorder saw it, with the widget whose paint event drew it.
struct Seen
{
    DrawnText text;
    // Turns null when the widget is deleted, so a record may outlive what it describes.
    QPointer<QWidget> widget;
    QPointF pen;    // device point where the next glyph of the line would go
};

double screenDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

// Keeps the texts; draws nothing else.
class RecordingEngine final : public QPaintEngine
{
public:
    // Claims all features so that QPainter passes its calls on instead of emulating what an engine
    // lacks.
    explicit RecordingEngine(QSize size) : QPaintEngine(QPaintEngine::AllFeatures), size_(size) {}

    QList<Seen> seen;
    QPointer<QWidget> painting;  // the widget whose paint event runs

    bool begin(QPaintDevice*) override
    {
        // A new painter starts untransformed; a transform left from the last one would shift its
        // texts.
        transform_ = QTransform();
        return true;
    }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override
    {
        // Text positions arrive in the painter's own coordinates; the transform kept here turns
        // them into device points.
        if (state.state() & QPaintEngine::DirtyTransform)
            transform_ = state.transform();
    }
    // Pictures and shapes are dropped from here on, so a caption that arrives inside a pixmap or
    // as a path is not recorded as text.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF& at, const QTextItem& item) override
    {
        const QString text = item.text();
        const QFont font = item.font();
        // Blank text makes no entry of its own, but it has to move the pen on: otherwise the next
        // piece of the line would start too far right to join.
        if (text.trimmed().isEmpty()) {
            // a space between two pieces of one line
            const QPointF start = transform_.map(at);
            if (!seen.isEmpty() && seen.last().widget == painting && std::abs(seen.last().pen.y() - start.y()) < 0.5
                && std::abs(seen.last().pen.x() - start.x()) < 1.0) {
                seen.last().text.text += text;
                seen.last().pen = transform_.map(at + QPointF(QFontMetricsF(font).horizontalAdvance(text), 0));
            }
            return;
        }
        Seen s;
        s.widget = painting;
        s.text.text = text;
        // The root of the determinant is the mean scale: twice the width and twice the height give
        // 4, so 2; a pure rotation gives 1.
        const double scale = std::sqrt(std::abs(transform_.determinant()));
        // A font set in points reports a pixel size of -1 and is converted: 12 pt at 96 dpi is 12
        // * 96 / 72 = 16 px, and a painter scaled by 0.5 makes that 8.
        s.text.pixelSize = (font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * screenDpi() / 72.0) * scale;
        // the glyphs' ink, across no wider than the advance (a glyph's overhang of a
        // pixel past its advance is drawn by no widget that fits its text)
        const QFontMetricsF metrics(font);
        QRectF ink = metrics.tightBoundingRect(text);
        ink.setLeft(std::max(ink.left(), 0.0));
        ink.setRight(std::min(ink.right(), metrics.horizontalAdvance(text)));
        s.text.ink = transform_.mapRect(ink.translated(at));
        // The system clip is the area Qt allows the painting widget; an empty one is taken as no
        // limit but the device itself.
        QRegion room = systemClip();
        if (room.isEmpty())
            room = QRegion(QRect(QPoint(0, 0), size_));
        // half a pixel of anti-aliasing on each side is not a cut
        const QRect inner = s.text.ink.adjusted(1.5, 1.5, -1.5, -1.5).toAlignedRect();
        s.text.cut = inner.isValid() && !QRegion(inner).subtracted(room).isEmpty();
        s.pen = transform_.map(at + QPointF(QFontMetricsF(font).horizontalAdvance(text), 0));
        // A line mixing scripts (Latin and Chinese) comes in pieces, one per font:
        // a piece that goes on where the last one ended joins it.
        if (!seen.isEmpty()) {
            Seen& last = seen.last();
            const QPointF start = transform_.map(at);
            // The piece must come from the same widget, lie within half a pixel of the last line's
            // height and start within one pixel of its pen. With the pen at (40, 20), a start at
            // (40.6, 20.2) joins and one at (42, 20) opens a new entry.
            if (last.widget == s.widget && std::abs(last.pen.y() - start.y()) < 0.5
                && std::abs(last.pen.x() - start.x()) < 1.0) {
                last.text.text += text;
                last.text.ink = last.text.ink.united(s.text.ink);
                last.text.cut = last.text.cut || s.text.cut;
                // A joined line is judged by its worst piece: the smallest type counts, and one
                // cut piece makes the whole line cut.
                last.text.pixelSize = std::min(last.text.pixelSize, s.text.pixelSize);
                last.pen = s.pen;
                return;
            }
        }
        seen << s;
    }

private:
    QSize size_;
    QTransform transform_;
};

class RecordingDevice final : public QPaintDevice
{
public:
    explicit RecordingDevice(QSize size) : engine(size), size_(size) {}
    ~RecordingDevice() override = default;
    // Qt declares this function const yet wants an engine it can change, hence the cast. The
    // engine is a member of the device and goes with it.
    QPaintEngine* paintEngine() const override { return const_cast<RecordingEngine*>(&engine); }
    RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        const int dpi = qRound(screenDpi());
        switch (m) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        // Whole-number arithmetic with 25.4 mm to the inch: 960 px at 96 dpi is 960 * 254 / (10 *
        // 96) = 254 mm.
        case PdmWidthMM: return size_.width() * 254 / (10 * dpi);
        case PdmHeightMM: return size_.height() * 254 / (10 * dpi);
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return dpi;
        // With a ratio of 1, recorded device points have the same unit as widget coordinates.
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize size_;
};

// Notes which widget's paint event is running.
class PaintWatch final : public QObject
{
public:
    explicit PaintWatch(RecordingEngine* engine) : engine_(engine) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType())
            engine_->painting = static_cast<QWidget*>(o);
        // Lets the event through. The filter runs before the widget's own paint event, so
        // `painting` is already right when its texts arrive.
        return false;
    }

private:
    RecordingEngine* engine_;
};

// Gives the texts in the order they were painted, which the joining of pieces relies on.
QList<Seen> record(QWidget* root)
{
    // Pending layout and resize events are handled first, so that the size read next is the
    // current one.
    QApplication::processEvents();
    RecordingDevice device(root->size());
    {
        // The watch lives for the render call alone, so later paint events cannot reach an engine
        // that is gone.
        PaintWatch watch(&device.engine);
        root->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    return device.engine.seen;
}

QString describe(const QWidget* w)
{
    if (!w)
        return "?";
    QString name = w->metaObject()->className();
    if (!w->objectName().isEmpty())
        name += " " + w->objectName();
    return name;
}

// A text that scrolls inside its widget may leave the visible part on purpose.
bool scrolls(const QWidget* w)
{
    if (!w)
        return false;
    if (qobject_cast<const QLineEdit*>(w))
        return true;
    // The contents of a scroll area are painted on its viewport, so that is the widget the record
    // names.
    const QWidget* parent = w->parentWidget();
    const auto* area = parent ? qobject_cast<const QAbstractScrollArea*>(parent) : nullptr;
    return area && area->viewport() == w;
}

void judge(const QList<Seen>& seen, const QString& where, QStringList& faults)
{
    for (const Seen& s : seen) {
        const QString what = QString("%1%2 \"%3\"").arg(where, describe(s.widget), s.text.text.trimmed());
        // The margin of 0.01 keeps rounding in the scale from failing a text of exactly
        // kMinPixels.
        if (s.text.pixelSize + 0.01 < ScreenCheck::kMinPixels)
            faults << QString("%1: %2 px type").arg(what).arg(s.text.pixelSize, 0, 'f', 1);
        if (s.text.cut && !scrolls(s.widget))
            faults << QString("%1: cut (ink %2,%3 %4x%5)")
                          .arg(what)
                          .arg(s.text.ink.x(), 0, 'f', 0)
                          .arg(s.text.ink.y(), 0, 'f', 0)
                          .arg(s.text.ink.width(), 0, 'f', 0)
                          .arg(s.text.ink.height(), 0, 'f', 0);
        // U+2026 is the ellipsis Qt puts in when it elides a text; a caption written with one is
        // reported too.
        if (s.text.text.contains(QChar(0x2026)))
            faults << what + ": shortened";
    }
}
}  // namespace

QList<DrawnText> ScreenCheck::textsDrawn(QWidget* root)
{
    QList<DrawnText> texts;
    for (const Seen& s : record(root))
        texts << s.text;
    return texts;
}

QStringList ScreenCheck::unreadable(QWidget* root)
{
    QStringList faults;
    judge(record(root), QString(), faults);
    // The list of a combo box is a window of its own and is not painted with root, so each one is
    // opened, recorded and closed again.
    for (QComboBox* combo : root->findChildren<QComboBox*>()) {
        // A box without entries opens no list, so there would be nothing to record.
        if (!combo->isVisibleTo(root) || combo->count() == 0)
            continue;
        combo->showPopup();
        // Gives the list the chance to be laid out before it is recorded.
        QApplication::processEvents();
        QWidget* popup = combo->view()->window();
        const QString where = QString("list of %1: ").arg(describe(combo));
        const QList<Seen> rows = record(popup);
        judge(rows, where, faults);
        // the rows in the type of the box itself, not in some smaller default
        const double boxPixels = QFontInfo(combo->font()).pixelSize();
        // One pixel of slack: under a 16 px box, rows of 15 px pass and rows of 14.9 px are
        // reported.
        for (const Seen& s : rows)
            if (s.text.pixelSize + 1 < boxPixels)
                faults << QString("%1\"%2\": %3 px rows under a %4 px box")
                              .arg(where, s.text.text.trimmed())
                              .arg(s.text.pixelSize, 0, 'f', 1)
                              .arg(boxPixels);
        combo->hidePopup();
        QApplication::processEvents();
    }
    faults.removeDuplicates();
    return faults;
}

// Compares whole texts, with outer white space removed and inner runs made one space: "Mold  1 "
// matches "Mold 1", but "Mold" does not.
bool ScreenCheck::shows(const QList<DrawnText>& texts, const QString& text)
{
    const QString wanted = text.simplified();
    for (const DrawnText& t : texts)
        if (t.text.simplified() == wanted)
            return true;
    return false;
}

// Adds a text once, at its first Han character. Japanese kanji belong to that script too, kana do
// not.
QStringList ScreenCheck::withHan(const QList<DrawnText>& texts)
{
    QStringList found;
    for (const DrawnText& t : texts)
        for (const QChar c : t.text)
            if (c.script() == QChar::Script_Han) {
                found << t.text;
                break;
            }
    return found;
}

double ScreenCheck::blackShare(const QImage& image, const QRect& area)
{
    // Cut to the image, so pixel() is not asked for points outside it; an empty rest returns early
    // and keeps the division below from a zero.
    const QRect r = area & image.rect();
    if (r.isEmpty())
        return 0;
    // Counts near black as well: a grey value of 11 out of 255 is in, 12 is not.
    qint64 black = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 12)
                ++black;
    // 50 such pixels in an area of 20 by 10 give 50 / 200 = 0.25.
    return double(black) / (qint64(r.width()) * r.height());
}

QString ScreenCheck::folder()
{
    const QString dir = QString::fromUtf8(kScreenshotFolder);
    QDir().mkpath(dir);
    return dir;
}

QString ScreenCheck::save(const QImage& image, const QString& name)
{
    const QString file = QDir(folder()).absoluteFilePath(name + ".png");
    // The path comes back only when the file was written; an empty string means failure.
    return image.save(file) ? file : QString();
}

QString ScreenCheck::lanName(int lan)
{
    static const char* const kNames[4] = {"zh", "en", "tw", "ja"};
    // The range check keeps a number outside 0 to 3 from reading past the table.
    return (lan >= 0 && lan < 4) ? kNames[lan] : "xx";
}

// Reports texts the language table holds under another column but nowhere under column lan. Texts
// the table does not hold, such as measured values, are not reported. The entries of row exceptRow
// are allowed in any language.
QStringList ScreenCheck::inOtherLanguage(const QList<DrawnText>& texts, int lan, int exceptRow)
{
    QStringList out;
    for (const DrawnText& t : texts) {
        const QString s = t.text.trimmed();
        bool excepted = false;
        // A negative exceptRow ends the loop before the table is read, so nothing is excepted.
        for (int c = 0; exceptRow >= 0 && c < kLanCols; ++c)
            excepted = excepted || s == gaLanStr[exceptRow][c];
        if (s.isEmpty() || excepted)
            continue;
        bool mine = false, other = false;
        // One row with the text under lan settles it: a word that stands in columns 0 and 1 alike
        // is no fault for lan 1, as `mine` then outweighs `other`.
        for (int r = 0; r < kLanRows && !mine; ++r)
            for (int c = 0; c < kLanCols; ++c)
                if (gaLanStr[r][c].trimmed() == s)
                    (c == lan ? mine : other) = true;
        if (other && !mine)
            out << s;
    }
    return out;
}
