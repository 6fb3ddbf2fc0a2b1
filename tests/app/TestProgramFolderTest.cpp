// The tests' temporary program folder started outside ctest: without the
// environment it finds the build's own program folder and sources; pointed at a
// folder that is no program folder, it says what is missing.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QFileInfo>

#include "tests/support/files/TempProgramFolder.h"

namespace {

// Clears the variables ctest sets while it lives.
class WithoutCtestEnvironment
{
public:
    WithoutCtestEnvironment()
    {
        for (int i = 0; i < 2; ++i) {
            saved_[i] = qgetenv(kNames[i]);
            had_[i] = qEnvironmentVariableIsSet(kNames[i]);
            qunsetenv(kNames[i]);
        }
    }
    ~WithoutCtestEnvironment()
    {
        for (int i = 0; i < 2; ++i)
            if (had_[i])
                qputenv(kNames[i], saved_[i]);
    }

private:
    static constexpr const char* kNames[2] = {"MOLDMONITOR_TEST_APP_DIR", "MOLDMONITOR_TEST_SOURCE_DIR"};
    QByteArray saved_[2];
    bool had_[2] = {};
};

}  // namespace

TEST(TestProgramFolder, OutsideCtestTheBuildsFoldersAreFound)
{
    WithoutCtestEnvironment plain;
    EXPECT_TRUE(QFileInfo(TempProgramFolder::sourceDir() + "/ARCHITECTURE.md").isFile())
        << TempProgramFolder::sourceDir().toStdString();
    TempProgramFolder folder;
    for (const char* file : {"PARAM.db", "SN.db", "RECORD.db", "paraGroup/default/PARAM.db"})
        EXPECT_TRUE(QFileInfo(folder.file(file)).isFile()) << file;
}

TEST(TestProgramFolder, AFolderThatIsNoProgramFolderIsNamed)
{
    WithoutCtestEnvironment plain;
    qputenv("MOLDMONITOR_TEST_APP_DIR", "/nonexistent/app");
    EXPECT_NONFATAL_FAILURE({ TempProgramFolder folder; },
                            "the program folder /nonexistent/app lacks paraGroup/default/PARAM.db");
    qunsetenv("MOLDMONITOR_TEST_APP_DIR");
}
