#pragma once
// Where the warning box puts its texts, worked out without a window.
//
// The box: a message, or the notices that stand, each text a paragraph of its
// own, set by the line-break rule in the room above the Confirm button. The box
// is 750 x 370 while its texts fit there in its largest type; more texts make it
// taller, then wider, as far as the room it may take on the screen, before the
// type gets smaller (never under kReadablePixels). Nothing is drawn on the frame
// or under the button.
//
// The strip: the notices the operator has confirmed while they still stand, one
// under another (no gap between them, each without its own line breaks) in a band at the foot of the screen the owner names (over the IO
// panel, left of the button bar), in smaller type and without a button. When
// they do not fit the band, the strip grows upwards from its foot.

#include <QFont>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QVector>

namespace NoticeLayout {

constexpr int kBoxWidth = 750;
constexpr int kBoxHeight = 370;
constexpr int kLargestPixels = 40;       // the box's type
constexpr int kButtonWidth = 220;
constexpr int kButtonHeight = 100;
constexpr int kButtonFoot = 35;          // below the button
constexpr int kTextInset = 20;           // the texts keep this far from the frame
constexpr int kTextAboveButton = 15;     // and this far above the button
constexpr int kStripLargestPixels = 28;  // the strip's type in its band
constexpr int kStripSmallestInBand = 18; // smaller than this, the strip grows out of its band
constexpr int kStripGrowingPixels = 22;  // its type once it grows
constexpr int kStripPadding = 6;            // above and below the strip's texts
constexpr int kStripSideInset = 12;         // left and right of them

// Texts set in lines of one font, each text a paragraph.
struct Block
{
    QFont font;
    QVector<QStringList> lines;   // each text's lines
    int lineHeight = 0;
    int gap = 0;                  // between two texts
    bool whole = true;            // no word had to be cut
    int height() const;
    int width() const;            // of the widest line
};

// texts set within width in font, gap pixels between two (-1: half a line).
Block set(const QStringList& texts, const QFont& font, int width, int gap = -1);

struct Box
{
    QSize size;
    Block block;
    QRect textArea;   // in the box
    QRect button;     // in the box
    bool fits = true; // false: not even the whole room at the readable size holds the texts
};

// The box for texts, at most room in size (the part of the screen it may take).
Box box(const QStringList& texts, QSize room);
// The room above the button in a box of size.
QRect textArea(QSize size);
QRect buttonRect(QSize size);

struct Strip
{
    QRect rect;       // on the screen
    Block block;
    QRect textArea;   // in the strip
    bool fits = true;
};

// The strip for texts in band (screen coordinates), growing upwards from the
// band's foot no higher than top.
Strip strip(const QStringList& notices, const QRect& band, int top);

}  // namespace NoticeLayout
