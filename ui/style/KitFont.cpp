#include "ui/style/KitFont.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>
#include <algorithm>

namespace {
void registerSubstitutes()
{
    static const bool done = [] {
        const QStringList cjk{"WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "Noto Sans CJK SC", "Droid Sans Fallback"};
        for (const char* name : {"wqy-microhei", "wenquanyi", "simsun"})
            QFont::insertSubstitutions(QString::fromLatin1(name), cjk);
        return true;
    }();
    (void)done;
}

bool fitsIn(const QFont& font, const QString& text, QSize room, int flags)
{
    const QRect box = QFontMetrics(font).boundingRect(QRect(0, 0, room.width(), 100000), flags, text);
    return box.width() <= room.width() && box.height() <= room.height();
}
}

QFont KitFont(const QString& family, int pixelSize)
{
    registerSubstitutes();
    QFont f(family);
    f.setPixelSize(pixelSize);
    return f;
}

CaptionFit FitCaption(QFont font, const QString& text, QSize room, int alignment)
{
    CaptionFit fit;
    fit.font = font;
    fit.flags = alignment;
    if (room.isEmpty() || text.isEmpty())
        return fit;
    int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    for (;; --pixels) {
        fit.font.setPixelSize(pixels);
        if (fitsIn(fit.font, text, room, alignment)) {
            fit.flags = alignment;
            return fit;
        }
        if (fitsIn(fit.font, text, room, alignment | Qt::TextWordWrap)) {
            fit.flags = alignment | Qt::TextWordWrap;
            return fit;
        }
        if (pixels <= kReadablePixels)
            break;
    }
    fit.flags = alignment | Qt::TextWordWrap;
    fit.fits = false;
    return fit;
}
