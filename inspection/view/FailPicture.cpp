#include "inspection/view/FailPicture.h"

#include "app/Globals.h"

QString FailPicture::LimitText(int funcType, int sensitivity, int area, int value, bool showAllParam, int minArea)
{
    switch (funcType) {
    case 0:
        if (!showAllParam)
            return QString::number(minArea);
        break;
    case 6:
        return QString::number(sensitivity);
    case 1:
        return QString("%1--%2").arg(sensitivity).arg(area);
    case 9:
        // high alarm limit in the low byte of the area word; the value in 1/100 degree
        return QString("%1--%2 / %3 ").arg(sensitivity).arg(area & 0xFF).arg(double(value) / 100.0);
    default:
        break;
    }
    return QString::number(area);
}

QString FailPicture::LabelText(int region, int count, const QString& limit, int value)
{
    if (count <= 10)
        return QString("%1: %2 / %3 ").arg(QString::number(region + 1), limit, QString::number(value));
    return QString("%1: %2").arg(region + 1).arg(value);
}

FailPicture::Caption FailPicture::ClearCaption(int state)
{
    switch (state) {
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
    const int lan = (gLan >= 0 && gLan < kLanCols) ? gLan : 0;
    const QString caption = c.captionRow >= 0 ? gaLanStr[c.captionRow][lan] : QString();
    const QString method = c.methodRow >= 0 ? gaLanStr[c.methodRow][lan] : QString();
    return caption + method;
}
