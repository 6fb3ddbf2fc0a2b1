#include "ui/style/KitFont.h"

#include <QFontMetrics>
#include <QRect>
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
}

QFont KitFont(const QString& family, int pixelSize)
{
    registerSubstitutes();
    QFont f(family);
    f.setPixelSize(pixelSize);
    return f;
}

QFont FittingFont(QFont font, const QString& text, int room)
{
    const int wide = QFontMetrics(font).boundingRect(QRect(0, 0, 4096, 4096), Qt::AlignCenter, text).width();
    if (wide <= room || room <= 0)
        return font;
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, font.pixelSize() * room / wide));
    else
        font.setPointSizeF(std::max(1.0, font.pointSizeF() * room / wide));
    return font;
}
