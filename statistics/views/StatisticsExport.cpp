#include "statistics/views/StatisticsExport.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include "app/Globals.h"
#include "app/device/UsbDiskGuard.h"
#include "statistics/ResStatisticsParam.h"
#include "statistics/views/StatisticsCaptions.h"

namespace {
constexpr int kLanOkTotal = 542;
constexpr int kLanNgTotal = 543;
constexpr int kLanMorning = 545;
constexpr int kLanNight = 546;
constexpr int kLanTotal = 547;
constexpr int kLanDay = 587;
constexpr int kLanNgRate = 588;
constexpr int kLanQualified = 589;
constexpr int kLanAnomaly = 590;
constexpr int kLanTime = 596;

QString text(int row) { return gaLanStr[row][gLan].toHtmlEscaped(); }

QString cells(const char* tag, const QStringList& values)
{
    QString row = "<tr>";
    for (const QString& v : values)
        row += QString("<%1>%2</%1>").arg(tag, v);
    return row + "</tr>\n";
}

struct Tab
{
    int camera;
    int step;
    QString cameraCaption;
    QString stepCaption;
};
}

QString StatisticsExport::stamp(const QDateTime& t) { return t.toString("yyyy-MM-dd_hh.mm.ss"); }

QByteArray StatisticsExport::table(const ResStatisticsParam& store, const QString& day, int cameras, int steps,
                                   int machineType)
{
    QList<Tab> tabs;
    for (int c = 0; c <= cameras; ++c)
        for (int s = 0; s <= steps; ++s)
            tabs.append({c == 0 ? ResStatisticsParam::kSum : c - 1, s == 0 ? ResStatisticsParam::kSum : s - 1,
                         StatisticsCaptions::cameraTab(c).toHtmlEscaped(),
                         StatisticsCaptions::detectionTab(machineType, s).toHtmlEscaped()});

    QString html = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>\n"
                   "<body>\n<table border=\"1\">\n";
    html += QString("<caption>%1</caption>\n").arg(day.toHtmlEscaped());
    html += cells("th", {QString(), QString(), text(kLanTime), text(kLanQualified), text(kLanAnomaly)});
    for (const Tab& t : tabs)
        for (ShiftType shift : {Morning, Night}) {
            const QList<int> ok = store.getRes(shift, true, t.camera, t.step);
            const QList<int> ng = store.getRes(shift, false, t.camera, t.step);
            for (int i = 0; i < 12; ++i) {
                const int hour = shift == Morning ? 8 + i : (20 + i) % 24;
                html += cells("td", {t.cameraCaption, t.stepCaption, QString::number(hour),
                                     QString::number(ok.value(i)), QString::number(ng.value(i))});
            }
        }
    html += "</table>\n<br>\n<table border=\"1\">\n";
    html += QString("<tr><th></th><th></th><th colspan=\"2\">%1</th><th colspan=\"2\">%2</th><th colspan=\"3\">%3</th></tr>\n")
                .arg(text(kLanMorning), text(kLanNight), text(kLanDay));
    html += cells("th", {QString(), QString(), text(kLanOkTotal), text(kLanNgTotal), text(kLanOkTotal),
                         text(kLanNgTotal), text(kLanTotal), text(kLanNgTotal), text(kLanNgRate)});
    for (const Tab& t : tabs) {
        const int dayOk = store.getCount(Total, true, t.camera, t.step);
        const int dayNg = store.getCount(Total, false, t.camera, t.step);
        html += cells("td", {t.cameraCaption, t.stepCaption,
                             QString::number(store.getCount(Morning, true, t.camera, t.step)),
                             QString::number(store.getCount(Morning, false, t.camera, t.step)),
                             QString::number(store.getCount(Night, true, t.camera, t.step)),
                             QString::number(store.getCount(Night, false, t.camera, t.step)),
                             QString::number(dayOk + dayNg), QString::number(dayNg),
                             StatisticsCaptions::ngRate(dayNg, dayOk + dayNg)});
    }
    html += "</table>\n</body></html>\n";
    return html.toUtf8();
}

bool StatisticsExport::writeToDisk(const QByteArray& data, const QString& root, const QString& target)
{
    QString why;
    if (!UsbDiskGuard::linkFree(root, target, &why) || QFileInfo(target).isSymLink()) {
        qWarning().noquote() << "statistics export not written:" << (why.isEmpty() ? target + " is a link" : why);
        return false;
    }
    // a temporary file beside the target, renamed once whole; one that fails is removed
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        qWarning() << "statistics export not written to" << target << out.errorString();
        return false;
    }
    return QFileInfo(target).size() == data.size();
}
