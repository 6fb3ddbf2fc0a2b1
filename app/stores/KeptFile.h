#pragma once
// The file that keeps a store's writes not done when the program ended
// ("<store>.unwritten", StoreWriter::keptFile): one JSON object,
//   {"id": "<name of this sequence>", "jobs": [{"data": {...}, "kind": "..."}, ...], "store": "<store>"}
// The jobs are written and read one at a time, so a file of any size needs only
// the memory of one job. "id" names the sequence of jobs the file holds: a file
// written again with more jobs after the same ones keeps it, so what a store
// marks as written of a sequence stays true. A file an earlier version wrote has
// no "id"; it is named by the SHA-256 of its bytes (legacyId).

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonObject>
#include <QSaveFile>
#include <QString>
#include <memory>

class KeptFile
{
public:
    struct Job
    {
        QString kind;
        QJsonObject data;
    };

    // Reads a kept file from its start.
    class Reader
    {
    public:
        enum class Next { Job, End, Damaged };

        explicit Reader(const QString& file);
        // False when the file does not open.
        bool open();
        // The next job; End after the last one and the object's end; Damaged at
        // anything that is not the format (also a file cut short), after which
        // the reader stays Damaged.
        Next next(Job* job);
        // The id the file names before its jobs (empty when it names none there).
        QString id() const { return id_; }
        // Where reading stopped, in bytes, and what went wrong there (after Damaged).
        qint64 offset() const { return consumed_; }
        QString damage() const { return damage_; }
        // The bytes read so far, hashed (with hashing()).
        QByteArray sha256() const { return hash_ ? hash_->result() : QByteArray(); }
        void hashing() { hash_ = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256); }
        // Reads the rest of the file unparsed (into the hash).
        void readRest();

    private:
        enum class Where { Start, Keys, Jobs, Tail, Done, Broken };
        bool fill();
        int peek();
        int take();
        void skipSpace();
        bool literal(QString* out);                  // a JSON string at the position
        bool value(QByteArray* out, bool keep);      // a whole JSON value, its bytes kept or skipped
        Next fail(const QString& why);
        // Reads keys of the top object until "jobs" opens (true) or the object ends (false).
        bool keysUntilJobs();

        QFile file_;
        QByteArray buf_;
        int pos_ = 0;
        qint64 consumed_ = 0;
        bool eof_ = false;
        Where where_ = Where::Start;
        bool firstKey_ = true;
        bool firstJob_ = true;
        bool sawJobs_ = false;
        QString id_;
        QString damage_;
        std::unique_ptr<QCryptographicHash> hash_;
    };

    // What a whole pass over a file found.
    struct Survey
    {
        bool opened = false;
        bool damaged = false;
        qint64 jobs = 0;      // whole jobs before the end (or the damage)
        QString id;           // the file's id, or its legacyId
        QString damage;       // what was wrong, and where
    };
    // Reads the whole file once.
    static Survey survey(const QString& file);
    static QString legacyId(const QByteArray& sha256) { return QStringLiteral("sha256:") + QString::fromLatin1(sha256.toHex()); }
    // A new id for a sequence begun now.
    static QString newId();

    // Writes a kept file aside and renames it into place on commit (never half-written).
    class Writer
    {
    public:
        Writer(const QString& file, const QString& id, const QString& store);
        bool add(const QString& kind, const QJsonObject& data);
        bool commit();
        qint64 jobs() const { return jobs_; }
        QString errorString() const { return out_.errorString(); }

    private:
        bool put(const QByteArray& bytes);
        QSaveFile out_;
        QString store_;
        qint64 jobs_ = 0;
        bool ok_ = false;
    };

    // The biggest job a file may hold (a bound on the memory of one job).
    static constexpr int kMaxJobBytes = 8 << 20;
};
