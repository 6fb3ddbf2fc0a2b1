#include "inspection/view/editing/RegionPanelRules.h"

#include <QCoreApplication>
#include <cmath>

#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "inspection/view/CammerSingleton.h"

namespace {

QString Row(int row)
{
    const int lan = (gLan >= 0 && gLan < kLanCols) ? gLan : 0;
    return gaLanStr[row][lan];
}

QString Tr(const char* text) { return QCoreApplication::translate("CammerWidget", text); }

}  // namespace

bool RegionPanelRules::FuncInitParam(const WizardPara* para, int type, int& sensitivity, int& area, int& minWH)
{
    const int minArea = para ? para->minArea : 0;
    const int filterSize = para ? para->filterSize : 0;
    switch (type) {
    case kFuncDefect: sensitivity = 45; area = minArea; minWH = filterSize; return true;
    case kFuncSpot: sensitivity = 80; area = 500; minWH = 50 << 8; return true;
    case kFuncIgnore: sensitivity = 0; area = 0; minWH = 30; return true;
    case kFuncPosition: sensitivity = 10; area = 10; minWH = 10; return true;
    case kFuncBlack: sensitivity = 50; area = 100; return true;
    case kFuncWhite: sensitivity = 200; area = 100; return true;
    case kFuncSimilarity: sensitivity = 80; return true;
    case kFuncWhiteCount: sensitivity = 128; area = 100; minWH = 1; return true;
    case kFuncTemperature: sensitivity = 20; area = 65; minWH = 20; return true;
    case kFuncAngle: sensitivity = 1; area = 1; minWH = 1; return true;
    default: sensitivity = 45; area = minArea; minWH = filterSize; return false;
    }
}

bool RegionPanelRules::FuncOffered(const WizardPara* p, bool thermal, int type)
{
    if (!p)
        return type == kFuncDefect;
    switch (type) {
    case kFuncDefect:
    case kFuncSpot:
    case kFuncIgnore:
    case kFuncPosition: return p->funcEnable[type] != 0;
    case kFuncBlack: return p->isBlackArea != 0;
    case kFuncWhite: return p->isWhiteArea != 0;
    case kFuncSimilarity: return p->isSimilarity != 0;
    case kFuncWhiteCount: return p->isWhiteNumber != 0;
    case kFuncTemperature: return p->isTempAlarm != 0 && thermal;
    case kFuncAngle: return p->isAngleCorrect != 0;
    default: return false;   // type 8 is never offered
    }
}

int RegionPanelRules::NextFunc(const WizardPara* para, bool thermal, int current)
{
    int c = current + 1;
    for (int i = 0; i <= kFuncAngle; ++i, ++c) {
        if (c < 0 || c > kFuncAngle)
            c = 0;
        if (FuncOffered(para, thermal, c))
            return c;
    }
    return current;
}

int RegionPanelRules::FirstNewFunc(const WizardPara* p, bool thermal)
{
    if (!p)
        return kFuncDefect;
    if (p->funcEnable[kFuncSpot])
        return kFuncSpot;
    if (p->isBlackArea)
        return kFuncBlack;
    if (p->isWhiteArea)
        return kFuncWhite;
    if (p->isSimilarity)
        return kFuncSimilarity;
    if (p->isWhiteNumber)
        return kFuncWhiteCount;
    if (p->isTempAlarm && thermal)
        return kFuncTemperature;
    return kFuncDefect;
}

bool RegionPanelRules::OtherFuncOffered(const WizardPara* p)
{
    return p
           && (p->funcEnable[kFuncSpot] || p->funcEnable[kFuncIgnore] || p->funcEnable[kFuncPosition] || p->isBlackArea
               || p->isWhiteArea || p->isWhiteNumber || p->isSimilarity || p->isTempAlarm || p->isAngleCorrect);
}

int RegionPanelRules::FuncNameRow(int type)
{
    switch (type) {
    case kFuncSpot: return 15;
    case kFuncIgnore: return 17;
    case kFuncPosition: return 21;
    case kFuncBlack: return 392;
    case kFuncWhite: return 393;
    case kFuncSimilarity: return 398;
    case kFuncWhiteCount: return 521;
    case kFuncTemperature: return 570;
    case kFuncAngle: return 583;
    default: return 25;   // defect, and type 8 (defect without template)
    }
}

