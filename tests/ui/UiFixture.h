#pragma once
// Common ground of the toolkit tests: a temporary program folder, the texts the
// toolkit reads in all four languages, plain-coloured skin pictures, a main
// window for the current-edit pointer, and a shown top-level page that has the
// input focus.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>

#include "tests/support/files/TempProgramFolder.h"

class RoVaRudazo;

namespace uitest {
// Colours of the generated skin pictures, so paints can be told apart.
extern const QColor kButtonUp;
extern const QColor kButtonDown;
extern const QColor kBackground;

// Fills the toolkit's rows of the text table (English in column 1).
void fillTexts();
// Creates skin pictures where start-up has not loaded any.
void ensureSkin();
// Pixel of a widget's rendering.
QColor pixelOf(QWidget* w, QPoint at);
}

class UiTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Shows the page (1024 x 768) and makes it the active window.
    void showPage();

    std::unique_ptr<TempProgramFolder> folder;
    RoVaRudazo* win = nullptr;
    QWidget* page = nullptr;
};
