#pragma once
// Fonts of the operator toolkit. Pages ask for the families "wqy-microhei",
// "wenquanyi" and "simsun" by name; on this platform those names are not known to
// fontconfig, so the first request registers them as substitutes of the installed
// WenQuanYi Micro Hei (which carries the Chinese and Japanese glyphs).

#include <QFont>
#include <QString>

// A font of the given family at a pixel size.
QFont KitFont(const QString& family, int pixelSize);

// The font made smaller in proportion when `text` (one or more lines) is wider
// than `room` pixels, so that it fits rather than being cut off; else unchanged.
QFont FittingFont(QFont font, const QString& text, int room);
