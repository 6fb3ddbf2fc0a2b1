#include "inspection/view/CammerSingleton.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QVector>
#include <QtDebug>
#include <vector>

#include "CameraCore/thermal/ThermalRules.h"
#include "app/FaultNotice.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/shapes/ImageHelpers.h"
#include "inspection/window/RoVaRudazo.h"
#include "ui/boxes/WarnBox.h"

namespace {

// Reads whitespace-separated decimal integers the way a text stream does: a number
// missing at the end, and every number after one that does not read, gives 0.
class NumberReader
{
public:
    explicit NumberReader(const QString& value)
        : text(value), parts(text.splitRef(QRegExp("\\s+"), Qt::SkipEmptyParts))
    {
    }
    int next()
    {
        if (failed || pos >= parts.size())
            return 0;
        bool ok = false;
        const int v = parts.at(pos++).toInt(&ok);
        if (!ok) {
            failed = true;
            return 0;
        }
        return v;
    }

private:
    const QString text;   // the parts refer to it
    QVector<QStringRef> parts;
    int pos = 0;
    bool failed = false;
};

// Screen coordinates keep 3 pixels from each edge, as the editor draws them.
// A coordinate on the screen moves at most those 3 pixels; one beyond the
// screen is noted in `fits` (cleared), so that the region is not taken as drawn.
int ClampX(int v, bool& fits)
{
    fits = fits && v >= 0 && v < gShowW;
    CheckInRange(&v, 1, 0, 0);
    return v;
}

int ClampY(int v, bool& fits)
{
    fits = fits && v >= 0 && v < gShowH;
    CheckInRange(&v, 0, 0, 0);
    return v;
}

QString UiText(int row)
{
    const int lan = (gLan >= 0 && gLan < kLanCols) ? gLan : 0;
    return gaLanStr[row][lan];
}

// A damaged step row: the shared warning box, modally.
void WarnDamagedTable(const QString& text)
{
    qWarning().noquote() << text;
    if (gpWarnBox) {
        gpWarnBox->setText(text);
        gpWarnBox->exec();
    }
}

void RecordLine(const QString& text)
{
    qWarning().noquote() << text;
    if (gpWin)
        gpWin->InsertRecord(text);
}

bool Exec(QSqlQuery& q, const QString& statement, QString* error)
{
    if (q.exec(statement))
        return true;
    if (error && error->isEmpty())
        *error = q.lastError().text() + " (" + statement + ")";
    return false;
}

}  // namespace

CammerSingleton::CammerSingleton(int index)
{
    cameraIndex = index;
}

CammerSingleton::~CammerSingleton() = default;

CammerSingleton::CammerSingleton(const CammerSingleton& o) = default;
CammerSingleton& CammerSingleton::operator=(const CammerSingleton& o) = default;

bool CammerSingleton::operator==(const CammerSingleton& o) const
{
    if (cameraIndex != o.cameraIndex)
        return false;
    for (int s = 0; s < kMaxStep; ++s) {
        if (roiCount[s] != o.roiCount[s])
            return false;
        for (int k = 0; k < 8; ++k)
            if (stepValue[s][k] != o.stepValue[s][k])
                return false;
        for (int r = 0; r < kMaxRegion; ++r) {
            if (minWH[s][r] != o.minWH[s][r] || sensitivity[s][r] != o.sensitivity[s][r] || area[s][r] != o.area[s][r]
                || funcType[s][r] != o.funcType[s][r] || shapeType[s][r] != o.shapeType[s][r])
                return false;
            if (rect[s][r] != o.rect[s][r] || circle[s][r] != o.circle[s][r] || polygon[s][r] != o.polygon[s][r])
                return false;
        }
    }
    for (int r = 0; r < kMaxRegion; ++r)
        if (outNo[r] != o.outNo[r])
            return false;
    return true;
}

QString CammerSingleton::TableName() const
{
    return QString("cammer%1").arg(cameraIndex);
}

