#include "settings/wizard/SettingsCaptions.h"

#include "app/Globals.h"
#include "settings/wizard/SettingsControls.h"

namespace settings {

namespace {

class ItemList
{
public:
    explicit ItemList(const PaintState& s) : s_(s) {}

    void caption(int row, QRect rect, int size, QColor color, const QString& text = QString())
    {
        PaintItem item;
        item.type = PaintItem::Text;
        item.rect = rect;
        item.row = row;
        item.text = text.isNull() ? gaLanStr[row][s_.lan] : text;
        item.pixelSize = size;
        item.color = color;
        list << item;
    }
    void separator(QRect rect)
    {
        PaintItem item;
        item.type = PaintItem::Separator;
        item.rect = rect;
        list << item;
    }

    // The captions of the Camera page (also all that the simple display paints).
    void camera()
    {
        // the camera's title ends where the restore button starts
        caption(221, QRect(30, 60, 185, 50), 30, Qt::cyan, gaLanStr[221][s_.lan].arg(s_.camera + 1));
        // the unit stands between "Auto Exposure" and "Simple Display" (a longer
        // one wraps there)
        caption(214, QRect(480, 60, 165, 50), 25, Qt::green);
        separator(QRect(30, 123, 870, 5));
    }

    void page()
    {
        switch (s_.page) {
        case kPageSystem:
            caption(219, QRect(30, 60, 300, 50), 30, Qt::cyan);
            separator(QRect(30, 110, 870, 5));
            caption(222, QRect(30, 235, 300, 50), 30, Qt::cyan);
            separator(QRect(30, 285, 870, 5));
            if (!s_.showAllTicked) {
                caption(333, QRect(30, 350, 870, 50), 30, Qt::cyan);
                separator(QRect(30, 400, 870, 5));
            }
            caption(228, QRect(930, 60, 300, 50), 30, Qt::cyan);
            separator(QRect(930, 110, 870, 5));
            break;
        case kPageCamera:
            camera();
            break;
        case kPageIO:
            caption(203, QRect(30, 360, 300, 50), 28, Qt::yellow);
            caption(334, QRect(30, 420, 300, 50), 28, Qt::yellow);
            if (s_.factoryTicked) {
                const int rows[4] = {273, 274, 275, 281};
                for (int i = 0; i < 4; ++i)
                    caption(rows[i], QRect(30, 480 + 60 * i, 300, 50), 28, Qt::yellow);
            }
            break;
        case kPageAdvanced:
            caption(261, QRect(30, 60, 600, 50), 30, Qt::cyan);
            separator(QRect(30, 110, 870, 5));
            separator(QRect(30, 310, 870, 5));
            caption(225, QRect(930, 60, 300, 50), 30, Qt::cyan);
            separator(QRect(930, 110, 870, 5));
            // each caption ends where its password edit starts
            caption(226, QRect(930, 117, s_.lan == 3 ? 195 : 85, 50), 25, Qt::yellow);
            caption(227, s_.lan == 3 ? QRect(1295, 117, 160, 50) : QRect(1280, 117, 85, 50), 25, Qt::yellow);
            separator(QRect(930, 170, 870, 5));
            break;
        default:
            break;
        }
    }

    QVector<PaintItem> list;

private:
    const PaintState& s_;
};

int titleRow(int page)
{
    switch (page) {
    case kPageSystem: return 267;
    case kPageCamera: return 260;
    case kPageIO: return 259;
    case kPageAdvanced: return 229;
    case kPageRecord: return 206;
    default: return -1;   // Network: no title
    }
}

}  // namespace

QVector<PaintItem> SettingsPaintItems(const PaintState& s)
{
    ItemList items(s);
    if (s.showMode != 0) {
        // the main window's picture shows through: nothing but the captions
        items.camera();
        return items.list;
    }

    PaintItem background;
    background.type = PaintItem::Background;
    background.rect = QRect(0, 0, s.width, s.height);
    items.list << background;

    items.page();

    PaintItem band;
    band.type = PaintItem::TitleBand;
    band.rect = QRect(0, 0, s.width, 50);
    items.list << band;

    PaintItem serial;
    serial.rect = QRect(5, 0, s.width, 50);
    serial.text = s.serial;
    serial.family = QStringLiteral("times");
    serial.pixelSize = 14;
    serial.color = Qt::yellow;
    items.list << serial;

    const int row = titleRow(s.page);
    PaintItem title;
    title.rect = QRect(0, 0, s.width, 50);
    title.row = row;
    title.text = row >= 0 ? gaLanStr[row][s.lan] : QString();
    title.pixelSize = 30;
    title.color = Qt::cyan;
    title.centred = true;
    items.list << title;

    PaintItem version;
    version.rect = QRect(s.width - 235, 0, 235, 50);
    version.text = QString("%1%2").arg("V", kSettingsVersion);
    version.pixelSize = 32;
    version.color = Qt::yellow;
    items.list << version;
    return items.list;
}

}  // namespace settings
