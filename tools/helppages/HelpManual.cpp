#include "tools/helppages/HelpManual.h"

#include "app/Globals.h"

namespace {

// A control's caption in quotes, as the screen shows it.
QString quoted(int row, int column) { return '"' + gaLanStr[row][column].trimmed() + '"'; }

}  // namespace

QVector<HelpPage> HelpManual(int column)
{
    const auto b = [column](int row) { return quoted(row, column); };
    if (column == 0) {
        return {
            {"模具监视器使用说明", "本手册介绍监视器的日常使用。用上方按钮翻页，报警按钮直接跳到报警说明。"},
            {"开始与停止检测",
             QString("按%1开始检测，按%2停止检测（先确认，启用密码时需要登录）。每个周期先检测产品，再检测模具。")
                 .arg(b(136), b(127))},
            {"模板", QString("按%1后，接下来的周期重新采集模板。报警时按%2把当前画面保存为合格模板。").arg(b(129), b(48))},
            {"检测区域",
             QString("按%1打开编辑器：在模板上用%2、%3、%4画出检测区域，在画面上调整各区域参数，按%5保存并退出。")
                 .arg(b(130), b(49), b(51), b(53), b(42))},
            {"系统参数",
             QString("按%1打开设置：延时、检测开关和相机曝光。%2和%3需要维修登录。按%4保存。")
                 .arg(b(215), b(266), b(205), b(121))},
            {"参数组", QString("在%1页可把当前模具参数备份为参数组，换模时还原。").arg(b(205))},
            {"报警",
             QString("检测不合格时锁模、输出报警，画面显示全部相机和报警面板。排除原因后：按%1重新检测，合格即解除报警；"
                     "按%2本模不检测；按%3把画面保存为合格模板。%4在实时画面和模板之间切换。"
                     "设置要求时须先打开安全门。相机掉线时锁模，直到相机恢复。")
                 .arg(b(61), b(47), b(48), b(212))},
            {"维护", "导出数据需插入U盘。升级程序、恢复出厂设置后机器会重启。"},
        };
    }
    return {
        {"Mould monitor manual", "This manual covers daily use. Page with the buttons above; the alarm button jumps to the alarm page."},
        {"Start and stop detection",
         QString("%1 starts detection; %2 stops it after a question (and a login while passwords are on). Each cycle "
                 "checks the product, then the mould.")
             .arg(b(136), b(127))},
        {"Templates",
         QString("%1 takes new templates in the next cycles. During an alarm, %2 keeps the picture shown as a good template.")
             .arg(b(129), b(48))},
        {"Detection regions",
         QString("%1 opens the editor: draw the regions on the template with %2, %3 or %4, set each region's values on "
                 "the picture, and leave with %5, which saves.")
             .arg(b(130), b(49), b(51), b(53), b(42))},
        {"System parameters",
         QString("%1 opens the settings: delays, detection switches and camera exposure. %2 and %3 need the service "
                 "login. %4 saves.")
             .arg(b(215), b(266), b(205), b(121))},
        {"Parameter groups",
         QString("On the %1 page the mould's parameters are backed up as a group and restored at a mould change.").arg(b(205))},
        {"Alarms",
         QString("An NG result locks the clamp, switches the alarm output on and shows every camera with the alarm panel. "
                 "Remove the cause, then: %1 checks the mould again, and an OK clears the alarm; %2 lets this mould "
                 "pass without detection; %3 keeps the picture as a good template. %4 switches between the live "
                 "picture and the template. Where the settings ask for it, open the safety door first. A lost camera "
                 "keeps the clamp locked until it is back.")
             .arg(b(61), b(47), b(48), b(212))},
        {"Maintenance",
         "Exporting data needs a USB disk. Updating the program or restoring the factory set restarts the machine."},
    };
}
