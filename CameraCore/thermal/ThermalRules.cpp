#include "CameraCore/thermal/ThermalRules.h"

#include <cstring>

namespace {
constexpr int kRuleSteps = 2;
constexpr int kSlotsPerStep = 10;

RegionBlockReader& reader()
{
    static RegionBlockReader r;
    return r;
}
}  // namespace

float ReflectionTemperature(int byteValue)
{
    const int v = byteValue & 0xFF;
    return float(v > 100 ? v - 256 : v);
}

RuleSlotOwners FillThermalRules(NET_DVR_THERMOMETRY_PRESETINFO& preset, const QList<ThermalRegion>& regions,
                                int width, int height, int distance)
{
    RuleSlotOwners owners;
    const float w = float(width > 0 ? width : 1), h = float(height > 0 ? height : 1);
    for (int step = 0; step < kRuleSteps; ++step)
        for (const ThermalRegion& r : regions) {
            if (r.step != step || r.funcType != kThermalRegionFunc || r.shapeType != kThermalRectShape)
                continue;
            const int k = step * kSlotsPerStep + r.region;
            if (r.region < 0 || k >= NET_DVR_MAX_THERMOMETRY_RULES)
                continue;
            NET_DVR_THERMOMETRY_RULE& rule = preset.struRule[k];
            rule.byEnabled = 1;
            rule.byRuleID = (unsigned char)(k + 1);
            rule.wDistance = (unsigned short)distance;
            rule.fEmissivity = float(r.minWH & 0xFF) / 100.0f;
            rule.byDistanceUnit = 2;
            rule.byReflectiveEnabled = 1;
            rule.fReflectiveTemperature = ReflectionTemperature(r.area >> 8);
            std::memset(rule.szRuleName, 0, sizeof rule.szRuleName);
            const QByteArray name = QByteArray::number(r.region).left(int(sizeof rule.szRuleName) - 1);
            std::memcpy(rule.szRuleName, name.constData(), size_t(name.size()));
            rule.byRuleCalibType = (unsigned char)step;
            if (step == 0) {
                rule.fPointX = float((r.x1 + r.x2) / 2) / w;
                rule.fPointY = float((r.y1 + r.y2) / 2) / h;
            } else {
                rule.dwPointNum = 4;
                const float points[8] = {r.x1 / w, r.y1 / h, r.x2 / w, r.y1 / h, r.x2 / w, r.y2 / h, r.x1 / w, r.y2 / h};
                std::memset(rule.fPoints, 0, sizeof rule.fPoints);
                std::memcpy(rule.fPoints, points, sizeof points);
            }
            owners[size_t(k)] = RuleSlotOwner{step, r.region};
        }
    return owners;
}

int RuleSlotOf(const RuleSlotOwners& owners, int step, int region)
{
    const int k = step * kSlotsPerStep + region;
    if (step < 0 || step >= kRuleSteps || region < 0 || k >= NET_DVR_MAX_THERMOMETRY_RULES)
        return -1;
    const RuleSlotOwner& o = owners[size_t(k)];
    return o.step == step && o.region == region ? k : -1;
}

void SetRegionBlockReader(RegionBlockReader r) { reader() = std::move(r); }

bool ReadRegionBlock(const QVariant& payload, QList<ThermalRegion>& regions)
{
    return reader() && reader()(payload, regions);
}
