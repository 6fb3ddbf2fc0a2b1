#pragma once
// Checks an update package before it may become the pending update, by reading
// the archive's own structure (no tar process, no text listing):
//   - ".tar", ".tar.gz"/".tgz", ".tar.xz": every tar header (checksum, type,
//     name, link target, size) up to the end-of-archive blocks, and for the
//     compressed kinds the compressed stream to its own end (gzip trailer, xz
//     index);
//   - a plain ".gz": the gzip stream to its trailer (its CRC tested);
//   - ".rar" (RAR 4 and 5): every block header (its CRC), the names, up to the
//     end-of-archive block.
// An archive is clean when its structure ends where it should, every name stays
// inside the folder it is unpacked in (no absolute name, no "..", no name below
// a link of the archive), every link target stays inside without passing through
// another link, and it holds no device, pipe or unknown entry. The check is
// bounded: the bytes it expands to (a floor, a ratio to the file's size and a
// cap), the number of entries and the time; a cancel flag ends it early. It runs
// in any thread.

#include <QString>

#include <atomic>

// The bounds of one check.
struct ArchiveLimits
{
    qint64 expandedFloor = qint64(64) << 20;  // always allowed
    qint64 ratio = 200;                        // expanded bytes per byte of the file
    qint64 expandedCap = qint64(4) << 30;     // never more
    int entries = 100000;
    int timeMs = 120000;
};

class ArchiveCheck
{
public:
    enum class Kind { Tar, TarGz, TarXz, Gz, Rar, Unknown };
    enum class Verdict {
        Clean,
        Unreadable,   // the file cannot be opened or read
        UnknownKind,  // the name ends in no package suffix
        NotArchive,   // not of its kind, or damaged
        Truncated,    // the structure does not end
        Outside,      // a name or link target leaves the folder
        Special,      // a device, pipe or unknown entry
        Expansion,    // expands beyond its bound, or too many entries
        TimedOut,     // ran past its time, or was cancelled
    };

    using Limits = ArchiveLimits;

    struct Result
    {
        Verdict verdict = Verdict::Unreadable;
        QString detail;       // what was found, for the log
        qint64 expanded = 0;  // bytes the content expanded to
        int entries = 0;
        bool clean() const { return verdict == Verdict::Clean; }
    };

    // The kind by the name's ending.
    static Kind kindOf(const QString& fileName);
    static Result check(const QString& path, Kind kind, const Limits& limits = Limits(),
                        const std::atomic<bool>* cancel = nullptr);
    // The operator's text row (UI text table) that says why a package is refused.
    static int textRow(Verdict verdict);
};
