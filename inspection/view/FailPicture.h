#pragma once
// The texts of the annotated NG/OK pictures: the limit and label of each region
// and the caption that tells how an alarm was cleared.

#include <QString>

class FailPicture
{
public:
    // Limit shown next to a region's value, by function type. `value` is the
    // measured value (a temperature region shows it in degrees as well).
    static QString LimitText(int funcType, int sensitivity, int area, int value, bool showAllParam, int minArea);
    // Label of region r (from 0) of a step with `count` regions: with at most ten
    // regions "number: limit / value ", else "number: value".
    static QString LabelText(int region, int count, const QString& limit, int value);

    // How an alarm was cleared, by the alarm-clear state of the camera and step:
    // text rows of the caption and the method (-1 none) and the state that follows.
    struct Caption
    {
        int captionRow = -1;
        int methodRow = -1;
        int nextState = 0;
    };
    static Caption ClearCaption(int state);
    // "caption" directly followed by "method", in the current language.
    static QString CaptionText(const Caption& c);
};
