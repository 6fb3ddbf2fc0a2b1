#pragma once
// The region commands behind the parameter panel's buttons and the editor's copy
// and delete buttons, on the editing copy at the editor's step, and the mask sets
// with which the editor keeps the live and editing masks in step with the blocks.
//
// Masks are replaced, never written into: BackMask shares the live masks' pixel
// data with the editing set, so every edit stores a new mask.

#include <QPoint>
#include <QRect>
#include <opencv2/core.hpp>

#include "inspection/view/editing/RegionEditContext.h"

class CammerSingleton;
class WizardPara;

class RegionCommands
{
public:
    explicit RegionCommands(const RegionEditContext& context) : c(context) {}

    // "ROI Switch": selects the next region (after the selected one, wrapping)
    // under the last touched point. False when none is found.
    bool NextROI();
    // The part button: the next part of the selected shape. False without selection.
    bool ChangeObject();
    // Step button k (0 "+10" / "Y -1", 1 "+1" / "X -1", 2 "-1" / "Y +1",
    // 3 "-10" / "X +1") on the selected part. False when nothing changed.
    bool Size(int k);
    // Arrow buttons: moves the selected region, or every region in move mode 2.
    // False, with nothing moved, when a polygon would leave the screen or there is
    // nothing to move.
    bool Move(int dx, int dy);
    // The move-mode button: cycles the mode while a region is selected.
    void MoveAll();
    // Text row of the move-mode button for a mode.
    static int MoveAllTextRow(int mode);
    // Copies the selected region (else the one selected before the last touch
    // deselection, else the last one) to p after the operator confirmed (row 38).
    // False when nothing was added.
    bool CopyArea(QPoint p);
    // Removes region r of the step; later regions move down. False when r is not a
    // region of the step. *imageBox receives the removed region's image box.
    bool Delete(int r, QRect* imageBox);

    // The editing masks share the live ones (steps below `steps`).
    static void BackMask(cv::Mat (*edit)[kMaxRegion], cv::Mat (*live)[kMaxRegion], int steps);
    // The live masks take the editing ones, except in the steps that take their
    // regions from another step ("same parameters").
    static void RestorMask(cv::Mat (*live)[kMaxRegion], cv::Mat (*edit)[kMaxRegion], int steps, const WizardPara* para);
    // A step whose regions are mirrored from another step under "same parameters".
    static bool MirroredStep(int s, const WizardPara* para);
    // In the live block: each mirrored step takes its source step's regions and masks.
    static void CopyPara(CammerSingleton& live, cv::Mat (*masks)[kMaxRegion], const WizardPara* para);

private:
    const RegionEditContext& c;
};