bool CammerSingleton::CreateTable(QSqlQuery& query, int camera)
{
    return query.exec(QString("create table if not exists cammer%1 (name text, value text)").arg(camera));
}

QString CammerSingleton::DetectValue(int s) const
{
    QString text = QString::number(roiCount[s]);
    for (int k = 0; k < 8; ++k)
        text += ' ' + QString::number(stepValue[s][k]);
    return text;
}

QString CammerSingleton::GeometryText(int s, int r) const
{
    switch (shapeType[s][r]) {
    case kShapeRect: return rect[s][r].GeometryText();
    case kShapeCircle: return circle[s][r].GeometryText();
    case kShapePolygon: return polygon[s][r].GeometryText();
    default: return QString();
    }
}

QString CammerSingleton::RegionValue(int s, int r) const
{
    return QString("%1 %2 %3 %4 %5 %6 ")
               .arg(minWH[s][r]).arg(sensitivity[s][r]).arg(area[s][r])
               .arg(funcType[s][r]).arg(shapeType[s][r]).arg(outNo[r])
           + GeometryText(s, r);
}

bool CammerSingleton::SaveDatatoFile()
{
    if (!gpWin || !gpWin->queryParam) {
        RecordLine(QString("Camera %1: region parameters not saved, the parameter store is not open")
                       .arg(cameraIndex + 1));
        return false;
    }
    QString error;
    if (SaveTo(gpWin->dbParam, *gpWin->queryParam, &error))
        return true;
    RecordLine(QString("Camera %1: region parameters not saved: %2").arg(cameraIndex + 1).arg(error));
    return false;
}

bool CammerSingleton::SaveTo(QSqlDatabase& db, QSqlQuery& q, QString* error)
{
    const QString table = TableName();
    UpdateFit();
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    bool ok = CreateTable(q, cameraIndex);
    for (int s = 0; ok && s < kMaxStep; ++s) {
        // the step row; a missing one is inserted so that the count is not lost
        ok = Exec(q, QString("update %1 set value='%2 %3 %4 %5 %6 %7 %8 %9 %10' where name='detect%11'")
                         .arg(table).arg(roiCount[s])
                         .arg(stepValue[s][0]).arg(stepValue[s][1]).arg(stepValue[s][2]).arg(stepValue[s][3])
                         .arg(stepValue[s][4]).arg(stepValue[s][5]).arg(stepValue[s][6]).arg(stepValue[s][7])
                         .arg(s),
                  error);
        if (ok && q.numRowsAffected() == 0)
            ok = Exec(q, QString("insert into %1 values('detect%2', '%3')").arg(table).arg(s).arg(DetectValue(s)),
                      error);
        // the regions in use
        const int count = qBound(0, roiCount[s], kMaxRegion);
        for (int r = 0; ok && r < count; ++r) {
            ok = Exec(q, QString("select * from %1 where name='ROI%2-%3'").arg(table).arg(s).arg(r), error);
            if (!ok)
                break;
            const bool exists = q.next();
            const QString stored = StoredUnfitText(s, r);
            if (!stored.isEmpty()) {
                // a region beyond the screen keeps its stored coordinates until it is changed
                q.prepare(exists ? QString("update %1 set value=? where name=?").arg(table)
                                 : QString("insert into %1 values(?, ?)").arg(table));
                const QString name = QString("ROI%1-%2").arg(s).arg(r);
                q.addBindValue(exists ? stored : name);
                q.addBindValue(exists ? name : stored);
                ok = q.exec();
                if (!ok && error && error->isEmpty())
                    *error = q.lastError().text();
                continue;
            }
            const QString numbers = QString("%1 %2 %3 %4 %5 %6 ")
                                        .arg(minWH[s][r]).arg(sensitivity[s][r]).arg(area[s][r])
                                        .arg(funcType[s][r]).arg(shapeType[s][r]).arg(outNo[r]);
            if (!exists)
                ok = Exec(q, QString("insert into %1 values('ROI%2-%3', '").arg(table).arg(s).arg(r) + numbers
                                 + GeometryText(s, r) + "')",
                          error);
            else
                ok = Exec(q, QString("update %1 set value='").arg(table) + numbers + GeometryText(s, r)
                                 + QString("' where name='ROI%1-%2'").arg(s).arg(r),
                          error);
        }
        // no region rows beyond the count
        for (int r = count; ok && r < kMaxRegion; ++r) {
            ok = Exec(q, QString("select * from %1 where name='ROI%2-%3'").arg(table).arg(s).arg(r), error);
            if (ok && q.next())
                ok = Exec(q, QString("delete from %1 where name='ROI%2-%3'").arg(table).arg(s).arg(r), error);
        }
    }
    q.finish();
    if (ok && db.commit())
        return true;
    if (ok && error)
        *error = db.lastError().text();
    db.rollback();
    return false;
}