RegionPanelRules::SliderSpec RegionPanelRules::Spec(int type, SliderId id)
{
    // {sensitivity, area, minWH} per type
    struct Row3
    {
        SliderSpec s[3];
    };
    switch (type) {
    case kFuncSpot: return Row3{{{0, 99999, 13}, {0, 99999, 14}, {0, 255, 10}}}.s[id];
    case kFuncIgnore: return Row3{{{0, 255, 16}, {0, 255, 16}, {0, 255, 16}}}.s[id];
    case kFuncPosition: return Row3{{{1, 32, 16}, {1, 100, 16}, {1, 100, 20}}}.s[id];
    case kFuncBlack: return Row3{{{0, 255, 11}, {0, 50000, 24}, {0, 255, 16}}}.s[id];
    case kFuncWhite: return Row3{{{0, 255, 10}, {0, 50000, 24}, {0, 255, 16}}}.s[id];
    case kFuncSimilarity: return Row3{{{0, 100, 362}, {0, 50000, 24}, {0, 255, 16}}}.s[id];
    case kFuncWhiteCount: return Row3{{{0, 255, 10}, {0, 100, 522}, {1, 100, 22}}}.s[id];
    // The high limit is stored in 8 bits and read back as 0-255, so its slider
    // offers only what the byte holds.
    case kFuncTemperature: return Row3{{{-40, 600, 569}, {0, 255, 568}, {0, 100, 571}}}.s[id];
    case kFuncAngle: return Row3{{{1, 2, 16}, {1, 2, 16}, {1, 2, 16}}}.s[id];
    default: return Row3{{{0, 255, 23}, {0, 1000, 24}, {1, 10, 22}}}.s[id];   // defect and type 8
    }
}

int RegionPanelRules::ShownValue(int type, SliderId id, int word)
{
    if ((type == kFuncSpot && id == kMinWH) || (type == kFuncTemperature && id != kSens))
        return Byte(word, 0);
    return word;
}

bool RegionPanelRules::SwitchSpec(int type, SliderId id, bool second, SliderSpec* spec)
{
    if (type == kFuncSpot && id == kMinWH) {
        *spec = {0, 255, second ? 11 : 10};
        return true;
    }
    if (type == kFuncTemperature && id != kSens) {
        if (second)
            *spec = {-100, 100, id == kArea ? 574 : 573};
        else
            *spec = Spec(type, id);
        return true;
    }
    return false;
}

int RegionPanelRules::SwitchValue(int type, SliderId id, bool second, int word)
{
    if (!second)
        return ShownValue(type, id, word);
    const int byte = Byte(word, 1);
    return type == kFuncTemperature ? SignedByte(byte) : byte;
}

int RegionPanelRules::Written(int type, SliderId id, bool second, int word, int v)
{
    const bool packed = (type == kFuncSpot && id == kMinWH) || (type == kFuncTemperature && id != kSens);
    return packed ? WithByte(word, second ? 1 : 0, v) : v;
}

bool RegionPanelRules::Shown(int type, SliderId id, bool showAllParam)
{
    switch (id) {
    case kSens: return type != kFuncIgnore && type != kFuncPosition;
    case kArea:
        return type != kFuncIgnore && type != kFuncPosition && type != kFuncSimilarity
               && !(type == kFuncDefect && !showAllParam);
    case kMinWH:
        return type == kFuncSpot || type == kFuncPosition || type == kFuncWhiteCount || type == kFuncNone
               || type == kFuncAngle || (type == kFuncDefect && showAllParam);
    }
    return false;
}

bool RegionPanelRules::HasSecondBytes(int type) { return type == kFuncSpot || type == kFuncTemperature; }

bool RegionPanelRules::ThreeRows(int type, bool showAllParam, bool functionKey)
{
    return showAllParam || functionKey || Shown(type, kArea, false) || Shown(type, kMinWH, false);
}

int RegionPanelRules::PanelTop(const QRect& imageBox, float fullScaleY, int panelHeight, int screenHeight)
{
    const int below = int(float(imageBox.bottom() + 1) * fullScaleY);
    const int above = int(float(imageBox.top()) * fullScaleY);
    const int limit = screenHeight - 70;
    if (below + panelHeight < limit)
        return below + 5;
    if (panelHeight < above)
        return above - panelHeight;
    return limit - panelHeight;
}

int RegionPanelRules::PanelTopForRow(int rowY, bool threeRows)
{
    // the sliders' rows above the row of buttons, 50 pixels each
    const int top = rowY - 50 - (threeRows ? 100 : 0);
    return top >= 0 ? top : -1;
}

std::array<std::pair<int, int>, 10> RegionPanelRules::ButtonRow(bool japanese)
{
    if (japanese)
        return {{{400, 479}, {483, 602}, {606, 785}, {789, 843}, {847, 1026}, {1030, 1122}, {1126, 1218},
                 {1222, 1314}, {1318, 1410}, {1414, 1506}}};
    return {{{400, 479}, {483, 602}, {606, 725}, {729, 783}, {787, 906}, {910, 1002}, {1006, 1098}, {1102, 1194},
             {1198, 1290}, {1294, 1386}}};
}

std::array<QString, 4> RegionPanelRules::StepTexts(int shapeType, int objIndex)
{
    if (shapeType == kShapeCircle && (objIndex == 0 || objIndex == 1))
        return {Tr("+10"), Tr("+1"), Tr("-1"), Tr("-10")};
    return {Tr("Y -1"), Tr("X -1"), Tr("Y +1"), Tr("X +1")};
}

QString RegionPanelRules::ObjectText(int shapeType, int objIndex)
{
    switch (shapeType) {
    case kShapeRect: return Row(objIndex == 1 ? 29 : 30);
    case kShapeCircle: return Row(objIndex == 1 ? 26 : objIndex == 2 ? 27 : 28);
    default: return Row(31).arg(objIndex + 1);
    }
}
