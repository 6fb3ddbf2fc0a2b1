#include "tests/ui/UiFixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include "app/Globals.h"
#include "inspection/window/RoVaRudazo.h"
#include "ui/keypads/NumCharInput.h"
#include "ui/keypads/NumberInput.h"

namespace uitest {
const QColor kButtonUp(20, 60, 140);
const QColor kButtonDown(230, 120, 20);
const QColor kBackground(40, 40, 48);

void fillTexts()
{
    struct Row
    {
        int row;
        const char* zh;
        const char* en;
        const char* tw;
        const char* ja;
    };
    static const Row rows[] = {
        {121, "确定", "Confirm", "確定", "確認"},
        {122, "是", "YES", "是", "はい"},
        {123, "否", "NO", "否", "いいえ"},
        {124, "取消", "Cancel", "取消", "キャンセル"},
        {125, "请输入密码:", "Password:", "請輸入密碼:", "パスワード:"},
        {133, "系统正在初始化，\n请稍候..", "The system is initializing, \r\n please wait..", "系統正在初始化，\n請稍候..",
         "システム初期化中、\nお待ちください.."},
        {157, "退格", "BS", "退格", "BS"},
        {158, "小写", "Lower", "小寫", "小文字"},
        {159, "大写", "Capital", "大寫", "大文字"},
        {356, "密码", "PWD", "密碼", "パスワード"},
        {357, "密码错误", "The password is wrong", "密碼錯誤", "パスワードが違います"},
        {370, "松手进入触摸屏校准", "Release hand into TS calibration", "鬆手進入觸控屏校準", "手を離すとタッチ校正"},
        {441, "符号", "symbol", "符號", "記号"},
        {442, "字符", "character", "字元", "文字"},
    };
    for (const Row& r : rows) {
        gaLanStr[r.row][0] = QString::fromUtf8(r.zh);
        gaLanStr[r.row][1] = QString::fromUtf8(r.en);
        gaLanStr[r.row][2] = QString::fromUtf8(r.tw);
        gaLanStr[r.row][3] = QString::fromUtf8(r.ja);
    }
}

namespace {
QPixmap* solid(QSize size, QColor fill, QColor edge)
{
    auto* p = new QPixmap(size);
    p->fill(fill);
    QPainter painter(p);
    painter.setPen(QPen(edge, 2));
    painter.drawRect(1, 1, size.width() - 3, size.height() - 3);
    return p;
}
}

void ensureSkin()
{
    if (!gpPixmapButton[0])
        gpPixmapButton[0] = solid({100, 50}, kButtonUp, kButtonUp.lighter(150));
    if (!gpPixmapButton[1])
        gpPixmapButton[1] = solid({100, 50}, kButtonDown, kButtonDown.darker(150));
    if (!gpPixmapBG)
        gpPixmapBG = solid({64, 64}, kBackground, kBackground);
    if (!gpPixmapEdit)
        gpPixmapEdit = solid({80, 40}, QColor(235, 235, 235), QColor(120, 120, 120));
    if (!gpPixmapSliderd)
        gpPixmapSliderd = solid({200, 40}, QColor(90, 90, 90), QColor(60, 60, 60));
    if (!gpPixmapSlideru)
        gpPixmapSlideru = solid({200, 20}, QColor(40, 170, 90), QColor(40, 170, 90));
    if (!gpPixmapSlidert)
        gpPixmapSlidert = solid({10, 40}, QColor(250, 250, 250), QColor(30, 30, 30));
}

QColor pixelOf(QWidget* w, QPoint at)
{
    return QColor(w->grab().toImage().pixel(at));
}

}

void UiTest::SetUp()
{
    folder = std::make_unique<TempProgramFolder>(false);
    uitest::fillTexts();
    uitest::ensureSkin();
    gLan = 1;
    win = new RoVaRudazo(nullptr, RoVaRudazo::StartUp::Bare);
    gShowW = 1024;
    gShowH = 768;
    page = new QWidget(nullptr);
    page->resize(1024, 768);
}

void UiTest::showPage()
{
    page->show();
    QApplication::setActiveWindow(page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(page));
}

void UiTest::TearDown()
{
    delete page;
    page = nullptr;
    delete gpNumPad;
    delete gpNumCharPad;
    delete win;
    win = nullptr;
    gpWin = nullptr;
    gLan = 0;
    folder.reset();
}