void CammerSingleton::LoadDatafromFile(void* view)
{
    auto* v = static_cast<CammerWidget*>(view);
    MaskTarget target;
    if (v) {
        target.scaleX = v->fullScaleX;
        target.scaleY = v->fullScaleY;
        target.masks = v->roiMask;
        target.maskSteps = kCycleSteps;
    }
    if (!gpWin || !gpWin->queryParam) {
        // No store: every step without regions, as after a failing statement.
        for (int s = 0; s < kMaxStep; ++s)
            roiCount[s] = 0;
        RecordLine(QString("Camera %1: region parameters not loaded, the parameter store is not open")
                       .arg(cameraIndex + 1));
        return;
    }
    LoadFrom(gpWin->dbParam, *gpWin->queryParam, target, WarnDamagedTable, RecordLine);
}

void CammerSingleton::SetDefaultRegion(int s, int r)
{
    minWH[s][r] = 3;
    sensitivity[s][r] = 25;
    area[s][r] = 100;
    funcType[s][r] = kFuncDefect;
    shapeType[s][r] = kShapeRect;
    outNo[r] = 0;
    rect[s][r].showRect = QRect(QPoint(50, 50), QPoint(100, 100));
}

QRect CammerSingleton::ImageRect(int s, int r) const
{
    switch (shapeType[s][r]) {
    case kShapeRect: return rect[s][r].imageRect;
    case kShapeCircle: return circle[s][r].imageRect;
    default: return polygon[s][r].imageRect;
    }
}

QString CammerSingleton::BuildRegion(int s, int r, const MaskTarget& target)
{
    cv::Mat mask;
    QString problem;
    switch (shapeType[s][r]) {
    case kShapeRect: {
        ClustomRect& shape = rect[s][r];
        shape.setShowA(target.scaleX, target.scaleY);
        shape.setImageRect();
        const QRect& box = shape.showRect;
        if (box.right() < box.left() || box.bottom() < box.top())
            problem = QString("reversed rectangle %1,%2 - %3,%4").arg(box.left()).arg(box.top()).arg(box.right()).arg(box.bottom());
        else
            mask = shape.UpdateMask();
        break;
    }
    case kShapeCircle: {
        Circle& shape = circle[s][r];
        shape.setShowA(target.scaleX, target.scaleY);
        shape.setImageRect();
        mask = shape.UpdateMask();
        break;
    }
    case kShapePolygon: {
        RePolygon& shape = polygon[s][r];
        shape.setShowA(target.scaleX, target.scaleY);
        shape.setImageRect();
        mask = shape.UpdateMask();
        break;
    }
    default:
        return QString();   // no shape: the mask stays as it was
    }
    if (target.masks)
        target.masks[s][r] = s < target.maskSteps ? mask : cv::Mat();
    return problem;
}

