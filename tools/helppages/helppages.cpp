// Draws the manual pages the help viewer shows: 1920 x 1080 PNG pictures, eight
// per language folder in name order (page 07, index 6, is about alarms; texts in
// HelpManual), and a sample conf.txt for the hardware page. Usage: helppages <program folder>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include "app/lang/UiTextTable.h"
#include "tools/helppages/HelpManual.h"

namespace {

void draw(const QString& file, int number, const HelpPage& page)
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(28, 36, 48));
    QPainter p(&image);
    p.setPen(QColor(0, 200, 255));
    QFont font("WenQuanYi Micro Hei");
    font.setPixelSize(64);
    p.setFont(font);
    p.drawText(QRect(80, 100, 1760, 120), Qt::AlignLeft | Qt::AlignVCenter, page.title);
    p.fillRect(QRect(80, 230, 1760, 6), QColor(0, 160, 220));
    p.setPen(Qt::white);
    font.setPixelSize(40);
    p.setFont(font);
    p.drawText(QRect(80, 280, 1760, 700), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, page.body);
    p.setPen(Qt::yellow);
    p.drawText(QRect(80, 990, 1760, 60), Qt::AlignRight | Qt::AlignVCenter, QString::number(number));
    p.end();
    image.save(file);
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 1;
    const QString root = QString::fromLocal8Bit(argv[1]);
    if (!LoadUiTextTable())
        return 1;
    for (const auto& [folder, column] : {std::pair<QString, int>{"help", 0}, {"help-en", 1}}) {
        QDir().mkpath(root + "/" + folder);
        const QVector<HelpPage> pages = HelpManual(column);
        for (int i = 0; i < pages.size(); ++i)
            draw(QString("%1/%2/page%3.png").arg(root, folder).arg(i + 1, 2, 10, QChar('0')), i + 1, pages[i]);
    }
    QFile conf(root + "/conf.txt");
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return 1;
    QTextStream ts(&conf);
    ts.setCodec("UTF-8");
    ts << "Panel_computer\n"
       << "CPU\tARM_Cortex-A53_quad_core\n"
       << "Memory\t2_GB\n"
       << "Screen\t1920_x_1080_touch\n"
       << "Cameras\n"
       << "Count\t0\n"
       << "Interface\tGigE_/_USB3\n";
    return 0;
}
