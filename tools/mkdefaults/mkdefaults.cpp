// Lays out the factory files of a program folder:
//   PARAM.db, SN.db, RECORD.db, RECORDNULL.db, ResStatisticsNULL.db, TemperatureDataNULL.db,
//   paraGroup/default/{PARAM.db,SN.db}, cnt_net/config.json, images/*.png.
// Existing databases and settings are never overwritten (an installed panel keeps
// its parameters); the factory copies under paraGroup/default/ are always rewritten.
// With --camera-sim FILE the folder also gets that camera-simulation file as
// camera-sim.json and the taught sample for its cameras (regions and templates),
// unless a camera of the folder has regions already.
// Usage: mkdefaults <program folder> [--camera-sim FILE]

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <cstdio>

#include "app/stores/FactoryDefaults.h"
#include "inspection/view/SampleTeaching.h"
#include "statistics/ResStatisticsParam.h"
#include "statistics/TemperatureChartData.h"

namespace {

QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

void save(const QImage& img, const QString& path)
{
    img.save(path, "PNG");
}

void drawArrow(QPainter& p, int w, int h, int dir)  // 0 up, 1 down, 2 left, 3 right
{
    QPolygonF tri;
    const double cx = w / 2.0, cy = h / 2.0, r = w * 0.3;
    switch (dir) {
    case 0: tri << QPointF(cx, cy - r) << QPointF(cx - r, cy + r * 0.6) << QPointF(cx + r, cy + r * 0.6); break;
    case 1: tri << QPointF(cx, cy + r) << QPointF(cx - r, cy - r * 0.6) << QPointF(cx + r, cy - r * 0.6); break;
    case 2: tri << QPointF(cx - r, cy) << QPointF(cx + r * 0.6, cy - r) << QPointF(cx + r * 0.6, cy + r); break;
    default: tri << QPointF(cx + r, cy) << QPointF(cx - r * 0.6, cy - r) << QPointF(cx - r * 0.6, cy + r); break;
    }
    p.drawPolygon(tri);
}

void writeSkin(const QString& dir)
{
    QDir().mkpath(dir);
    const QColor panel(38, 50, 64), accent(0, 150, 214), light(225, 232, 240);
    {   // background of the boxes and pages
        QImage img(800, 600, QImage::Format_ARGB32);
        QPainter p(&img);
        QLinearGradient g(0, 0, 0, 600);
        g.setColorAt(0, QColor(52, 66, 82));
        g.setColorAt(1, QColor(30, 40, 52));
        p.fillRect(img.rect(), g);
        p.setPen(QPen(accent, 4));
        p.drawRect(img.rect().adjusted(2, 2, -3, -3));
        save(img, dir + "/background.png");
    }
    {
        QImage img(800, 60, QImage::Format_ARGB32);
        QPainter p(&img);
        QLinearGradient g(0, 0, 0, 60);
        g.setColorAt(0, accent.lighter(120));
        g.setColorAt(1, accent.darker(130));
        p.fillRect(img.rect(), g);
        save(img, dir + "/title.png");
    }
    {
        QImage img(800, 4, QImage::Format_ARGB32);
        img.fill(accent);
        save(img, dir + "/line.png");
    }
    {
        QImage img = canvas(120, 48);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.setPen(QPen(QColor(120, 130, 140), 2));
        p.drawRoundedRect(QRectF(1, 1, 118, 46), 6, 6);
        save(img, dir + "/edit.png");
    }
    for (int pressed = 0; pressed < 2; ++pressed) {
        QImage img = canvas(200, 70);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 0, 70);
        g.setColorAt(0, pressed ? accent.darker(140) : accent.lighter(130));
        g.setColorAt(1, pressed ? accent.darker(110) : accent.darker(120));
        p.setBrush(g);
        p.setPen(QPen(panel, 2));
        p.drawRoundedRect(QRectF(1, 1, 198, 68), 10, 10);
        save(img, dir + (pressed ? "/buttond.png" : "/buttonu.png"));
    }
    for (int i = 0; i < 2; ++i) {  // slider tracks: u filled part, d empty part
        QImage img = canvas(400, 16);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(i == 0 ? accent : light.darker(130));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(0, 3, 400, 10), 5, 5);
        save(img, dir + (i == 0 ? "/slideru.png" : "/sliderd.png"));
    }
    {
        QImage img = canvas(40, 40);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(light);
        p.setPen(QPen(accent, 3));
        p.drawEllipse(QRectF(2, 2, 36, 36));
        save(img, dir + "/slidert.png");
    }
    // IO lamps: the IO panel draws OUT1 for a line at 0 (dark) and OUT0 for a line at 1 (lit)
    for (int on = 0; on < 2; ++on) {
        QImage img = canvas(48, 48);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient g(20, 18, 26);
        g.setColorAt(0, on ? QColor(140, 255, 140) : QColor(110, 110, 110));
        g.setColorAt(1, on ? QColor(0, 160, 40) : QColor(50, 50, 50));
        p.setBrush(g);
        p.setPen(QPen(Qt::black, 2));
        p.drawEllipse(QRectF(3, 3, 42, 42));
        save(img, dir + (on ? "/OUT0.png" : "/OUT1.png"));
    }
    {   // check mark of the check box
        QImage img = canvas(40, 40);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(accent);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(1, 1, 38, 38), 6, 6);
        p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(9, 21), QPointF(17, 29), QPointF(31, 11)}));
        save(img, dir + "/check.png");
    }
    for (int i = 0; i < 2; ++i) {  // step buttons of the date and time editors
        QImage img = canvas(60, 60);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(light);
        p.setPen(Qt::NoPen);
        drawArrow(p, 60, 60, i == 0 ? 2 : 3);
        save(img, dir + (i == 0 ? "/left.png" : "/right.png"));
    }
    {   // hourglass of the wait dialog
        QImage img = canvas(96, 96);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(light, 5));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(8, 8, 80, 80), 90 * 16, -270 * 16);
        p.setBrush(accent);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(40, 2, 16, 16));
        save(img, dir + "/wait.png");
    }
    {   // close button of the text viewer
        QImage img = canvas(48, 48);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(200, 40, 40));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(2, 2, 44, 44));
        p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(15, 15, 33, 33);
        p.drawLine(33, 15, 15, 33);
        save(img, dir + "/error.png");
    }
    for (int on = 0; on < 2; ++on) {  // check boxes of the framed dialogs
        QImage img = canvas(32, 32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.setPen(QPen(accent, 3));
        p.drawRoundedRect(QRectF(2, 2, 28, 28), 4, 4);
        if (on) {
            p.setPen(QPen(accent, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(8, 16), QPointF(14, 23), QPointF(25, 9)}));
        }
        save(img, dir + (on ? "/CheckBox2.png" : "/CheckBox1.png"));
    }
    {   // Wi-Fi card mark of the network page
        QImage img = canvas(48, 48);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(light, 4, Qt::SolidLine, Qt::RoundCap));
        for (int r = 0; r < 3; ++r) {
            const double d = 12 + 12 * r;
            p.drawArc(QRectF(24 - d, 40 - d, 2 * d, 2 * d), 45 * 16, 90 * 16);
        }
        p.setBrush(light);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(20, 36, 8, 8));
        save(img, dir + "/wifi.png");
    }
    {   // edit button of a network card
        QImage img = canvas(48, 48);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(24, 24);
        p.rotate(45);
        p.setBrush(light);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(-5, -18, 10, 28));
        p.drawPolygon(QPolygonF({QPointF(-5, 12), QPointF(5, 12), QPointF(0, 20)}));
        save(img, dir + "/modify.png");
    }
    {   // refresh button of the network page
        QImage img = canvas(48, 48);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(light, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(8, 8, 32, 32), 60 * 16, 270 * 16);
        p.setBrush(light);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({QPointF(30, 2), QPointF(40, 12), QPointF(28, 16)}));
        save(img, dir + "/Rotate.png");
    }
    const char* names[7] = {"Origin", "MoveUp", "MoveDown", "MoveLeft", "MoveRight", "EnlargeScale", "ReductionScale"};
    for (int i = 0; i < 7; ++i) {
        QImage img = canvas(64, 64);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0, 0, 0, 140));
        p.setPen(QPen(light, 2));
        p.drawEllipse(QRectF(2, 2, 60, 60));
        p.setBrush(light);
        p.setPen(Qt::NoPen);
        if (i >= 1 && i <= 4) {
            drawArrow(p, 64, 64, i - 1);
        } else if (i == 0) {
            p.drawEllipse(QRectF(24, 24, 16, 16));
        } else {
            p.drawRect(QRectF(16, 29, 32, 6));
            if (i == 5)
                p.drawRect(QRectF(29, 16, 6, 32));
        }
        save(img, dir + QString("/%1.png").arg(names[i]));
    }
}

