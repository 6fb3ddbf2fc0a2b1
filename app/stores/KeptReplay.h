#pragma once
// Writes, at a start, the jobs a store kept at the last end of the program
// (KeptFile, "<store>.unwritten"), in their order, each exactly once also when
// the program is killed while it writes them and starts again:
//   - the file is read one job at a time, never whole;
//   - jobs of a kind that writes rows of the store (Kind::write) go in batches
//     of kBatchJobs, one transaction each, and the same transaction marks in the
//     store (table kMarkTable: the file's id and how many of its jobs are done)
//     how far the file is written; a batch that finds its jobs marked done skips
//     them. A start after a kill takes up the file where the mark says;
//   - a job of another kind (a file moved or written whole: Kind::make) runs on
//     its own; the mark file beside the store (markFile) says before it runs
//     that every job before it is done and after it that it is done too, so it
//     runs again only when the program ended while it ran (each such job leaves
//     the same result when run twice);
//   - once every job is done the file is removed, then the mark file.
// A file that cannot be read whole (damaged, cut short) is first copied aside as
// "<kept file>.damaged-<yyyyMMdd-hhmmss>" and written again with the jobs that can
// be read; those are written, the rest is lost and told (takeLoss).
// run() does a slice of the work at a time (Again), so other stores' jobs and
// the end of the program need not wait for a long file.

#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "app/stores/KeptFile.h"
#include "app/stores/StoreJobQueue.h"

class KeptReplay
{
public:
    // How the jobs of a kind are written again.
    struct Kind
    {
        // Writes one job on the store's connection, inside the replay's transaction.
        std::function<bool(QSqlDatabase& db, const QJsonObject& data, QSqlError* error)> write;
        // Told after each attempt of a batch holding jobs of the kind.
        std::function<void(bool written, const QSqlError& error)> told;
        // Or the job made again, run on its own; an empty job when the data is not usable.
        std::function<StoreJobQueue::Run(const QString& store, const QJsonObject& data)> make;
    };
    using Kinds = std::function<Kind(const QString& kind)>;

    // Jobs of the file that could not be read.
    struct Loss
    {
        QString aside;       // the copy of the file as it was found
        qint64 written = 0;  // the jobs before the damage, which are written
        QString damage;      // what was wrong, and where
    };

    enum class Step
    {
        Done,    // every job is written, the file is gone
        Again,   // a slice is done, more is left
        Failed,  // not written now (why): try again later
        Died,    // the death seam ended the work here (tests)
    };
    // Where the death seam is asked whether the program dies.
    enum class Point
    {
        Mended,          // a damaged file copied aside and written again
        InBatch,         // a batch's rows written, its transaction not committed
        AfterBatch,      // a batch committed
        BeforeStep,      // the mark file says the jobs before a job of its own are done
        AfterStep,       // that job ran
        AfterMarkFile,   // the mark file says that job is done
        KeptRemoved,     // the file removed, the mark file not yet
    };

    static constexpr int kBatchJobs = 1000;
    static constexpr int kSliceJobs = 20000;
    static constexpr const char* kMarkTable = "unwritten_replay";

    KeptReplay(const QString& store, Kinds kinds);

    // Writes a slice of the file's jobs. stop: asked between batches, true ends
    // the slice early (the program ends).
    Step run(QString* why, const std::function<bool()>& stop = {});
    // The file's id (after it was surveyed, and mended when damaged); empty when
    // there is no file, or it cannot be surveyed (why).
    QString sequence(QString* why);
    // Copies every job of the file, in order, into out (the end of the program).
    bool copyInto(KeptFile::Writer& out, QString* why);
    // What a damaged file lost, once.
    std::optional<Loss> takeLoss();
    // The jobs the file holds (once surveyed).
    qint64 jobs() const { return total_; }
    // Jobs of no known kind, or whose data was not usable: passed over.
    qint64 unusable() const { return unusable_; }

    // The file beside store that marks the jobs of its own done.
    static QString markFile(const QString& store);
    // Tests: asked at each Point; true ends the work there as a kill would.
    static void setDeathSeam(std::function<bool(Point)> seam);

private:
    struct Pending
    {
        qint64 index = 0;
        KeptFile::Job job;
    };

    bool died(Point p) const;
    bool prepare(QString* why);
    bool openReader(QString* why);
    bool writeMarkFile(qint64 done, QString* why);
    qint64 readMarkFile() const;
    // Writes the batch in one transaction with the mark; false: not written.
    Step writeBatch(QString* why);
    Step runStep(QString* why);
    Step finish(QString* why);

    QString store_;
    QString kept_;
    Kinds kinds_;
    bool prepared_ = false;
    bool gone_ = false;
    QString id_;
    qint64 total_ = 0;
    std::optional<Loss> loss_;
    std::unique_ptr<KeptFile::Reader> reader_;
    qint64 read_ = 0;        // jobs taken from the reader
    qint64 done_ = 0;        // jobs known done
    std::vector<Pending> batch_;
    std::optional<Pending> step_;   // a job of its own waiting to run
    bool end_ = false;              // the reader reached the file's end
    qint64 unusable_ = 0;
};
