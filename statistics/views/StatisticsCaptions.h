#pragma once
// Texts of the statistics page that the tabs and the export share: tab
// captions by machine type and the day's NG rate.

#include <QString>

class StatisticsCaptions
{
public:
    // Camera tab i: 0 is all cameras, i >= 1 is camera i.
    static QString cameraTab(int tab);
    // Text row of detection tab i: 0 all steps; else by machine type (system
    // setting "numFailDetect"/1) 0 "Prod"/"Mold", 1 and 2 left and right
    // product and mould, any other "1st", "2nd" ...
    static int detectionTabRow(int machineType, int tab);
    static QString detectionTab(int machineType, int tab);
    // The machine type in force (0 without system parameters).
    static int machineType();
    // NG share of the day in percent, 4 significant digits, "0%" for a day
    // without any result.
    static QString ngRate(int ng, int total);
};
