// The statistics and temperature pages at the panel's 1920 x 1080 in the four
// languages, written to the build's screenshot folder for people to look at; each
// picture is checked for what an operator could not read, for its title and, in
// English, for Chinese left on it.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>

#include "inspection/window/Startup.h"
#include "tests/statistics/StatisticsPageFixture.h"
#include "tests/statistics/TemperaturePageFixture.h"
#include "tests/support/screen/ScreenCheck.h"

namespace {

// The skin pictures of the built program folder.
void loadSkin()
{
    const QString from = TempProgramFolder::builtAppDir() + "/images";
    QDir().mkpath("images");
    for (QDirIterator it(from, QDir::Files); it.hasNext();) {
        const QString src = it.next();
        QFile::copy(src, "images/" + QFileInfo(src).fileName());
    }
    loadSkinPictures();
}

// Saves the page's picture and checks it; the texts drawn.
QList<DrawnText> save(QWidget* page, const QString& name, int lan)
{
    QApplication::processEvents();
    const QImage shot = page->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(1920, 1080)) << name.toStdString();
    const QString file = QString("%1_%2").arg(name, ScreenCheck::lanName(lan));
    EXPECT_FALSE(ScreenCheck::save(shot, file).isEmpty()) << file.toStdString();
    const QStringList faults = ScreenCheck::unreadable(page);
    EXPECT_TRUE(faults.isEmpty()) << file.toStdString() << ":\n  " << faults.join("\n  ").toStdString();
    const QList<DrawnText> texts = ScreenCheck::textsDrawn(page);
    if (lan == 1) {
        const QStringList han = ScreenCheck::withHan(texts);
        EXPECT_TRUE(han.isEmpty()) << file.toStdString() << ": " << han.join(", ").toStdString();
    }
    return texts;
}
}

TEST_F(StatisticsPageTest, Screenshots)
{
    loadSkin();
    gShowW = 1920;
    gShowH = 1080;
    // A day of counts, a few cycles every hour and more NG at night, written
    // straight into the live file (counting them one by one takes a commit each).
    gpResStatisticsParam = nullptr;
    store.reset();
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 2; ++s) {
            QList<int> ok, ng;
            for (int h = 0; h < 24; ++h) {
                ok << 3 + (h + c * 5 + s * 3) % 9;
                ng << ((h >= 20 || h < 8) ? 1 + (h + s) % 3 : (h % 5 == 0 ? 1 : 0));
            }
            ASSERT_TRUE(execOn(ResStatisticsParam::kLiveFile,
                               QString("update resstatistics set value1='%1', value2='%2' where name='C%3_D%4'")
                                   .arg(ResStatisticsParam::formatHours(ok), ResStatisticsParam::formatHours(ng))
                                   .arg(c)
                                   .arg(s)));
        }
    store = std::make_unique<ResStatisticsParam>();
    gpResStatisticsParam = store.get();
    archive("2024-03-04", 12);
    archive("2024-03-03", 9);
    for (int lan : {0, 1, 2, 3}) {
        gLan = lan;
        StatisticsWidget* page = openPage();
        page->show();
        select(page, 0, 0);
        const QList<DrawnText> texts = save(page, "statistics-all", lan);
        // the OK and the NG totals under their own names
        EXPECT_TRUE(ScreenCheck::shows(texts, gaLanStr[542][lan])) << lan;
        EXPECT_TRUE(ScreenCheck::shows(texts, gaLanStr[543][lan])) << lan;
        EXPECT_NE(gaLanStr[542][lan], gaLanStr[543][lan]);
        select(page, 2, 2);
        save(page, "statistics-camera2-mold", lan);
        page->hide();
    }
    gLan = 1;
}

TEST_F(TemperaturePageTest, Screenshots)
{
    loadSkin();
    // The live day: a region warming up over the last hours, read every 2 s.
    TemperatureChartData::instance = new TemperatureChartData();
    for (qint64 t = now() - 6 * 3600 * 1000LL; t < now(); t += 2000) {
        const double minutes = double(t - now()) / 60000.0;
        TemperatureChartData::instance->insertData(0, "D0_T0", QPointF(t, 180 + 40 * std::sin(minutes / 9.0) + minutes / 6));
    }
    // An archived day with readings every 10 minutes from 08:00 to 18:00.
    QList<QPointF> day;
    for (int m = 0; m <= 600; m += 10)
        day << QPointF(double(ms("2024-03-04 08:00:00") + m * 60000LL), 150 + 60 * std::sin(m / 60.0));
    archive("2024-03-04", day);
    for (int lan : {0, 1, 2, 3}) {
        gLan = lan;
        delete TemperatureChartWidget::instance;
        TemperatureChartWidget* page = openPage();
        page->spanBox->setCurrentIndex(3);
        const QList<DrawnText> texts = save(page, "temperature-live", lan);
        EXPECT_FALSE(ScreenCheck::shows(texts, "Dynamic spline chart"));
        click(page, 1);
        save(page, "temperature-archived", lan);
        // the temperature axis gives its unit
        EXPECT_TRUE(ScreenCheck::shows(ScreenCheck::textsDrawn(page), gaLanStr[860][lan])) << lan;
        page->hide();
    }
    gLan = 1;
}

// No thermal camera gave a temperature: the empty chart says so, over its axes
// with their unit.
TEST_F(TemperaturePageTest, ScreenshotsWithoutAThermalCamera)
{
    loadSkin();
    for (int lan : {0, 1, 2, 3}) {
        gLan = lan;
        delete TemperatureChartWidget::instance;
        delete TemperatureChartData::instance;
        TemperatureChartData::instance = new TemperatureChartData();
        TemperatureChartWidget* page = openPage();
        const QList<DrawnText> texts = save(page, "temperature-no-thermal-camera", lan);
        EXPECT_TRUE(ScreenCheck::shows(texts, gaLanStr[861][lan])) << lan;
        EXPECT_TRUE(ScreenCheck::shows(texts, gaLanStr[860][lan])) << lan;
        page->hide();
    }
    gLan = 1;
}
