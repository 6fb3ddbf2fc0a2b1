// Shared main of every test binary: a QApplication on the offscreen platform.
// Each test starts from a quiet screen: no box went a moment ago (the tests'
// injected clocks all start at the same time, so a place a box left in one test
// would otherwise still hold taps in the next).
#include <QApplication>
#include <gtest/gtest.h>

#include "ui/boxes/BoxTapGuard.h"

namespace {
class QuietScreen : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override { BoxTapGuard::instance().reset(); }
};
}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new QuietScreen());
    return RUN_ALL_TESTS();
}
