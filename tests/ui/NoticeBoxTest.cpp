// The warning box with the notices that stand, on the panel's 1920 x 1080 screen,
// in the four languages: the program's own fault texts, two, three and many at a
// time. Every text is drawn whole, readable, inside the white frame and above the
// Confirm button; confirmed, the notices go into the strip at the screen's foot,
// as readable. The pictures go to the build's screenshot folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVector>

#include <iterator>

#include "app/Globals.h"
#include "app/lang/UiTextTable.h"
#include "tests/support/screen/ScreenCheck.h"
#include "tests/support/screen/ScreenTap.h"
#include "tests/ui/UiFixture.h"
#include "ui/boxes/WarnBox.h"
#include "ui/controls/ColorButton.h"

namespace {

// Fault notices of the program: the IO board, pictures, statistics, the record,
// regions beyond the view, templates, a lost camera, no input.
const int kFaultRows[] = {651, 653, 654, 740, 655, 656, 652, 39, 335};

QString withoutBlanks(QString s)
{
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    s.remove(QLatin1Char(' '));
    s.remove(QChar(0x3000));
    return s;
}

class NoticeBoxTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // the program's texts, for this test only
        saved_.reserve(kLanRows * kLanCols);
        for (int r = 0; r < kLanRows; ++r)
            for (int c = 0; c < kLanCols; ++c)
                saved_.append(gaLanStr[r][c]);
        ASSERT_TRUE(LoadUiTextTable());
        gShowW = 1920;
        gShowH = 1080;
    }
    void TearDown() override
    {
        for (int r = 0; r < kLanRows; ++r)
            for (int c = 0; c < kLanCols; ++c)
                gaLanStr[r][c] = saved_.at(r * kLanCols + c);
        gLan = 1;
        UiTest::TearDown();
    }

    // count fault notices in language lan: the rows above, then templates of
    // further cameras and steps
    static QStringList notices(int count, int lan)
    {
        QStringList texts;
        for (int i = 0; i < count; ++i) {
            if (i < int(std::size(kFaultRows))) {
                const QString text = gaLanStr[kFaultRows[i]][lan];
                texts << (text.contains("%3")   ? text.arg(i % 8 + 1).arg(i % 4 + 1).arg("template3.bmp")
                          : text.contains("%2") ? text.arg(i % 8 + 1).arg(i % 4 + 1)
                                                : text);
                continue;
            }
            texts << gaLanStr[656][lan].arg(i / 4 % 8 + 1).arg(i % 4 + 1).arg(QString("template%1.bmp").arg(i));
        }
        return texts;
    }

    // What the box draws as it stands, against where it may draw: faults one a line.
    static QStringList faultsOf(WarnBox& box, const QStringList& texts, const QRect& room)
    {
        QStringList faults;
        const QRect button = box.confirmButton->isVisible() ? box.confirmButton->geometry() : QRect();
        QString drawn;
        for (const DrawnText& t : ScreenCheck::textsDrawn(&box)) {
            if (!button.isNull() && button.contains(t.ink.center().toPoint()))
                continue;   // the button's caption
            drawn += t.text;
            const QString what = QString("\"%1\"").arg(t.text.trimmed());
            if (!QRectF(room).contains(t.ink))
                faults << QString("%1 at %2,%3 %4x%5 leaves %6,%7 %8x%9")
                              .arg(what)
                              .arg(t.ink.x()).arg(t.ink.y()).arg(t.ink.width()).arg(t.ink.height())
                              .arg(room.x()).arg(room.y()).arg(room.width()).arg(room.height());
            if (t.pixelSize + 0.01 < ScreenCheck::kMinPixels)
                faults << QString("%1 in %2 px type").arg(what).arg(t.pixelSize);
            if (t.cut)
                faults << what + " cut";
        }
        if (withoutBlanks(drawn) != withoutBlanks(texts.join(QString())))
            faults << QString("drawn \"%1\" for \"%2\"").arg(drawn, texts.join(" / "));
        return faults;
    }

    QVector<QString> saved_;
};

}  // namespace

// Two and three notices, and many, in every language: inside the frame (5 px)
// and above the Confirm button, whole and readable.
TEST_F(NoticeBoxTest, NoticesFitAboveTheButtonInEveryLanguage)
{
    for (int count : {2, 3, 24})
        for (int lan = 0; lan < 4; ++lan) {
            SCOPED_TRACE(::testing::Message() << count << " notices, language " << lan);
            gLan = lan;
            WarnBox box(nullptr);
            const QStringList texts = notices(count, lan);
            for (int i = 0; i < texts.size(); ++i)
                box.raiseNotice(QString("fault:%1").arg(i), texts[i]);
            QApplication::processEvents();
            ASSERT_TRUE(box.isVisible());
            const QRect frame = box.rect().adjusted(6, 6, -6, -6);
            const QRect room(frame.topLeft(), QPoint(frame.right(), box.confirmButton->geometry().top() - 1));
            EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(QRect(box.mapToGlobal(QPoint(0, 0)), box.size())));
            const QStringList faults = faultsOf(box, texts, room);
            EXPECT_TRUE(faults.isEmpty()) << faults.join("\n  ").toStdString();
            EXPECT_EQ(box.confirmButton->text().toStdString(), gaLanStr[121][lan].toStdString());
            EXPECT_FALSE(ScreenCheck::save(box.grab().toImage(),
                                           QString("warnbox_notices%1_%2").arg(count).arg(ScreenCheck::lanName(lan)))
                             .isEmpty());
        }
}

// Confirmed, the notices stand in the strip: at the foot of its band (over the IO
// panel, left of the button bar), grown upwards when the band is too low for them,
// every text whole and readable inside its frame.
TEST_F(NoticeBoxTest, ConfirmedNoticesFitTheStripInEveryLanguage)
{
    const QRect band(0, 900, 1670, 91);
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));   // the time the box holds taps runs on it
    for (int count : {1, 3, 24})
        for (int lan = 0; lan < 4; ++lan) {
            SCOPED_TRACE(::testing::Message() << count << " notices, language " << lan);
            gLan = lan;
            WarnBox box(nullptr);
            box.setStripBand(band);
            const QStringList texts = notices(count, lan);
            for (int i = 0; i < texts.size(); ++i)
                box.raiseNotice(QString("fault:%1").arg(i), texts[i]);
            testsupport::letGoneBoxesPass(&clock);   // the operator has read them
            QTest::mouseClick(box.confirmButton, Qt::LeftButton);
            QApplication::processEvents();
            ASSERT_TRUE(box.isVisible());
            EXPECT_TRUE(box.folded());
            EXPECT_FALSE(box.confirmButton->isVisible());
            const QRect strip(box.mapToGlobal(QPoint(0, 0)), box.size());
            EXPECT_EQ(strip.bottom(), band.bottom());
            EXPECT_GE(strip.left(), band.left());
            EXPECT_LE(strip.right(), band.right());
            EXPECT_GE(strip.top(), 0);
            if (count <= 3)
                EXPECT_GE(strip.top(), band.top()) << "a few notices stay in the band";
            const QStringList faults = faultsOf(box, texts, box.rect().adjusted(3, 3, -3, -3));
            EXPECT_TRUE(faults.isEmpty()) << faults.join("\n  ").toStdString();
            EXPECT_FALSE(ScreenCheck::save(box.grab().toImage(),
                                           QString("warnbox_strip%1_%2").arg(count).arg(ScreenCheck::lanName(lan)))
                             .isEmpty());
        }
}
