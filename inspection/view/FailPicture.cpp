/*
 * Builds the texts of annotated pictures: limits and labels are delegated to ViewPainter, while an
 * alarm-clear state first becomes table rows, then words.
 */
#include "inspection/view/FailPicture.h"

#include "app/Globals.h"
#include "inspection/view/ViewPainter.h"

QString FailPicture::LimitText(int funcType, int sensitivity, int area, int value, bool showAllParam, int minArea)
{
    const QString limit = ViewPainter::LimitText(funcType, sensitivity, area, showAllParam, minArea);
    // The value is in hundredths of a degree: 3675 is appended to the limit as 36.75.
    if (funcType == 9)   // the temperature in degrees as well
        return QString("%1 / %2 ").arg(limit).arg(double(value) / 100.0);
    return limit;
}

QString FailPicture::LabelText(int region, int count, const QString& limit, int value)
{
    return ViewPainter::LabelText(region, count, limit, QString::number(value));
}

FailPicture::Caption FailPicture::ClearCaption(int state)
{
    switch (state) {
    // State 7 moves on to 8, and 8 to 10; states outside 4 to 8 yield no text and stay unchanged.
    case 4: return {120, 47, 9};
    case 5: return {120, 48, 9};
    case 6: return {120, 338, 9};
    case 7: return {120, 61, 8};
    case 8: return {143, -1, 10};
    default: return {-1, -1, state};
    }
}

QString FailPicture::CaptionText(const Caption& c)
{
    // A language outside the table's columns falls back to column 0, keeping the lookups in range.
    const int lan = (gLan >= 0 && gLan < kLanCols) ? gLan : 0;
    const QString caption = c.captionRow >= 0 ? gaLanStr[c.captionRow][lan] : QString();
    const QString method = c.methodRow >= 0 ? gaLanStr[c.methodRow][lan] : QString();
    return caption + method;
}