void CammerSingleton::LoadFrom(QSqlDatabase& db, QSqlQuery& q, const MaskTarget& target, const NoticeFn& warn,
                               const NoticeFn& record)
{
    const QString table = TableName();
    auto note = [&](int s, int r, const QString& what) {
        if (record)
            record(QString("Camera %1 step %2 region %3: %4").arg(cameraIndex + 1).arg(s + 1).arg(r + 1).arg(what));
    };
    const bool inTransaction = db.transaction();
    CreateTable(q, cameraIndex);
    for (int s = 0; s < kMaxStep; ++s)
        unfitRegions_[s].clear();
    for (int s = 0; s < kMaxStep; ++s) {
        // the step row
        if (q.exec(QString("select value from %1 where name='detect%2'").arg(table).arg(s)) && q.next()) {
            NumberReader in(q.value(0).toString());
            roiCount[s] = in.next();
            for (int k = 0; k < 8; ++k)
                stepValue[s][k] = in.next();
        } else {
            roiCount[s] = 0;
            q.exec(QString("insert into %1 values('detect%2', '0')").arg(table).arg(s));
        }
        // a count outside 0 .. 50 empties the step
        if (unsigned(roiCount[s]) > unsigned(kMaxRegion)) {
            const int lan = (gLan >= 0 && gLan < kLanCols) ? gLan : 0;
            if (record)
                record(QString("Camera %1 step %2: region count %3 in the parameter table is out of range; "
                               "the step has no regions")
                           .arg(cameraIndex + 1).arg(s + 1).arg(roiCount[s]));
            if (warn)
                warn(gaLanStr[0][lan]);
            roiCount[s] = 0;
            continue;
        }
        // the regions
        for (int r = 0; r < roiCount[s]; ++r) {
            if (!(q.exec(QString("select value from %1 where name='ROI%2-%3'").arg(table).arg(s).arg(r)) && q.next())) {
                SetDefaultRegion(s, r);
                BuildRegion(s, r, target);
                continue;
            }
            const QString stored = q.value(0).toString();
            NumberReader in(stored);
            bool fits = true;
            minWH[s][r] = in.next();
            sensitivity[s][r] = in.next();
            area[s][r] = in.next();
            funcType[s][r] = in.next();
            shapeType[s][r] = in.next();
            outNo[r] = in.next();
            const int n = in.next();
            if (unsigned(outNo[r]) > 3u)
                outNo[r] = 0;
            switch (shapeType[s][r]) {
            case kShapeRect: {
                QRect& box = rect[s][r].showRect;
                const int x1 = ClampX(in.next(), fits);
                const int y1 = ClampY(in.next(), fits);
                box.setLeft(x1);
                box.setTop(y1);
                const int x2 = ClampX(in.next(), fits);
                const int y2 = ClampY(in.next(), fits);
                box.setRight(x2);
                box.setBottom(y2);
                break;
            }
            case kShapeCircle: {
                Circle& c = circle[s][r];
                c.centerX = ClampX(in.next(), fits);
                c.centerY = ClampY(in.next(), fits);
                const unsigned p = unsigned(in.next());
                int outer = int(p & 0xFFFFu);
                c.innerRadius = int(p >> 16);
                fits = fits && c.centerX - outer >= 0 && c.centerX + outer < gShowW && c.centerY - outer >= 0
                       && c.centerY + outer < gShowH;
                // A circle stays inside the screen, as the editor keeps it; a larger
                // stored radius is damage and would ask for a huge mask.
                const int fit = qMax(0, qMin(qMin(c.centerX - 3, gShowW - 2 - c.centerX),
                                             qMin(c.centerY - 3, gShowH - 2 - c.centerY)));
                if (outer > fit) {
                    note(s, r, QString("circle radius %1 at %2,%3 reaches outside the screen; cut to %4")
                                   .arg(outer).arg(c.centerX).arg(c.centerY).arg(fit));
                    outer = fit;
                }
                c.radius = outer;
                c.UpdateRect();
                break;
            }
            case kShapePolygon: {
                if (n < 1 || n > RePolygon::kMaxPoints) {
                    note(s, r, QString("polygon of %1 points; replaced by the default region").arg(n));
                    SetDefaultRegion(s, r);
                    break;
                }
                std::vector<QPoint> points(static_cast<size_t>(n));
                for (QPoint& pt : points) {
                    const int x = ClampX(in.next(), fits);
                    const int y = ClampY(in.next(), fits);
                    pt = QPoint(x, y);
                }
                polygon[s][r].SetPoints(n, points.data());
                break;
            }
            default:
                continue;   // no shape: numbers only, shapes and mask as they were
            }
            const QString problem = BuildRegion(s, r, target);
            if (!problem.isEmpty())
                note(s, r, problem + "; the region has no mask");
            if (!fits) {
                qWarning().noquote() << QString("Camera %1 step %2 region %3: stored geometry \"%4\" lies outside the "
                                                 "%5 x %6 screen; the step is judged NG")
                                            .arg(cameraIndex + 1).arg(s + 1).arg(r + 1).arg(stored).arg(gShowW).arg(gShowH);
                unfitRegions_[s].append({RegionValue(s, r), stored});
            }
        }
    }
    q.finish();
    if (inTransaction && !db.commit()) {
        if (record)
            record(QString("Camera %1: the region table could not be completed: %2")
                       .arg(cameraIndex + 1).arg(db.lastError().text()));
        db.rollback();
    }
    UpdateFit();
}

