#include "ui/style/KitFont.h"

#include <QStringList>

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
