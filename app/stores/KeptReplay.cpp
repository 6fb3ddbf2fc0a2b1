#include "app/stores/KeptReplay.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include "app/Clock.h"
#include "app/stores/StoreCheck.h"
#include "app/stores/StoreWriter.h"

namespace {
std::function<bool(KeptReplay::Point)>& deathSeam()
{
    static std::function<bool(KeptReplay::Point)> seam;
    return seam;
}

// Where a damaged kept file is copied: stamped now, never over an earlier copy.
QString asideName(const QString& kept)
{
    const QString base = kept + ".damaged-" + Clock::now().toString("yyyyMMdd-hhmmss");
    QString name = base;
    for (int n = 1; QFile::exists(name); ++n)
        name = QString("%1-%2").arg(base).arg(n);
    return name;
}
}  // namespace

KeptReplay::KeptReplay(const QString& store, Kinds kinds)
    : store_(store), kept_(StoreWriter::keptFile(store)), kinds_(std::move(kinds))
{
}

QString KeptReplay::markFile(const QString& store) { return StoreWriter::keptFile(store) + QStringLiteral(".done"); }

void KeptReplay::setDeathSeam(std::function<bool(Point)> seam) { deathSeam() = std::move(seam); }

bool KeptReplay::died(Point p) const { return deathSeam() && deathSeam()(p); }

std::optional<KeptReplay::Loss> KeptReplay::takeLoss()
{
    std::optional<Loss> loss;
    loss.swap(loss_);
    return loss;
}

bool KeptReplay::prepare(QString* why)
{
    if (prepared_)
        return true;
    const KeptFile::Survey survey = KeptFile::survey(kept_);
    if (!survey.opened) {
        gone_ = !QFile::exists(kept_);
        prepared_ = gone_;
        if (!gone_)
            *why = "kept writes: " + kept_ + " does not open";
        return gone_;
    }
    id_ = survey.id;
    total_ = survey.jobs;
    if (survey.damaged) {
        // The file as found stays aside for a person to look at; the jobs that
        // can be read are written, under the same id (a mark of an earlier start
        // counts the same jobs).
        const QString aside = asideName(kept_);
        if (!StoreCheck::copyFile(kept_, aside)) {
            *why = "kept writes: the damaged " + kept_ + " cannot be copied aside";
            return false;
        }
        KeptFile::Writer out(kept_, id_, store_);
        KeptFile::Reader in(kept_);
        KeptFile::Job job;
        bool ok = in.open();
        for (qint64 n = 0; ok && n < survey.jobs; ++n)
            ok = in.next(&job) == KeptFile::Reader::Next::Job && out.add(job.kind, job.data);
        if (!ok || !out.commit()) {
            *why = "kept writes: the readable part of the damaged " + kept_ + " cannot be written: " + out.errorString();
            return false;
        }
        loss_ = Loss{aside, survey.jobs, survey.damage};
    }
    prepared_ = true;
    return true;
}

QString KeptReplay::sequence(QString* why) { return prepare(why) && !gone_ ? id_ : QString(); }

bool KeptReplay::copyInto(KeptFile::Writer& out, QString* why)
{
    if (!prepare(why))
        return false;
    if (gone_)
        return true;
    KeptFile::Reader in(kept_);
    if (!in.open()) {
        *why = "kept writes: " + kept_ + " does not open";
        return false;
    }
    KeptFile::Job job;
    for (;;) {
        switch (in.next(&job)) {
        case KeptFile::Reader::Next::Job:
            if (!out.add(job.kind, job.data)) {
                *why = "kept writes: " + out.errorString();
                return false;
            }
            break;
        case KeptFile::Reader::Next::End:
            return true;
        case KeptFile::Reader::Next::Damaged:
            *why = "kept writes: " + kept_ + " changed: " + in.damage();
            return false;
        }
    }
}

qint64 KeptReplay::readMarkFile() const
{
    QFile f(markFile(store_));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> words = f.read(4096).simplified().split(' ');
    bool ok = false;
    const qint64 done = words.size() == 2 ? words[1].toLongLong(&ok) : 0;
    return ok && QString::fromUtf8(words[0]) == id_ && done > 0 ? done : 0;
}

bool KeptReplay::writeMarkFile(qint64 done, QString* why)
{
    QSaveFile f(markFile(store_));
    const QByteArray text = id_.toUtf8() + ' ' + QByteArray::number(done) + '\n';
    if (f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && f.commit())
        return true;
    *why = "kept writes: " + markFile(store_) + ": " + f.errorString();
    return false;
}

bool KeptReplay::openReader(QString* why)
{
    reader_ = std::make_unique<KeptFile::Reader>(kept_);
    if (!reader_->open()) {
        reader_.reset();
        *why = "kept writes: " + kept_ + " does not open";
        return false;
    }
    // what the mark file counts done is passed over; the store's mark is learnt
    // by the first batch
    done_ = readMarkFile();
    read_ = 0;
    KeptFile::Job job;
    while (read_ < done_) {
        if (reader_->next(&job) != KeptFile::Reader::Next::Job)
            break;
        ++read_;
    }
    done_ = read_;
    batch_.clear();
    step_.reset();
    end_ = false;
    return true;
}