void CammerSingleton::UpdateFit()
{
    // Regions are matched by their value text against the unfit regions of every
    // step, so that a copy into another step (the mirrored steps) stays unfit too.
    QVector<Unfit> all;
    for (int s = 0; s < kMaxStep; ++s)
        all += unfitRegions_[s];
    const int judged = qBound(0, qMin(gDNum, kCycleSteps), kMaxStep);
    for (int s = 0; s < kMaxStep; ++s) {
        // an unfit region the operator changed (or removed) is the operator's now
        QVector<Unfit> still;
        const int count = qBound(0, roiCount[s], kMaxRegion);
        for (int r = 0; r < count && !all.isEmpty(); ++r) {
            const QString value = RegionValue(s, r);
            for (const Unfit& u : qAsConst(all))
                if (u.loaded == value) {
                    still.append(u);
                    break;
                }
        }
        unfitRegions_[s] = still;
        unfit_[s] = !still.isEmpty();
        if (s >= judged)
            continue;
        const QString key = QString("regions-outside-view/%1/%2").arg(cameraIndex).arg(s);
        if (unfit_[s])
            FaultNotice::raise(key, UiText(kUnfitRow).arg(cameraIndex + 1).arg(s + 1));
        else
            FaultNotice::clear(key);
    }
}

QString CammerSingleton::StoredUnfitText(int s, int r) const
{
    if (!unfit_[s])
        return QString();
    const QString value = RegionValue(s, r);
    for (const Unfit& u : unfitRegions_[s])
        if (u.loaded == value)
            return u.stored;
    return QString();
}

// The thermal camera reads its thermometry rules from the block it is handed
// (SET_PARAMS_ROI): the block's layout stays here, the camera gets plain values.
namespace {
const bool kThermalRegionReader = [] {
    SetRegionBlockReader([](const QVariant& payload, QList<ThermalRegion>& regions) {
        if (payload.userType() != qMetaTypeId<CammerSingleton*>())
            return false;
        const CammerSingleton* block = payload.value<CammerSingleton*>();
        if (!block)
            return false;
        for (int s = 0; s < kMaxStep; ++s)
            for (int r = 0; r < std::min(block->roiCount[s], kMaxRegion); ++r) {
                const QRect& rect = block->rect[s][r].imageRect;
                regions.append(ThermalRegion{s, r, block->funcType[s][r], block->shapeType[s][r], rect.left(),
                                             rect.top(), rect.right(), rect.bottom(), block->minWH[s][r],
                                             block->area[s][r]});
            }
        return true;
    });
    return true;
}();
}  // namespace
