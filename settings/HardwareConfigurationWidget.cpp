#include "settings/HardwareConfigurationWidget.h"

#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTextStream>

#include "CameraCore/CameraInterface.h"
#include "app/Globals.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/window/RoVaRudazo.h"
#include "ui/controls/ColorButton.h"
#include "ui/style/KitFont.h"

namespace {

QStringList confLines()
{
    QFile f("conf.txt");
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream ts(&f);
    ts.setCodec("UTF-8");
    QStringList lines;
    while (!ts.atEnd()) {
        const QString line = ts.readLine();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

QString blanks(QString s) { return s.replace('_', ' '); }

}  // namespace

HardwareConfigurationWidget::HardwareConfigurationWidget(QWidget* parent) : QWidget(parent)
{
    setGeometry(gShowW / 2 - 750, gShowH / 2 - 400, 1500, 800);
    setWindowFlags(Qt::CustomizeWindowHint);
    const QFont font = KitFont("wqy-microhei", 30);
    QList<QPair<QString, QString>> pairs;
    loadConfiguration(pairs);
    grid_ = new QGridLayout(this);
    int r = 0;
    for (const auto& pair : pairs) {
        QPalette palette;
        palette.setColor(QPalette::All, QPalette::WindowText, pair.second.isEmpty() ? Qt::cyan : Qt::yellow);
        auto label = [&](const QString& text) {
            auto* l = new QLabel(text, this);
            l->setFont(font);
            l->setPalette(palette);
            return l;
        };
        grid_->addWidget(label(pair.first), r, 0);
        if (pair.first == "Count") {
            countLabel = label(QString());
            grid_->addWidget(countLabel, r, 1);
        } else {
            grid_->addWidget(label(pair.second), r, 1);
        }
        ++r;
    }
    confirm_ = new ColorButton(gaLanStr[121][gLan], this, 3);
    confirm_->setFixedSize(150, 50);
    grid_->addWidget(confirm_, r, 0, 1, 2, Qt::AlignCenter);
    connect(confirm_, SIGNAL(clicked()), this, SLOT(slotConfirm()));
    grid_->setSpacing(10);
    grid_->setContentsMargins(50, 50, 50, 50);
}

void HardwareConfigurationWidget::loadConfiguration(QList<QPair<QString, QString>>& list)
{
    list.clear();
    for (const QString& line : confLines()) {
        const QStringList parts = line.split('\t');
        list.append({blanks(parts.value(0)), parts.size() > 1 ? blanks(parts[1]) : QString()});
    }
}

void HardwareConfigurationWidget::loadConfiguration(QMap<QString, QString>& map)
{
    for (const QString& line : confLines()) {
        const QStringList parts = line.split('\t');
        map[parts.value(0)] = parts.size() > 1 ? blanks(parts[1]) : QString();
    }
}

void HardwareConfigurationWidget::showEvent(QShowEvent* event)
{
    if (countLabel) {
        int count = numCamera;
        if (gpWin)
            if (auto* view = qobject_cast<CammerWidget*>(gpWin->pages[0]);
                view && view->pCamera && view->pCamera->GetIID() == "simulatecamera_IID")
                count = 0;
        countLabel->setText(QString::number(count));
    }
    QWidget::showEvent(event);
}

void HardwareConfigurationWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (gpPixmapBG && !gpPixmapBG->isNull())
        p.drawPixmap(rect(), *gpPixmapBG, gpPixmapBG->rect());
}

void HardwareConfigurationWidget::slotConfirm()
{
    hide();
    if (gpWin && gpWin->pages[9])
        gpWin->pages[9]->show();
}
