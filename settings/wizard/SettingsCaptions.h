#pragma once
// What the settings dialog paints, in painting order: the background, the
// captions and separators of the current page, the title band with the serial
// number, the page title and the version. Captions are painted, not widgets;
// this is the plain rule the dialog's paintEvent carries out.

#include <QColor>
#include <QRect>
#include <QString>
#include <QVector>

namespace settings {

struct PaintState
{
    int page = 0;              // settings::Page
    int showMode = 0;          // 0 complete, 1 simple display
    int camera = 0;            // the dialog's current camera
    int lan = 0;               // language column
    bool showAllTicked = false;   // "Display all the parameters"
    bool factoryTicked = false;   // "Display factory param"
    QString serial;            // first word of serialNB.txt
    int width = 1800;
    int height = 950;
};

struct PaintItem
{
    enum Type { Background, Separator, Text, TitleBand };
    Type type = Text;
    QRect rect;
    int row = -1;              // text row of a caption, -1 for other texts
    QString text;
    QString family = QStringLiteral("wqy-microhei");
    int pixelSize = 0;
    QColor color;
    bool centred = false;      // centred both ways; otherwise left and vertically centred
};

QVector<PaintItem> SettingsPaintItems(const PaintState& state);

// The program version shown at the right of the title band.
constexpr const char* kSettingsVersion = "17.5.0.0";

}  // namespace settings
