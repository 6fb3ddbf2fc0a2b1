// The statistics and temperature pages at the panel's 1920 x 1080 in Chinese and
// English, written to <build>/screenshots/ for people to look at; nothing is compared.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>

#include "inspection/window/Startup.h"
#include "tests/statistics/StatisticsPageFixture.h"
#include "tests/statistics/TemperaturePageFixture.h"

namespace {
const char* const kLanName[2] = {"zh", "en"};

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

void save(QWidget* page, const QString& name, int lan)
{
    const QString dir = QDir(TempProgramFolder::builtAppDir()).absoluteFilePath("../screenshots");
    QDir().mkpath(dir);
    QApplication::processEvents();
    const QImage shot = page->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(1920, 1080)) << name.toStdString();
    const QString file = QString("%1/%2_%3.png").arg(dir, name, kLanName[lan]);
    EXPECT_TRUE(shot.save(file)) << file.toStdString();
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
    for (int lan : {0, 1}) {
        gLan = lan;
        StatisticsWidget* page = openPage();
        page->show();
        select(page, 0, 0);
        save(page, "statistics-all", lan);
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
    for (int lan : {0, 1}) {
        gLan = lan;
        delete TemperatureChartWidget::instance;
        TemperatureChartWidget* page = openPage();
        page->spanBox->setCurrentIndex(3);
        save(page, "temperature-live", lan);
        click(page, 1);
        save(page, "temperature-archived", lan);
        page->hide();
    }
    gLan = 1;
}
