#include "app/stores/KeptFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace {
constexpr int kChunk = 64 * 1024;

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// `"key":value` of a one-member object, compact.
QByteArray member(const QString& key, const QString& value)
{
    const QByteArray object = QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact);
    return object.mid(1, object.size() - 2);
}
}  // namespace

// ---------------------------------------------------------------- reading

KeptFile::Reader::Reader(const QString& file) : file_(file) {}

bool KeptFile::Reader::open() { return file_.open(QIODevice::ReadOnly); }

bool KeptFile::Reader::fill()
{
    if (eof_)
        return false;
    buf_.remove(0, pos_);
    pos_ = 0;
    const int had = buf_.size();
    buf_.resize(had + kChunk);
    const qint64 got = file_.read(buf_.data() + had, kChunk);
    buf_.resize(had + int(std::max<qint64>(got, 0)));
    if (got <= 0) {
        eof_ = true;
        return false;
    }
    if (hash_)
        hash_->addData(buf_.constData() + had, int(got));
    return true;
}

int KeptFile::Reader::peek()
{
    while (pos_ >= buf_.size())
        if (!fill())
            return -1;
    return static_cast<unsigned char>(buf_[pos_]);
}

int KeptFile::Reader::take()
{
    const int c = peek();
    if (c >= 0) {
        ++pos_;
        ++consumed_;
    }
    return c;
}

void KeptFile::Reader::skipSpace()
{
    while (isSpace(peek()))
        take();
}

bool KeptFile::Reader::literal(QString* out)
{
    skipSpace();
    QByteArray raw;
    if (!value(&raw, true) || !raw.startsWith('"'))
        return false;
    const QJsonArray parsed = QJsonDocument::fromJson("[" + raw + "]").array();
    if (parsed.size() != 1 || !parsed.at(0).isString())
        return false;
    *out = parsed.at(0).toString();
    return true;
}

bool KeptFile::Reader::value(QByteArray* out, bool keep)
{
    skipSpace();
    int depth = 0;
    bool inString = false, escaped = false;
    const int first = peek();
    if (first < 0)
        return false;
    const bool scalar = first != '{' && first != '[' && first != '"';
    for (;;) {
        const int c = peek();
        if (c < 0)
            return false;   // cut short
        if (scalar && !inString && (c == ',' || c == ']' || c == '}' || isSpace(c)))
            return true;
        take();
        if (keep) {
            if (out->size() >= kMaxJobBytes)
                return false;
            out->append(char(c));
        }
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"') {
                inString = false;
                if (depth == 0)
                    return true;
            }
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']') {
            if (--depth == 0)
                return true;
            if (depth < 0)
                return false;
        }
    }
}

KeptFile::Reader::Next KeptFile::Reader::fail(const QString& why)
{
    where_ = Where::Broken;
    damage_ = QString("%1 at byte %2").arg(why).arg(consumed_);
    return Next::Damaged;
}

bool KeptFile::Reader::keysUntilJobs()
{
    for (;;) {
        skipSpace();
        const int c = peek();
        if (c == '}') {
            take();
            where_ = Where::Tail;
            return false;
        }
        if (!firstKey_) {
            if (c != ',')
                return false;
            take();
        }
        firstKey_ = false;
        QString key;
        if (!literal(&key))
            return false;
        skipSpace();
        if (take() != ':')
            return false;
        if (key == QLatin1String("jobs")) {
            skipSpace();
            if (take() != '[')
                return false;
            sawJobs_ = true;
            firstJob_ = true;
            where_ = Where::Jobs;
            return true;
        }
        if (key == QLatin1String("id")) {
            if (!literal(&id_))
                return false;
        } else if (!value(nullptr, false)) {
            return false;
        }
    }
}

KeptFile::Reader::Next KeptFile::Reader::next(Job* job)
{
    for (;;) {
        switch (where_) {
        case Where::Broken:
            return Next::Damaged;
        case Where::Done:
            return Next::End;
        case Where::Start:
            skipSpace();
            if (take() != '{')
                return fail("no object");
            where_ = Where::Keys;
            firstKey_ = true;
            break;
        case Where::Keys:
            if (!keysUntilJobs() && where_ != Where::Tail)
                return fail("not a kept file's key");
            break;
        case Where::Jobs: {
            skipSpace();
            if (peek() == ']') {
                take();
                where_ = Where::Keys;
                break;
            }
            if (!firstJob_) {
                if (take() != ',')
                    return fail("no comma between jobs");
            }
            firstJob_ = false;
            QByteArray raw;
            if (!value(&raw, true))
                return fail("a job cut short or too large");
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(raw, &error);
            const QJsonObject object = doc.object();
            const QJsonValue kind = object.value(QLatin1String("kind"));
            const QJsonValue data = object.value(QLatin1String("data"));
            if (error.error != QJsonParseError::NoError || !doc.isObject() || !kind.isString()
                || kind.toString().isEmpty() || !(data.isObject() || data.isUndefined()))
                return fail("not a job");
            job->kind = kind.toString();
            job->data = data.toObject();
            return Next::Job;
        }
        case Where::Tail:
            skipSpace();
            if (peek() >= 0)
                return fail("bytes after the end");
            if (!sawJobs_)
                return fail("no jobs");
            where_ = Where::Done;
            return Next::End;
        }
    }
}

void KeptFile::Reader::readRest()
{
    while (fill())
        pos_ = buf_.size();
}

KeptFile::Survey KeptFile::survey(const QString& file)
{
    Survey s;
    Reader reader(file);
    reader.hashing();
    if (!reader.open())
        return s;
    s.opened = true;
    Job job;
    for (;;) {
        const Reader::Next n = reader.next(&job);
        if (n == Reader::Next::Job) {
            ++s.jobs;
            continue;
        }
        if (n == Reader::Next::Damaged) {
            s.damaged = true;
            s.damage = reader.damage();
            reader.readRest();   // the whole file names a file without an id
        }
        break;
    }
    s.id = reader.id().isEmpty() ? legacyId(reader.sha256()) : reader.id();
    return s;
}

QString KeptFile::newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// ---------------------------------------------------------------- writing

KeptFile::Writer::Writer(const QString& file, const QString& id, const QString& store) : out_(file), store_(store)
{
    ok_ = out_.open(QIODevice::WriteOnly);
    put("{\n    " + member("id", id) + ",\n    \"jobs\": [\n");
}

bool KeptFile::Writer::put(const QByteArray& bytes)
{
    ok_ = ok_ && out_.write(bytes) == bytes.size();
    return ok_;
}

bool KeptFile::Writer::add(const QString& kind, const QJsonObject& data)
{
    const QByteArray job = QJsonDocument(QJsonObject{{"data", data}, {"kind", kind}}).toJson(QJsonDocument::Compact);
    if (!put((jobs_ > 0 ? ",\n        " : "        ") + job))
        return false;
    ++jobs_;
    return true;
}

bool KeptFile::Writer::commit()
{
    put("\n    ],\n    " + member("store", store_) + "\n}\n");
    if (!ok_) {
        out_.cancelWriting();
        return false;
    }
    return out_.commit();
}
