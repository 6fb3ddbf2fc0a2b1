#include "statistics/views/StatisticsCaptions.h"

#include "app/Globals.h"
#include "app/params/WizardPara.h"

namespace {
constexpr int kLanAllDetect = 584;   // "All detect"
constexpr int kLanAllCamera = 585;   // "All Camera"
constexpr int kLanCamera = 586;      // "Camera %1"
constexpr int kLanStandard = 263;    // "Prod", "Mold"
constexpr int kLanPairs = 372;       // "Left prod", "Left mold", "Right prod", "Right mold"
constexpr int kLanOrdinal = 477;     // "1st" ... "8th"
}

QString StatisticsCaptions::cameraTab(int tab)
{
    return tab == 0 ? gaLanStr[kLanAllCamera][gLan] : gaLanStr[kLanCamera][gLan].arg(tab);
}

int StatisticsCaptions::detectionTabRow(int machineType, int tab)
{
    if (tab == 0)
        return kLanAllDetect;
    const int base = machineType == 0 ? kLanStandard : (machineType == 1 || machineType == 2) ? kLanPairs : kLanOrdinal;
    return base + tab - 1;
}

QString StatisticsCaptions::detectionTab(int machineType, int tab)
{
    return gaLanStr[detectionTabRow(machineType, tab)][gLan];
}

int StatisticsCaptions::machineType() { return gpWPara ? gpWPara->detectMode : 0; }

QString StatisticsCaptions::ngRate(int ng, int total)
{
    if (total <= 0)
        return QStringLiteral("0%");
    return QString::number(double(ng) * 100.0 / double(total), 'g', 4) + "%";
}
