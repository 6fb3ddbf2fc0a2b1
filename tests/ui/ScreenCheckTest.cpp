// The screenshot checker finds what an operator cannot read: small type, a caption
// cut by its widget or by a widget over it, a shortened caption, small rows of a
// drop-down list; and passes a page where all of it is readable.
#include <QComboBox>
#include <QListView>
#include <QLabel>
#include <QPushButton>

#include "tests/support/screen/ScreenCheck.h"
#include "tests/ui/UiFixture.h"
#include "ui/controls/ComboBox.h"
#include "ui/style/KitFont.h"

namespace {
// The rectangle is fixed and never adjusted to the text, so a case makes a caption fit or overflow
// just by its choice of type size and rectangle. The parent owns the label and deletes it.
QLabel* label(QWidget* parent, const QString& text, int pixels, QRect at)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QString("font-size:%1px;").arg(pixels));
    l->setGeometry(at);
    return l;
}
}  // namespace

using ScreenCheckTest = UiTest;

// Each case builds its widgets on a new 600 x 80 page, shows it and passes it to unreadable(). The
// two readable cases must give an empty list, the others at least one fault of the named kind.
TEST_F(ScreenCheckTest, FindsWhatCannotBeRead)
{
    struct Case
    {
        const char* what;
        std::function<void(QWidget*)> build;
        // The text is looked for in every fault reported for the case, so a second fault of
        // another kind fails the case too.
        const char* fault;  // part of the one fault expected; empty: none
    };
    const Case cases[] = {
        {"a caption of 20 px in its room", [](QWidget* w) { label(w, "Minimum score", 20, {10, 10, 300, 40}); }, ""},
        {"a caption of 13 px", [](QWidget* w) { label(w, "Minimum score", 13, {10, 10, 300, 40}); }, "13.0 px type"},
        {"a caption wider than its label",
         [](QWidget* w) { label(w, "Shake erase time", 24, {10, 10, 80, 40}); }, "cut"},
        {"the lowest pixels under the label's edge",
         [](QWidget* w) {
             // Type of 30 px stands in a label only 22 px high. Aligned to the top, the overflow
             // falls at the lower edge alone, while the width of 300 px leaves ample room.
             QLabel* l = label(w, "Ejector back", 30, {10, 10, 300, 22});
             l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
         },
         "cut"},
        {"a caption under a widget over it",
         [](QWidget* w) {
             label(w, "Temperature waveform", 24, {10, 10, 300, 40});
             // The cover is created after the label, so it is stacked above it. It starts at x =
             // 100 and the label at x = 10, so the beginning of the caption stays visible and only
             // the rest is hidden.
             auto* cover = new QWidget(w);
             cover->setGeometry(100, 0, 300, 60);
             // A plain QWidget paints no background of its own as a child; without this the
             // caption would show through the cover.
             cover->setAutoFillBackground(true);
         },
         "cut"},
        {"a caption past the page's edge", [](QWidget* w) { label(w, "Group mould_01", 24, {560, 10, 300, 40}); },
         "cut"},
        {"a shortened caption",
         [](QWidget* w) {
             // The text is shortened to 120 px inside a label of 300 px, so the label's edge cuts
             // nothing and the ellipsis is the only thing to find.
             QLabel* l = label(w, "", 20, {10, 10, 300, 40});
             l->setText(l->fontMetrics().elidedText("Temperature waveform", Qt::ElideRight, 120));
         },
         "shortened"},
        {"a button's caption wider than the button",
         [](QWidget* w) {
             auto* b = new QPushButton("Cancel", w);
             b->setStyleSheet("font-size:32px;border:none;");
             b->setGeometry(10, 10, 60, 50);
         },
         "cut"},
        {"a drop-down list whose rows fall back to the default type",
         [](QWidget* w) {
             // The font is set on the box and the style sheet gives the rows nothing but a height,
             // so rows of 81 px can still carry small type. Row height alone must not satisfy the
             // checker.
             auto* c = new QComboBox(w);
             c->setView(new QListView(c));
             c->setStyleSheet("QComboBox QAbstractItemView::item{height:81px;}");
             c->setFont(KitFont("wqy-microhei", 33));
             c->addItems({"Template", "Live"});
             c->setGeometry(10, 10, 240, 70);
         },
         "rows under a 33 px box"},
        {"the toolkit's drop-down list with tall rows",
         [](QWidget* w) {
             // Same font, texts, row height and geometry as the case before, with the height set
             // through setItemHeight(); here the rows must pass.
             auto* c = new ComboBox(w);
             c->setItemHeight(81);
             c->setFont(KitFont("wqy-microhei", 33));
             c->addItems({"Template", "Live"});
             c->setGeometry(10, 10, 240, 70);
         },
         ""},
    };
    for (const Case& c : cases) {
        QWidget page;
        // The width matters to the case at the page's edge: its label runs from x = 560 to 860, so
        // only 40 px of it lie on the page.
        page.resize(600, 80);
        c.build(&page);
        page.show();
        const QStringList faults = ScreenCheck::unreadable(&page);
        if (*c.fault == 0) {
            EXPECT_TRUE(faults.isEmpty()) << c.what << ": " << faults.join("; ").toStdString();
        } else {
            // The loop below checks nothing when the list is empty, so that has to fail first.
            // ASSERT leaves the whole test, and the cases after this one are not run.
            ASSERT_FALSE(faults.isEmpty()) << c.what;
            for (const QString& f : faults)
                EXPECT_TRUE(f.contains(c.fault)) << c.what << ": " << f.toStdString();
        }
    }
}

TEST_F(ScreenCheckTest, TellsTextsAndBlackPictures)
{
    QWidget page;
    page.resize(400, 100);
    label(&page, QString::fromUtf8("下载失败"), 20, {10, 10, 200, 40});
    label(&page, "Download failed", 20, {10, 50, 200, 40});
    page.show();
    const QList<DrawnText> texts = ScreenCheck::textsDrawn(&page);
    EXPECT_TRUE(ScreenCheck::shows(texts, "Download failed"));
    // A text counts as shown only when it matches a whole drawn text; the first word of a longer
    // caption does not.
    EXPECT_FALSE(ScreenCheck::shows(texts, "Download"));
    EXPECT_EQ(ScreenCheck::withHan(texts), QStringList{QString::fromUtf8("下载失败")});

    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    // One of the four pixels in the 2 x 2 square is made grey, which leaves 3 / 4 = 0.75 black.
    image.setPixel(1, 1, qRgb(200, 200, 200));
    EXPECT_DOUBLE_EQ(ScreenCheck::blackShare(image, QRect(0, 0, 2, 2)), 0.75);
    // The rectangle lies wholly outside the 100 x 100 image. No pixel is counted, and the share
    // must be 0 and not the result of a division by zero.
    EXPECT_DOUBLE_EQ(ScreenCheck::blackShare(image, QRect(500, 500, 2, 2)), 0.0);
}
