#pragma once
// A nearly full disk for a test: the tests that need one run inside
// tests/support/smalldisk-run.sh (a private mount namespace whose /tmp is a small
// tmpfs); there they fill the disk up to the free space they want.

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

}  // namespace smalldisk
