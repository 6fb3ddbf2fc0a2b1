#pragma once
// What the main window does with its camera views (pages 0-7): build one for a
// found camera, read its connection, restart its camera, apply the speed
// setting, and hand it the display ratios of its cell.

#include <QWidget>

#include "CameraCore/CameraInterface.h"

namespace CameraViews {
// A view of camera info with the given index, child of parent; null (and nothing
// left behind) when its camera did not open.
QWidget* create(QWidget* parent, int index, const cameraInfo& info);
// True while the view's camera delivers pictures.
bool isConnected(QWidget* view);
// Tries to bring the view's lost camera back; its connection becomes the result.
bool restart(QWidget* view);
// Stops the camera, applies its speed setting and starts it again.
void setSpeed(QWidget* view);
// Pixels of one picture of the view's camera.
int pixelCount(QWidget* view);
// The view's display ratios for a cell of cellW x cellH pixels.
void setDisplayRatios(QWidget* view, int cellW, int cellH);
}  // namespace CameraViews
