#pragma once
// The rules of the region parameter panel, free of widgets: which functions are
// on offer and their default parameters, each slider's range, label and value per
// function type, which controls show, where the panel goes and what the part and
// step buttons say. The camera view's panel (CammerWidget::ShowHideROIPara and
// its slots) applies them.
//
// Packed parameters: a spot region keeps its minimum grey in bits 0-7 and its
// maximum grey in bits 8-15 of minWH; a temperature region keeps its high alarm
// limit (0-255) in bits 0-7 and the signed reflection temperature in bits 8-15
// of area, the emissivity in bits 0-7 and the signed compensation in bits 8-15
// of minWH. A signed byte reads as the byte up to 100 and as byte - 256 above.

#include <QRect>
#include <QString>
#include <array>

class WizardPara;

class RegionPanelRules
{
public:
    // One slider's range and label (text row).
    struct SliderSpec
    {
        int min = 0;
        int max = 0;
        int labelRow = 16;
    };
    // The three sliders of a region, in the panel's order.
    enum SliderId { kSens = 0, kArea = 1, kMinWH = 2 };

    // --- functions ---
    // Defaults of a function type; any value the type does not set is left as it
    // is (callers start from zeros). False for type 8 and types above 10, which
    // get the defect defaults.
    static bool FuncInitParam(const WizardPara* para, int type, int& sensitivity, int& area, int& minWH);
    // The function type may be chosen on this camera (the function button's offer).
    static bool FuncOffered(const WizardPara* para, bool thermal, int type);
    // The next type on offer after `current`, wrapping from 10 to 0; `current`
    // itself when nothing is on offer.
    static int NextFunc(const WizardPara* para, bool thermal, int current);
    // The function of the first region of a step: spot, black area, white area,
    // similarity, white-blob count, temperature (thermal camera), else defect.
    static int FirstNewFunc(const WizardPara* para, bool thermal);
    // Some function besides defect can be offered (the function button shows).
    static bool OtherFuncOffered(const WizardPara* para);
    // Text row of the function's name.
    static int FuncNameRow(int type);

    // --- sliders ---
    // Range and label of slider `id` for a region of `type` with the first bytes shown.
    static SliderSpec Spec(int type, SliderId id);
    // The value slider `id` shows for the region's word (the first byte of a packed word).
    static int ShownValue(int type, SliderId id, int word);
    // Range and label after "param Switch" (second = the second bytes shown);
    // false when the slider does not change for this type.
    static bool SwitchSpec(int type, SliderId id, bool second, SliderSpec* spec);
    // The value shown after "param Switch" for the region's word.
    static int SwitchValue(int type, SliderId id, bool second, int word);
    // The word after the slider reports v: a packed word changes only the byte shown.
    static int Written(int type, SliderId id, bool second, int word, int v);
    static bool Shown(int type, SliderId id, bool showAllParam);
    // "param Switch" is offered (spot and temperature regions).
    static bool HasSecondBytes(int type);

    // --- placement ---
    // The area and filter sliders get rows of their own: all parameters shown, the
    // region's type shows one of them, or the function key is on offer. The key,
    // tapped again and again to step through the types, then stands in the same
    // place whichever type the panel shows (a type without those sliders leaves
    // their rows empty).
    static bool ThreeRows(int type, bool showAllParam, bool functionKey);
    static int PanelHeight(bool threeRows) { return threeRows ? 204 : 102; }
    // Top of the panel for a region whose image box is `imageBox`: below the
    // region when it fits above the bottom limit (screen height - 70), else above
    // it, else ending at that limit.
    static int PanelTop(const QRect& imageBox, float fullScaleY, int panelHeight, int screenHeight);
    // Top of a panel whose row of buttons stands at rowY: "ROI Switch", tapped again
    // and again to step through the regions at the touched point, keeps the row
    // where it is whichever region it selects. -1 when the sliders above the row
    // would leave the screen (the panel is then placed by the region).
    static int PanelTopForRow(int rowY, bool threeRows);
    // Left and right edges of the button row: function label, function button,
    // parameter switch, output selector, region switch, part button, four step buttons.
    static std::array<std::pair<int, int>, 10> ButtonRow(bool japanese);

    // --- part and step buttons ---
    // The four step buttons' texts for the part shown.
    static std::array<QString, 4> StepTexts(int shapeType, int objIndex);
    // The part button's text.
    static QString ObjectText(int shapeType, int objIndex);

    // --- packed bytes ---
    static int Byte(int word, int index) { return (word >> (8 * index)) & 0xFF; }
    static int SignedByte(int byte) { return byte <= 100 ? byte : byte - 256; }
    static int WithByte(int word, int index, int v)
    {
        const int shift = 8 * index;
        return int((unsigned(word) & ~(0xFFu << shift)) | ((unsigned(v) & 0xFFu) << shift));
    }
};