// Pictures compiled into the program (ui/resources/): combo arrows and radio marks
// of the framed dialogs. Written once with --resources and kept in the repository.
void writeResourcePictures(const QString& dir)
{
    QDir().mkpath(dir);
    const QColor accent(0, 150, 214), light(225, 232, 240);
    for (int i = 0; i < 2; ++i) {
        QImage img = canvas(30, 30);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(light);
        p.setPen(Qt::NoPen);
        drawArrow(p, 30, 30, i == 0 ? 3 : 1);
        save(img, dir + (i == 0 ? "/RightTriangle.png" : "/DownTriangle.png"));
    }
    for (int on = 0; on < 2; ++on) {
        QImage img = canvas(30, 30);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.setPen(QPen(accent, 3));
        p.drawEllipse(QRectF(2, 2, 26, 26));
        if (on) {
            p.setBrush(accent);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(9, 9, 12, 12));
        }
        save(img, dir + (on ? "/RadioBox2.png" : "/RadioBox1.png"));
    }
}

// The factory stores are always rewritten; an installed panel's own are kept.
bool writeDatabase(const QString& path, const std::function<bool(const QString&)>& fill, bool overwrite)
{
    if (QFile::exists(path) && !overwrite)
        return true;
    return FactoryDefaults::writeDatabase(path, fill);
}

