#pragma once
// Common ground of the page tests: a temporary program folder, an injected
// clock at 2024-03-05 10:00, the shipped texts in English, 2 cameras with 2
// steps and system parameters of the test's own.

#include <gtest/gtest.h>

#include "app/Globals.h"
#include "app/lang/UiTextTable.h"
#include "app/params/WizardPara.h"
#include "tests/statistics/StatisticsTestSupport.h"
#include "tests/support/files/TempProgramFolder.h"

class PageFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadUiTextTable();
        gLan = 1;
        numCamera = 2;
        gDNum = 2;
        savedPara = gpWPara;
        gpWPara = &para;
    }
    void TearDown() override
    {
        gpWPara = savedPara;
        numCamera = 0;
        gDNum = 2;
    }
    // Each day list's rows are clicked as the operator does.
    template <typename Page>
    static void click(Page* page, int r)
    {
        page->dayList->setCurrentRow(r);
        emit page->dayList->itemClicked(page->dayList->item(r));
    }

    TempProgramFolder folder{false};
    FakeClock clock{at("2024-03-05 10:00:00")};
    WizardPara para;

private:
    WizardPara* savedPara = nullptr;
};
