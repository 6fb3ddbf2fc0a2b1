#pragma once
// The thermometry rules a thermal camera gets from the temperature regions of
// its camera view: one rule slot per region of steps 0 and 1 (slot = step x 10
// + region, 40 slots), a point rule at the centre for step 0 and a four-point
// area rule for step 1. The region block belongs to the inspection, which
// installs the reader that turns it into ThermalRegion values.

#include <QList>
#include <QVariant>
#include <array>
#include <functional>

#include "platform/hiknet/HikNetSdk.h"

// One region of a camera view's live block as the rules read it.
struct ThermalRegion
{
    int step = 0;
    int region = 0;
    int funcType = 0;
    int shapeType = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;   // rectangle in image coordinates (inclusive corners)
    int minWH = 0;                        // bits 0-7: emissivity in hundredths
    int area = 0;                         // bits 8-15: reflection temperature byte
};

// Which region a rule slot was written for; step -1: the slot got no rule.
struct RuleSlotOwner
{
    int step = -1;
    int region = -1;
};
using RuleSlotOwners = std::array<RuleSlotOwner, NET_DVR_MAX_THERMOMETRY_RULES>;

constexpr int kThermalRegionFunc = 9;   // temperature region
constexpr int kThermalRectShape = 1;    // rectangle

// The reflection temperature of a region's byte as the editor shows it: 101..255
// stand for the value - 256.
float ReflectionTemperature(int byteValue);

// Fills the slots of `preset` from the temperature rectangles of steps 0 and 1
// in step order (a step-1 rule replaces a step-0 one of the same slot) and says
// which region each slot now measures. width, height: the frame size; distance:
// the camera's distance setting.
RuleSlotOwners FillThermalRules(NET_DVR_THERMOMETRY_PRESETINFO& preset, const QList<ThermalRegion>& regions,
                                int width, int height, int distance);

// The slot whose rule measures region `region` of step `step`, -1 when no rule does.
int RuleSlotOf(const RuleSlotOwners& owners, int step, int region);

// Reads the regions (r below the step's region count, every step) of a
// SET_PARAMS_ROI payload; false when the payload is no region block.
using RegionBlockReader = std::function<bool(const QVariant& payload, QList<ThermalRegion>& regions)>;
void SetRegionBlockReader(RegionBlockReader reader);
bool ReadRegionBlock(const QVariant& payload, QList<ThermalRegion>& regions);
