// Style-sheet helper, skin button, check box and combo box.
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include "app/Globals.h"
#include "tests/ui/UiFixture.h"
#include "ui/style/C_Type_COM.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ColorButton.h"
#include "ui/controls/ComboBox.h"

using ControlsTest = UiTest;

TEST_F(ControlsTest, PaletteSheetsUseTheirColourRow)
{
    C_Type_COM com;
    QPushButton button;
    com.setBtnQss(&button, C_Type_COM::C_Red);
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(button.styleSheet(),
              "QPushButton{border-style:none;padding:3px;border-radius:5px;color:#FFFFFF;background:#E74C3C;}"
              "QPushButton:hover{color:#FFF5E7;background:#EC7064;}"
              "QPushButton:pressed{color:#F5A996;background:#DC2D1A;}");

    QLineEdit edit;
    com.setTxtQss(&edit, C_Type_COM::C_Blue);
    EXPECT_EQ(edit.styleSheet(), "QLineEdit{border-style:none;padding:1px;border-radius:5px;border:2px solid #DCE4EC;}"
                                 "QLineEdit:focus{border:2px solid #3498DB;}");

    QSlider slider;
    com.setSliderQss(&slider, C_Type_COM::C_Green);
    EXPECT_TRUE(slider.styleSheet().startsWith(
        "QSlider::groove:horizontal,QSlider::add-page:horizontal{height:14px;border-radius:4px;background:#FFFBF0;}"
        "QSlider::sub-page:horizontal{height:14px;border-radius:4px;background:#1ABC9C;}"));
    EXPECT_TRUE(slider.styleSheet().contains("stop:0.6 #FFFFFF,stop:0.8 #1ABC9C);}"));
}

TEST_F(ControlsTest, PaletteOutsideItsRangeAndBarPaletteChangeNothing)
{
    C_Type_COM com;
    QPushButton button;
    QLineEdit edit;
    QSlider slider;
    QProgressBar bar;
    for (QWidget* w : std::initializer_list<QWidget*>{&button, &edit, &slider, &bar})
        w->setStyleSheet("QWidget{color:red;}");
    for (int bad : {-1, 4}) {
        com.setBtnQss(&button, C_Type_COM::C_Color(bad));
        com.setTxtQss(&edit, C_Type_COM::C_Color(bad));
        com.setSliderQss(&slider, C_Type_COM::C_Color(bad));
    }
    com.setBarQss(&bar, C_Type_COM::C_Blue);
    for (QWidget* w : std::initializer_list<QWidget*>{&button, &edit, &slider, &bar})
        EXPECT_EQ(w->styleSheet(), "QWidget{color:red;}");
    EXPECT_EQ(button.focusPolicy(), Qt::StrongFocus);

    com.setBarQss(&bar, "#111111", "#222222");
    EXPECT_EQ(bar.styleSheet(), "QProgressBar{font:9pt;height:8px;background:#111111;border-radius:8px;"
                                "text-align:center;border:1px solid #111111;}"
                                "QProgressBar:chunk{border-radius:8px;background-color:#222222;}");
}

TEST_F(ControlsTest, ButtonTextSizeFollowsStyleAndLanguage)
{
    struct Case { int style; int lan; int px; };
    const Case cases[] = {{3, 0, 27}, {3, 1, 22}, {3, 2, 22}, {3, 3, 22},
                          {4, 0, 33}, {4, 1, 30}, {4, 2, 30}, {4, 3, 30}};
    for (const Case& c : cases)
        EXPECT_EQ(ColorButton::textPixelSize(c.style, c.lan), c.px) << c.style << "/" << c.lan;
}

TEST_F(ControlsTest, ButtonPaintsPressedSkinWhileDown)
{
    ColorButton button("OK", nullptr, 3);
    button.resize(120, 60);
    const QPoint corner(4, 4);
    EXPECT_EQ(uitest::pixelOf(&button, corner), uitest::kButtonUp);
    button.setDown(true);
    EXPECT_EQ(uitest::pixelOf(&button, corner), uitest::kButtonDown);
    button.setDown(false);

    // A picture given to a text button is kept, but the button still paints its skin.
    QPixmap red(10, 10);
    red.fill(Qt::red);
    button.setPixmap(red);
    EXPECT_FALSE(button.isImageMode());
    EXPECT_EQ(uitest::pixelOf(&button, corner), uitest::kButtonUp);

    ColorButton image(red, nullptr);
    image.resize(40, 40);
    image.setDown(true);
    EXPECT_TRUE(image.isImageMode());
    EXPECT_EQ(uitest::pixelOf(&image, {20, 20}), QColor(Qt::red));

    button.SetRepeat();
    EXPECT_TRUE(button.autoRepeat());
    EXPECT_EQ(button.autoRepeatDelay(), 300);
    EXPECT_EQ(button.autoRepeatInterval(), 50);
}

TEST_F(ControlsTest, ButtonCaptionTooWideIsDrawnSmallerNotCutOff)
{
    // Columns of a button that carry caption ink (white-ish pixels).
    auto inkColumns = [](ColorButton& b) {
        const QImage shot = b.grab().toImage();
        int first = -1, last = -1;
        for (int x = 0; x < shot.width(); ++x)
            for (int y = 0; y < shot.height(); ++y)
                if (qGray(shot.pixel(x, y)) > 200) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        return std::make_pair(first, last);
    };
    const int lan = gLan;
    gLan = 1;
    ColorButton wide("Temperature waveform", nullptr, 4);
    wide.resize(240, 83);
    const auto [left, right] = inkColumns(wide);
    EXPECT_GE(left, 3) << "the caption keeps clear of the left edge";
    EXPECT_LE(right, 236) << "and of the right edge";
    // a caption that fits keeps its size: the same text in a wide button is wider
    ColorButton roomy("Temperature waveform", nullptr, 4);
    roomy.resize(600, 83);
    const auto [l2, r2] = inkColumns(roomy);
    EXPECT_GT(r2 - l2, right - left + 20);
    gLan = lan;
}

TEST_F(ControlsTest, CheckBoxReadsAndWritesZeroOrOne)
{
    CheckBox box(nullptr, "Use");
    box.setValue(5);
    EXPECT_EQ(box.checkState(), Qt::Checked);
    EXPECT_EQ(box.value(), 1);
    box.setValue(0);
    EXPECT_EQ(box.value(), 0);
    box.setTristate(true);
    box.setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(box.value(), 0);
    EXPECT_EQ(box.palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::yellow));
    EXPECT_EQ(box.font().pixelSize(), 28);
}

TEST_F(ControlsTest, ComboBoxReportsPressesAndNeverTakesFocus)
{
    showPage();
    auto* combo = new ComboBox(page);
    combo->addItems({" 4 ", " 9 ", " 25 "});
    combo->setGeometry(10, 10, 200, 50);
    combo->show();
    QSignalSpy clicked(combo, SIGNAL(clicked()));
    bool popupOpenAtClick = true;
    QObject::connect(combo, &ComboBox::clicked, [&] { popupOpenAtClick = combo->view()->isVisible(); });
    QTest::mouseClick(combo, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(popupOpenAtClick);
    EXPECT_FALSE(combo->hasFocus());
    EXPECT_EQ(combo->focusPolicy(), Qt::NoFocus);
    combo->hidePopup();

    combo->setItemHeight(50);
    EXPECT_EQ(combo->styleSheet(), "QComboBox QAbstractItemView::item{height:50px;}QComboBox::tab-bar{border-width:0px;}");
    combo->setItemWidth(300);
    EXPECT_EQ(combo->listView()->width(), 300);
}
