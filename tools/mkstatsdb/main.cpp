// mkstatsdb <folder>: writes ResStatisticsNULL.db and TemperatureDataNULL.db,
// the empty day databases the program copies when a day starts.

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

#include "statistics/ResStatisticsParam.h"
#include "statistics/TemperatureChartData.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkstatsdb <folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.absolutePath())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = ResStatisticsParam::createTemplate(dir.absoluteFilePath(ResStatisticsParam::kTemplateFile));
    ok = TemperatureChartData::createTemplate(dir.absoluteFilePath(TemperatureChartData::kTemplateFile)) && ok;
    if (!ok)
        std::fprintf(stderr, "cannot write the empty databases into %s\n", argv[1]);
    return ok ? 0 : 1;
}
