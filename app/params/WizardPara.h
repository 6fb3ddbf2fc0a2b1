#pragma once
// The system-parameter record: every system setting in one flat value type of
// signed 32-bit words plus the stored form of the operator password. Two copies
// live for the whole process: gpWPara (live) and gpWParaBak (settings edit copy).
// Its SQLite store (table sysparam of PARAM.db and SN.db) is in WizardPara.cpp.

#include <QString>
#include <cstdint>

class QSqlQuery;

class WizardPara
{
public:
    WizardPara();
    ~WizardPara() = default;

    // --- store: PARAM.db on the connection "dbIn", SN.db on "dbT" (opened by the main window) ---
    void LoadDatafromFile();
    // False (logged) when the store is closed or the transaction did not begin or commit;
    // inUse then says whether another program held the store (SQLite's busy or locked).
    // A store held by another program is waited for at most kSaveWaitMs in all.
    // A save also keeps the port, output levels and language beside the store (KeptLevels).
    bool SaveDatatoFile(bool* inUse = nullptr);
    // The longest a save waits for PARAM.db held by another program: the GUI thread
    // saves, and it runs the inspection pass meanwhile.
    static constexpr int kSaveWaitMs = 500;
    void SaveAddFile();
    // The parameter group in use (sysadd.txt), as SaveAddFile writes it.
    static void SaveGroupIndex(int index);
    void SaveChkDBItem(const QString& name);

    // --- password (salted PBKDF2 hash, never the text itself) ---
    void SetPassword(const QString& text);
    bool MatchPassword(const QString& text) const;
    static bool isHashedPassword(const char* stored);
    static QString hashPassword(const QString& text);

    // --- step plan derived from detectMode, station, isProdDetect, isSemiAuto ---
    // leftMould: the main window's pair flag (pairSelect), written in the cases that set it.
    void DeriveStepPlan(int* leftMould);
    // The pair flag LoadDatafromFile passes to DeriveStepPlan: the main window
    // installs its pairSelect at start-up; null without a window.
    static void SetLeftMouldFlag(int* flag);

    bool operator==(const WizardPara& o) const;
    bool operator!=(const WizardPara& o) const { return !(*this == o); }

    // --- the record, in record order ---
    int32_t exposeTime[8];
    int32_t adjustPlus[8];
    int32_t sharp[8];
    int32_t contrast[8];
    int32_t gamma[8];
    int32_t distance[8];
    int32_t tempRange[8];
    int32_t trigInDelay[8];
    int32_t stepTrigInput[2];     // derived
    int32_t inputInvert[8];
    int32_t outInitState[4];
    // "system7" positions 15..19: polarity of outputs 4..8 (1 inverts), read by the IO link.
    int32_t outPolarity[5];
    int32_t isSemiAuto;
    int32_t stepEnable[4];        // derived
    int32_t isSameParam;
    int32_t isStopClamp;
    int32_t motionCorrect;
    int32_t isCutEjectorClamp;
    int32_t isPswUsed;
    int32_t isTempAutoUpdate;
    int32_t isProdDetect;
    int32_t snCount;              // derived
    int32_t tempNum;
    int32_t picNumNG;
    int32_t picNumOK;
    int32_t screenOffTime;
    int32_t speed;
    int32_t amplify;
    int32_t autoLogoutTime;
    int32_t reDetectTimes;
    int32_t ejectorPulse;
    int32_t clampPulse;
    int32_t iTime;
    int32_t shakeEraseTime;
    int32_t filterSize;
    int32_t minArea;
    int32_t isNoEjectorCtrl;
    int32_t isEjectorPulseNG;
    int32_t input4Use;
    int32_t isCutClampMoldOK;
    int32_t isCutEjectorProdOK;
    int32_t isOkNgPulse;
    int32_t isCutEjectorProdAlarm;
    int32_t isCutClampMoldAlarm;
    int32_t isPswNoCheck;
    int32_t isPswAddTemp;
    int32_t isPswStopDetect;
    int32_t isDoorClearAlarm;
    int32_t funcEnable[4];
    int32_t isShowAllParam;
    int32_t isDoorTrigDetect;
    int32_t reserved3;
    int32_t isUseStatistics;
    int32_t output4Use;
    int32_t offset;
    int32_t isNgImage;
    int32_t isShowROI;
    int32_t isUseLog;
    int32_t reserved6;
    int32_t isMatchBright;
    int32_t isAngleCorrect;
    int32_t comPort;
    int32_t isColor;
    int32_t isGrayHue;
    int32_t isNoLensOpt;
    int32_t minSpot;
    int32_t isShowSnapshot;
    int32_t isTempWave;
    int32_t isShowFactory;
    int32_t detectMode;
    int32_t detectModeNew;
    int32_t station;
    int32_t preCut;
    int32_t isAutoWDR;
    int32_t isBlackArea;
    int32_t isWhiteArea;
    int32_t isWhiteNumber;
    int32_t isTempAlarm;
    int32_t isSimilarity;
    int32_t angle;
    int32_t spare;
    char password[100];
    int32_t reserved7b;
    int32_t ioDetectNum;
    int32_t ioDetectOut[8];
    int32_t ioDetectTrig[8];
    int32_t ioDetectCut[8];
    int32_t inputFunc[8];
    int32_t outputFunc[8];
    int32_t isExtTrigger;
    int32_t tempStatMin[8];
    int32_t tempStatMax[8];
    int32_t paraGroupIndex;
    int32_t reserved9;
};
