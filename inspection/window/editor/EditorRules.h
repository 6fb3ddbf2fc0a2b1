#pragma once
// The editor panel's rules, free of widgets: which controls each page shows,
// the step the editor opens on, mould and product steps, the names of steps in
// the change log and the index steps of the previous and next buttons. The
// panel (DrawROIWidget) applies them.

#include <array>
#include <vector>

class WizardPara;

class EditorRules
{
public:
    // The panel's controls, top to bottom.
    enum Control {
        kSwitchSide = 0, kSource, kCamera, kStep, kEndSet, kMode, kRect, kCircle, kPolygon, kGesture, kCopy,
        kDeleteRegion, kDeleteAllRegions, kNoCheck, kReCheck, kHelp, kLiveTemp, kPrevious, kNext,
        kDeleteTemplate, kAddTemplate, kControlCount
    };
    // Picture sources (gSource).
    enum Source { kNoSource = -1, kTemplate = 0, kLive = 1, kRecentNG = 2, kOkRecord = 3, kNgRecord = 4 };

    struct Page
    {
        std::array<bool, kControlCount> shown{};
        int modeRow = 52;   // text row of the mode button
    };
    // Controls shown for a source; regionMode 1 shows the region tools on the
    // template, 0 the template browsing.
    static Page PageFor(int source, int regionMode, int viewState, int cameras);

    // The step the editor opens on, from the current step (Reset).
    static int OpeningStep(int currentStep, int viewState, const WizardPara& p, int steps);
    // A mould step: odd in the two-pair machine types, non-zero in the others.
    static bool IsMouldStep(int step, int detectMode);
    // Text row of a step's name in the change log.
    static int StepNameRow(int detectMode, int step);

    // Recent NG pictures (count n kept, at most 3 shown).
    static int RecentNext(int index, int count);
    static int RecentPrevious(int index, int count);
    // Stored pictures, wrapping; the index as it is when there are none.
    static int RecordNext(int index, int count);
    static int RecordPrevious(int index, int count);
    // Template browsing: the next (forward) or previous held slot after `index`,
    // wrapping; slot 0 is always taken as held.
    static int TemplateStep(const std::vector<int>& held, int index, bool forward);
};
