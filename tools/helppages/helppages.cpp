// Draws the manual pages the help viewer shows: 1920 x 1080 PNG pictures, eight
// per language folder in name order (page 07, index 6, is about alarms), and a
// sample conf.txt for the hardware page. Usage: helppages <program folder>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

namespace {

struct Page
{
    const char* title;
    const char* body;
};

void draw(const QString& file, int number, const Page& page)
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
    const Page zh[8] = {
        {"模具监视器使用说明", "本手册介绍监视器的日常使用。用上方按钮翻页，\"报警\"直接跳到报警说明。"},
        {"开始检测", "登录后按\"开始\"。每个周期先拍产品，再拍模具，结果显示在画面上。"},
        {"添加模板", "在停止状态下按\"添加模板\"，当前画面保存为合格模板。"},
        {"检测区域", "在区域编辑器中画出检测区域，调整灵敏度后确认。"},
        {"系统参数", "延时、检测开关、输入输出和相机曝光在系统参数中设置，按\"确定\"保存。"},
        {"参数组", "高级参数页可把当前模具参数备份为参数组，换模时还原。"},
        {"报警", "检测不合格时输出报警并锁模。检查画面中红色区域，清理后按\"复位\"。\n相机掉线或通讯中断也会报警：检查线缆后重启。"},
        {"维护", "导出数据需插入U盘。升级程序、恢复出厂设置后机器会重启。"},
    };
    const Page en[8] = {
        {"Mould monitor manual", "This manual covers daily use. Page with the buttons above; \"Alarm\" jumps to the alarm page."},
        {"Start detection", "Log in and press \"Start\". Each cycle checks the product, then the mould."},
        {"Add a template", "With detection stopped, \"Add template\" stores the current picture as a good one."},
        {"Detection regions", "Draw the regions in the region editor, set the sensitivity and confirm."},
        {"System parameters", "Delays, detection switches, IO and camera exposure are set in System Param; Confirm saves."},
        {"Parameter groups", "The Advanced page backs up the mould's parameters as a group and restores them at a mould change."},
        {"Alarms", "An NG result raises the alarm and locks the clamp. Check the red regions, clear the mould and press \"Reset\".\n"
                   "A lost camera or link also raises an alarm: check the cables and restart."},
        {"Maintenance", "Exporting data needs a USB disk. Updating the program or restoring the factory set restarts the machine."},
    };
    for (const auto& [folder, pages] : {std::pair<QString, const Page*>{"help", zh}, {"help-en", en}}) {
        QDir().mkpath(root + "/" + folder);
        for (int i = 0; i < 8; ++i)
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
