// The boxes of a start-up on a damaged store, before the parameters are read:
// their buttons speak the panel's language as their messages do, in all four.

#include <gtest/gtest.h>

#include <QFile>

#include "app/Globals.h"
#include "statistics/ResStatisticsParam.h"
#include "statistics/TemperatureChartData.h"
#include "tests/inspection/window/fixtures/MainWindowFixture.h"
#include "tests/inspection/window/fixtures/Screenshots.h"

TEST(BoxLanguage, StartUpRepairBoxesConfirmInThePanelsLanguage)
{
    struct Store
    {
        const char* file;
        int row;   // its repair message
    };
    const Store stores[] = {{"SN.db", 720}, {"RECORD.db", 721}, {ResStatisticsParam::kLiveFile, 544}};
    for (const Store& s : stores)
        for (int lan = 0; lan < kLanCols; ++lan) {
            SCOPED_TRACE(::testing::Message() << s.file << ", language " << lan);
            MainWindowFixture f;
            storeLanguage(lan);
            // the statistics store is made from its empty template at the first start
            if (!QFile::exists(s.file))
                ASSERT_TRUE(QFile::copy(ResStatisticsParam::kTemplateFile, s.file));
            MainWindowFixture::damageOnePage(s.file);
            gLan = (lan + 1) % kLanCols;   // as a start that has not read the parameters yet
            // the repair restarts the program once, as the panel would
            for (int starts = 0; starts < 3 && !f.build(); ++starts) {
            }
            ASSERT_FALSE(f.answer.asked().isEmpty());
            const ModalAnswerer::Asked& box = f.answer.asked().first();
            EXPECT_EQ(box.text, gaLanStr[s.row][lan]);
            EXPECT_EQ(box.buttons, QStringList{gaLanStr[121][lan]});
            delete TemperatureChartData::instance;
            TemperatureChartData::instance = nullptr;
        }
}
