#include "ui/boxes/NoticeLayout.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "ui/style/KitFont.h"
#include "ui/style/LineBreak.h"

namespace NoticeLayout {

namespace {

QFont typeOf(int pixels) { return KitFont("wqy-microhei", pixels); }

// The widths a box tries, narrowest first: its own, then wider steps up to the room.
QVector<int> widthsIn(int room)
{
    QVector<int> widths{std::min(kBoxWidth, room)};
    for (int w = kBoxWidth + 250; w < room; w += 250)
        widths << w;
    if (widths.last() < room)
        widths << room;
    return widths;
}

// A text on one line where its own line breaks were: a space after a Latin
// word, nothing between Chinese or Japanese characters.
QString runOn(const QString& text)
{
    QString out;
    const QStringList parts = QString(text).replace("\r\n", "\n").replace('\r', '\n').split('\n');
    for (const QString& part : parts) {
        const QString piece = part.trimmed();
        if (piece.isEmpty())
            continue;
        if (!out.isEmpty() && (out.back().unicode() < 0x2E80 || piece.front().unicode() < 0x2E80))
            out += QLatin1Char(' ');
        out += piece;
    }
    return out;
}

// The box's height for a block of texts: the block above the button.
int heightFor(const Block& block)
{
    return std::max(kBoxHeight, kTextInset + block.height() + kTextAboveButton + kButtonHeight + kButtonFoot);
}

}  // namespace

int Block::height() const
{
    int lineCount = 0;
    for (const QStringList& text : lines)
        lineCount += text.size();
    return lineCount * lineHeight + std::max(0, int(lines.size()) - 1) * gap;
}

int Block::width() const
{
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QStringList& text : lines)
        for (const QString& line : text)
            widest = std::max(widest, metrics.horizontalAdvance(line));
    return int(std::ceil(widest));
}

Block set(const QStringList& texts, const QFont& font, int width, int gap)
{
    Block block;
    block.font = font;
    block.lineHeight = QFontMetrics(font).lineSpacing();
    block.gap = gap >= 0 ? gap : block.lineHeight / 2;
    for (const QString& text : texts) {
        const LineBreak::Lines set = LineBreak::wrap(text, font, width);
        block.lines << set.lines;
        block.whole = block.whole && set.whole;
    }
    return block;
}

QRect textArea(QSize size)
{
    return QRect(kTextInset, kTextInset, size.width() - 2 * kTextInset,
                 size.height() - kTextInset - kTextAboveButton - kButtonHeight - kButtonFoot);
}

QRect buttonRect(QSize size)
{
    return QRect((size.width() - kButtonWidth) / 2, size.height() - kButtonFoot - kButtonHeight, kButtonWidth,
                 kButtonHeight);
}

Box box(const QStringList& texts, QSize room)
{
    Box out;
    const QVector<int> widths = widthsIn(room.width());
    // the largest type first, in the narrowest box that holds the texts in it
    for (int pixels = kLargestPixels; pixels >= kReadablePixels; --pixels)
        for (int width : widths) {
            const Block block = set(texts, typeOf(pixels), width - 2 * kTextInset);
            const int height = heightFor(block);
            if (!block.whole || height > std::max(room.height(), kBoxHeight))
                continue;
            out.size = QSize(width, height);
            out.block = block;
            out.textArea = textArea(out.size);
            out.button = buttonRect(out.size);
            return out;
        }
    // the whole room at the readable size, and still too many
    out.size = QSize(widths.last(), std::max(room.height(), kBoxHeight));
    out.block = set(texts, typeOf(kReadablePixels), out.size.width() - 2 * kTextInset);
    out.textArea = textArea(out.size);
    out.button = buttonRect(out.size);
    out.fits = false;
    return out;
}

Strip strip(const QStringList& notices, const QRect& band, int top)
{
    Strip out;
    QStringList texts;
    for (const QString& notice : notices)
        texts << runOn(notice);
    const int inner = band.width() - 2 * kStripSideInset;
    const int tallest = band.bottom() + 1 - top;
    const auto take = [&](const Block& block, bool fits) {
        const int height = std::min(block.height() + 2 * kStripPadding, std::max(tallest, band.height()));
        const int width = std::min(band.width(), block.width() + 2 * kStripSideInset);
        out.rect = QRect(band.left(), band.bottom() + 1 - height, width, height);
        out.block = block;
        out.textArea = QRect(kStripSideInset, kStripPadding, width - 2 * kStripSideInset, height - 2 * kStripPadding);
        out.fits = fits;
        return out;
    };
    // in the band, as large as it goes there
    for (int pixels = kStripLargestPixels; pixels >= kStripSmallestInBand; --pixels) {
        const Block block = set(texts, typeOf(pixels), inner, 0);
        if (block.whole && block.height() + 2 * kStripPadding <= band.height())
            return take(block, true);
    }
    // taller than the band, upwards from its foot
    for (int pixels = kStripGrowingPixels; pixels >= kReadablePixels; --pixels) {
        const Block block = set(texts, typeOf(pixels), inner, 0);
        if (block.whole && block.height() + 2 * kStripPadding <= tallest)
            return take(block, true);
    }
    return take(set(texts, typeOf(kReadablePixels), inner, 0), false);
}

}  // namespace NoticeLayout
