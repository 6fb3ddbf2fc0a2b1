#include "settings/wizard/SettingsCommit.h"

#include "app/params/WizardPara.h"
#include "settings/wizard/SettingsViews.h"

namespace settings {

namespace {

CommitSnapshot::Pair pair(int live, int edit)
{
    CommitSnapshot::Pair p;
    p.live = live;
    p.edit = edit;
    return p;
}

// The camera's value of a quantity.
int quantity(const WizardPara& w, int camera, int q)
{
    switch (q) {
    case kExposureQ: return w.exposeTime[camera];
    case kGainQ: return w.adjustPlus[camera];
    case kClarityQ: return w.sharp[camera];
    case kTruthQ: return w.contrast[camera];
    case kGammaQ: return w.gamma[camera];
    case kDistanceQ: return w.distance[camera];
    default: return w.tempRange[camera];
    }
}

}  // namespace

bool AnyAlgorithm(const WizardPara& e)
{
    return e.funcEnable[0] || e.funcEnable[1] || e.isWhiteArea || e.isWhiteNumber || e.isBlackArea
           || e.isSimilarity || e.isTempAlarm;
}

CommitSnapshot Snapshot(const WizardPara& l, const WizardPara& e)
{
    CommitSnapshot s;
    s.prodDetect = pair(l.isProdDetect, e.isProdDetect);
    s.sameParam = pair(l.isSameParam, e.isSameParam);
    s.tempNum = pair(l.tempNum, e.tempNum);
    s.picNumNG = pair(l.picNumNG, e.picNumNG);
    s.picNumOK = pair(l.picNumOK, e.picNumOK);
    s.amplify = pair(l.amplify, e.amplify);
    s.speed = pair(l.speed, e.speed);
    s.comPort = pair(l.comPort, e.comPort);
    s.color = pair(l.isColor, e.isColor);
    s.grayHue = pair(l.isGrayHue, e.isGrayHue);
    s.noLensOpt = pair(l.isNoLensOpt, e.isNoLensOpt);
    s.extTrigger = pair(l.isExtTrigger, e.isExtTrigger);
    s.showSnapshot = pair(l.isShowSnapshot, e.isShowSnapshot);
    s.tempWave = pair(l.isTempWave, e.isTempWave);
    s.station = pair(l.station, e.station);
    s.offset = pair(l.offset, e.offset);
    s.autoWDR = pair(l.isAutoWDR, e.isAutoWDR);
    s.machineType = pair(l.detectMode, e.detectModeNew);
    for (int c = 0; c < kMaxCamera; ++c)
        for (int q = 0; q < kCameraQuantities; ++q)
            s.cameraChanged[c][q] = quantity(l, c, q) != quantity(e, c, q);
    s.reshape = l.motionCorrect != e.motionCorrect || l.angle != e.angle;
    return s;
}

void DeriveRunTime(WizardPara& e, int* pairSelect)
{
    e.detectMode = e.detectModeNew;
    if (e.detectMode < 0 || e.detectMode > 2)
        return;
    // The step plan alone: the words of outputs 4 to 7 stay as the operator set
    // them (the IO link reads them as the outputs' polarity, so a commit that wrote
    // them would leave those outputs on at rest).
    e.DeriveStepPlan(pairSelect);
}

void ReapplyDiscarded(const CommitSnapshot& s, SettingsViews& views, int cameras)
{
    for (int c = 0; c < cameras && c < kMaxCamera; ++c) {
        if (s.cameraChanged[c][kExposureQ])
            views.setExposeTime(c);
        if (s.cameraChanged[c][kGainQ])
            views.setAdjustPlus(c);
        if (s.cameraChanged[c][kClarityQ])
            views.setSharp(c);
        if (s.cameraChanged[c][kTruthQ])
            views.setContrast(c);
        if (s.cameraChanged[c][kGammaQ])
            views.setGamma(c);
        // shading was switched on every camera as the box changed
        if (s.autoWDR.changed())
            views.setWDR(c);
    }
}

void ReapplyCommitted(const CommitSnapshot& s, const WizardPara& live, SettingsViews& views, int cameras,
                      int steps)
{
    cameras = qMin(cameras, kMaxCamera);
    auto enabled = [&](int l) { return l < 4 && live.stepEnable[l] != 0; };

    if (s.extTrigger.changed())
        for (int c = 0; c < cameras; ++c)
            views.cameraChangeTrig(c, false);

    if (s.speed.changed())
        views.applySpeed();

    if (s.station.changed() || s.offset.changed() || s.reshape)
        for (int c = 0; c < cameras; ++c)
            for (int l = 0; l < steps; ++l)
                if (enabled(l)) {
                    views.createShape(c, l);
                    views.createHomoShape(c, l);
                }

    if (s.prodDetect.changed() || s.sameParam.changed() || s.station.changed()) {
        const bool mirrored = live.isSameParam
                              && ((live.isProdDetect && live.detectMode == 0) || live.detectMode == 1
                                  || live.detectMode == 2);
        const bool shapeAgain = !(s.reshape || s.offset.changed());
        for (int c = 0; c < cameras; ++c) {
            if (mirrored)
                views.copyParaAndSave(c);
            for (int l = 0; l < steps; ++l)
                if (enabled(l)) {
                    if (shapeAgain)
                        views.createShape(c, l);
                    views.varTrain(c, l);
                }
        }
    } else if (s.amplify.changed()) {
        for (int c = 0; c < cameras; ++c)
            for (int l = 0; l < steps; ++l)
                if (enabled(l))
                    views.varTrain(c, l);
    }
}

void RefreshButtonBar(const CommitSnapshot& s, SettingsViews& views)
{
    if (s.showSnapshot.changed() || s.prodDetect.changed())
        views.buttonBarShowHide(0);
    if (s.tempWave.changed() || s.prodDetect.changed())
        views.buttonBarShowHide(0);
}

QVector<int> RestartNotes(const CommitSnapshot& s)
{
    QVector<int> rows;
    if (s.tempNum.changed() || s.picNumNG.changed() || s.picNumOK.changed())
        rows << 276;
    // the step count of a cycle follows the machine type only from the next start
    if (s.machineType.changed())
        rows << 277;
    if (s.comPort.changed() || s.color.changed() || s.grayHue.changed() || s.noLensOpt.changed())
        rows << 309;
    return rows;
}

}  // namespace settings