KeptReplay::Step KeptReplay::writeBatch(QString* why)
{
    const qint64 end = batch_.back().index + 1;
    QSqlError error;
    qint64 marked = 0;
    bool killed = false;
    const bool ok = StoreWriter::withConnection(store_, [&](QSqlDatabase& db) {
        if (!db.open()) {
            error = db.lastError();
            return false;
        }
        QSqlQuery q(db);
        if (!q.exec("BEGIN IMMEDIATE")) {
            error = q.lastError();
            return false;
        }
        const auto undo = [&](const QSqlError& e) {
            if (e.isValid())
                error = e;
            QSqlQuery(db).exec("ROLLBACK");
            return false;
        };
        if (!q.exec(QString("create table if not exists %1 (id text primary key, done integer not null)").arg(kMarkTable)))
            return undo(q.lastError());
        q.prepare(QString("select done from %1 where id = ?").arg(kMarkTable));
        q.addBindValue(id_);
        if (!q.exec())
            return undo(q.lastError());
        marked = q.next() ? q.value(0).toLongLong() : 0;
        q.finish();
        for (const Pending& p : batch_) {
            if (p.index < marked)
                continue;   // written by an earlier start
            QSqlError e;
            if (!kinds_(p.job.kind).write(db, p.job.data, &e))
                return undo(e);
        }
        if (marked < end) {
            q.prepare(QString("insert or replace into %1 (id, done) values (?, ?)").arg(kMarkTable));
            q.addBindValue(id_);
            q.addBindValue(end);
            if (!q.exec())
                return undo(q.lastError());
            // marks of files written before this one
            q.prepare(QString("delete from %1 where id <> ?").arg(kMarkTable));
            q.addBindValue(id_);
            if (!q.exec())
                return undo(q.lastError());
        }
        if (died(Point::InBatch)) {
            killed = true;
            return undo(QSqlError());
        }
        if (!q.exec("COMMIT"))
            return undo(q.lastError());
        return true;
    });
    if (killed)
        return Step::Died;
    QSet<QString> told;
    for (const Pending& p : batch_)
        if (!told.contains(p.job.kind)) {
            told.insert(p.job.kind);
            if (const auto tell = kinds_(p.job.kind).told)
                tell(ok, error);
        }
    if (!ok) {
        *why = QString("kept writes: %1 jobs not written: %2").arg(batch_.size()).arg(error.text());
        return Step::Failed;
    }
    done_ = std::max(marked, end);
    batch_.clear();
    return died(Point::AfterBatch) ? Step::Died : Step::Again;
}

KeptReplay::Step KeptReplay::runStep(QString* why)
{
    const Pending p = *step_;
    if (p.index >= done_) {
        // a job that moves or writes a file whole runs again only when the program ended while it ran
        if (!writeMarkFile(p.index, why))
            return Step::Failed;
        if (died(Point::BeforeStep))
            return Step::Died;
        const StoreJobQueue::Run job = kinds_(p.job.kind).make(store_, p.job.data);
        if (!job)
            ++unusable_;
        else if (!job(why))
            return Step::Failed;
        if (died(Point::AfterStep))
            return Step::Died;
        if (!writeMarkFile(p.index + 1, why))
            return Step::Failed;
        if (died(Point::AfterMarkFile))
            return Step::Died;
    }
    done_ = std::max(done_, p.index + 1);
    step_.reset();
    return Step::Again;
}

KeptReplay::Step KeptReplay::finish(QString* why)
{
    if (QFile::exists(kept_) && !QFile::remove(kept_)) {
        *why = "kept writes: " + kept_ + " not removed";
        return Step::Failed;
    }
    reader_.reset();
    if (died(Point::KeptRemoved))
        return Step::Died;
    QFile::remove(markFile(store_));
    return Step::Done;
}

KeptReplay::Step KeptReplay::run(QString* why, const std::function<bool()>& stop)
{
    if (!prepare(why))
        return Step::Failed;
    if (gone_) {
        QFile::remove(markFile(store_));
        return Step::Done;
    }
    if (!reader_ && !openReader(why))
        return Step::Failed;
    qint64 slice = 0;
    for (;;) {
        // what a failed attempt left first: its batch, then the job of its own after it
        if (!batch_.empty()) {
            const qint64 jobs = qint64(batch_.size());
            const Step s = writeBatch(why);
            if (s != Step::Again)
                return s;
            slice += jobs;
        }
        if (step_) {
            const Step s = runStep(why);
            if (s != Step::Again)
                return s;
            ++slice;
        }
        if (end_)
            return finish(why);
        if (slice >= kSliceJobs || (stop && stop()))
            return Step::Again;
        KeptFile::Job job;
        while (!step_ && int(batch_.size()) < kBatchJobs) {
            const KeptFile::Reader::Next n = reader_->next(&job);
            if (n == KeptFile::Reader::Next::End) {
                end_ = true;
                break;
            }
            if (n == KeptFile::Reader::Next::Damaged) {
                *why = "kept writes: " + kept_ + " changed while it was written: " + reader_->damage();
                reader_.reset();
                return Step::Failed;
            }
            const qint64 index = read_++;
            if (index < done_)
                continue;   // the store marks it written
            const Kind kind = kinds_(job.kind);
            if (kind.write)
                batch_.push_back({index, job});
            else if (kind.make)
                step_ = Pending{index, job};
            else
                ++unusable_;
        }
    }
}