// camera-sim.json of the folder from `source`, then the taught sample for its cameras.
bool writeCameraSample(const QString& root, const QString& source)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "mkdefaults: %s cannot be read\n", qPrintable(source));
        return false;
    }
    const QByteArray text = in.readAll();
    QJsonParseError parsed{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parsed);
    if (!doc.isObject()) {
        std::fprintf(stderr, "mkdefaults: %s: %s\n", qPrintable(source), qPrintable(parsed.errorString()));
        return false;
    }
    QFile out(root + "/camera-sim.json");
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) {
        std::fprintf(stderr, "mkdefaults: %s cannot be written\n", qPrintable(out.fileName()));
        return false;
    }
    out.close();
    QString error;
    switch (SampleTeaching::Write(root, doc.object(), &error)) {
    case SampleTeaching::Outcome::Written:
        std::printf("mkdefaults: taught sample written for the cameras of camera-sim.json\n");
        return true;
    case SampleTeaching::Outcome::AlreadyTaught:
        std::printf("mkdefaults: the cameras have regions; the taught sample is not written\n");
        return true;
    case SampleTeaching::Outcome::NoSampleCamera:
        return true;
    case SampleTeaching::Outcome::Failed:
        break;
    }
    std::fprintf(stderr, "mkdefaults: taught sample: %s\n", qPrintable(error));
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc > 2 && QString::fromLocal8Bit(argv[1]) == "--resources") {
        writeResourcePictures(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    if (argc < 2 || (argc > 2 && (argc != 4 || QString(argv[2]) != "--camera-sim"))) {
        std::fprintf(stderr, "usage: mkdefaults <program folder> [--camera-sim FILE]\n");
        return 2;
    }
    const QString root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(root + "/paraGroup/default");
    QDir().mkpath(root + "/cnt_net/workspace/LOG");

    bool ok = true;
    ok &= writeDatabase(root + "/paraGroup/default/PARAM.db", FactoryDefaults::createParamDb, true);
    ok &= writeDatabase(root + "/paraGroup/default/SN.db", FactoryDefaults::createSerialDb, true);
    ok &= writeDatabase(root + "/RECORDNULL.db", FactoryDefaults::createRecordDb, true);
    // empty day databases of the statistics and temperature stores
    QFile::remove(root + "/" + ResStatisticsParam::kTemplateFile);
    QFile::remove(root + "/" + TemperatureChartData::kTemplateFile);
    ok &= ResStatisticsParam::createTemplate(root + "/" + ResStatisticsParam::kTemplateFile);
    ok &= TemperatureChartData::createTemplate(root + "/" + TemperatureChartData::kTemplateFile);
    ok &= writeDatabase(root + "/PARAM.db", FactoryDefaults::createParamDb, false);
    ok &= writeDatabase(root + "/SN.db", FactoryDefaults::createSerialDb, false);
    ok &= writeDatabase(root + "/RECORD.db", FactoryDefaults::createRecordDb, false);

    const QString cfg = root + "/cnt_net/config.json";
    if (!QFile::exists(cfg)) {
        QFile f(cfg);
        if (f.open(QIODevice::WriteOnly))
            f.write(QJsonDocument(FactoryDefaults::companionConfig()).toJson(QJsonDocument::Indented));
    }
    writeSkin(root + "/images");
    if (!ok) {
        std::fprintf(stderr, "mkdefaults: writing the default databases failed\n");
        return 1;
    }
    if (argc == 4 && !writeCameraSample(root, QString::fromLocal8Bit(argv[3])))
        return 1;
    return 0;
}
