#include "inspection/view/SampleTeaching.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <memory>

#include "app/stores/FactoryDefaults.h"
#include "app/params/WizardPara.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/view/editing/RegionPanelRules.h"
#include "inspection/window/editor/TemplateFiles.h"
#include "platform/camsim/MouldPicture.h"
#include "platform/camsim/SimDevice.h"

namespace {

// Cavity regions stay this far inside the pocket's edge (image pixels of a
// 1080-line picture), clear of the polished rim; the sprue region reaches this
// far beyond the sprue's ring.
constexpr int kCavityInset = 8;
constexpr int kSprueMargin = 14;

// One connection at a time on the folder's PARAM.db.
class ParamStore
{
public:
    explicit ParamStore(const QString& root) : name_("sample_" + root)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name_);
        db.setDatabaseName(QDir(root).filePath("PARAM.db"));
        open_ = QFile::exists(db.databaseName()) && db.open();
    }
    ~ParamStore()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    bool open() const { return open_; }
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
    bool open_ = false;
};

bool hasRegionRow(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    const QStringList tables = db.tables();
    for (int c = 0; c < kMaxCamera; ++c) {
        const QString table = QString("cammer%1").arg(c);
        if (!tables.contains(table))
            continue;
        if (q.exec(QString("select name from %1 where name like 'ROI%'").arg(table)) && q.next())
            return true;
    }
    return false;
}

}  // namespace

std::vector<SampleTeaching::Camera> SampleTeaching::SampleCameras(const QJsonObject& cameraSim)
{
    std::vector<Camera> cameras;
    const QJsonArray mvs = cameraSim.value("mvs").toArray();
    for (int i = 0; i < mvs.size() && i < kMaxCamera; ++i) {
        const QJsonObject o = mvs.at(i).toObject();
        if (o.value("serial").toString().isEmpty() || !o.value("pictures").toString().isEmpty() ||
            o.value("color").toBool())
            continue;
        cameras.push_back(Camera{i, o});
    }
    return cameras;
}

QRect SampleTeaching::RegionImageRect(int r, int width, int height)
{
    const camsim::MouldLayout m = camsim::LayoutOf(width, height);
    const double u = std::min(width, height) / 1080.0;
    if (r >= 0 && r < 4) {
        const int inset = std::max(1, int(kCavityInset * u));
        const cv::Rect& c = m.cavities[r];
        return QRect(QPoint(c.x + inset, c.y + inset), QPoint(c.br().x - 1 - inset, c.br().y - 1 - inset));
    }
    const int reach = m.sprueRadius + std::max(1, int(kSprueMargin * u));
    return QRect(QPoint(m.sprue.x - reach, m.sprue.y - reach), QPoint(m.sprue.x + reach, m.sprue.y + reach));
}

void SampleTeaching::FillBlock(CammerSingleton& block, int width, int height)
{
    WizardPara factory;
    FactoryDefaults::fillParameters(factory, nullptr);
    int sensitivity = 0, area = 0, minWH = 0;
    RegionPanelRules::FuncInitParam(&factory, kFuncDefect, sensitivity, area, minWH);
    const double sx = double(kScreenW) / width, sy = double(kScreenH) / height;
    for (int s = 0; s < kSteps; ++s) {
        block.roiCount[s] = kRegions;
        for (int r = 0; r < kRegions; ++r) {
            const QRect image = RegionImageRect(r, width, height);
            block.minWH[s][r] = minWH;
            block.sensitivity[s][r] = sensitivity;
            block.area[s][r] = area;
            block.funcType[s][r] = kFuncDefect;
            block.shapeType[s][r] = kShapeRect;
            block.rect[s][r].showRect = QRect(QPoint(qRound(image.left() * sx), qRound(image.top() * sy)),
                                              QPoint(qRound(image.right() * sx), qRound(image.bottom() * sy)));
            // the four cavities on the four NG outputs, the sprue on the first
            block.outNo[r] = r < 4 ? r : 0;
        }
    }
}

bool SampleTeaching::HasRegions(const QString& root)
{
    ParamStore store(root);
    return store.open() && hasRegionRow(store.db());
}

SampleTeaching::Outcome SampleTeaching::Write(const QString& root, const QJsonObject& cameraSim, QString* error)
{
    const std::vector<Camera> cameras = SampleCameras(cameraSim);
    if (cameras.empty())
        return Outcome::NoSampleCamera;
    ParamStore store(root);
    if (!store.open()) {
        if (error)
            *error = QString("%1 cannot be opened").arg(QDir(root).filePath("PARAM.db"));
        return Outcome::Failed;
    }
    QSqlDatabase db = store.db();
    if (hasRegionRow(db))
        return Outcome::AlreadyTaught;

    for (const Camera& c : cameras) {
        camsim::SimDevice device(camsim::DeviceSetup::FromJson(c.description), 0);
        const camsim::DeviceSetup& setup = device.setup();
        const int w = setup.width, h = setup.height;

        // templates: the first empty-mould pictures the camera delivers
        std::vector<cv::Mat> empty;
        for (int n = 0; int(empty.size()) < kTemplates && n < device.pictureCount() * 2; ++n)
            if (device.leftOverCavity(n) < 0)
                empty.push_back(device.picture(n));
        for (int s = 0; s < kSteps; ++s) {
            const QString folder = QDir(root).filePath(TemplateFiles::Folder(c.index, s));
            QDir().mkpath(folder);
            for (size_t t = 0; t < empty.size(); ++t) {
                const cv::Mat pixels = empty[t].isContinuous() ? empty[t] : empty[t].clone();
                const QString path = QDir(root).filePath(TemplateFiles::Path(c.index, s, int(t)));
                if (!TemplateFiles::Picture(pixels.data, w, h, false).save(path, "BMP")) {
                    if (error)
                        *error = QString("%1 cannot be written").arg(path);
                    return Outcome::Failed;
                }
            }
        }

        auto block = std::make_unique<CammerSingleton>(c.index);
        FillBlock(*block, w, h);
        QSqlQuery query(db);
        QString why;
        if (!block->SaveTo(db, query, &why)) {
            if (error)
                *error = QString("regions of camera %1 not saved: %2").arg(c.index + 1).arg(why);
            return Outcome::Failed;
        }
    }
    return Outcome::Written;
}
