#pragma once
// A nearly full disk for a test: the tests that need one run inside
// tests/support/smalldisk-run.sh (a private mount namespace whose /tmp is a small
// tmpfs); there they fill the disk up to the free space they want.

#include <QFile>
#include <QString>

namespace smalldisk {

// The small disk's mount point inside smalldisk-run.sh, else empty (the test
// skips).
QString mountPoint();

// Fills the disk of folder with one file in it until only freeLeft bytes are
// free. False when the disk has less free than that already, or cannot be filled.
bool fillUntil(const QString& folder, qint64 freeLeft);

// Bytes free on folder's disk.
qint64 freeBytes(const QString& folder);

// Fills the disk of a folder up to its last byte with one file in it, and again
// with each fill() (a journal cut back leaves a little room); gone, it frees the disk.
class Filler
{
public:
    explicit Filler(const QString& folder);
    ~Filler();
    Filler(const Filler&) = delete;
    Filler& operator=(const Filler&) = delete;
    void fill();

private:
    QFile file_;
};

}  // namespace smalldisk
