#include "tests/support/FindPython.h"

#include <QStandardPaths>

namespace testsupport {

QString findPython3()
{
    const QString system = QStandardPaths::findExecutable("python3", {"/usr/bin", "/usr/local/bin"});
    return system.isEmpty() ? QStandardPaths::findExecutable("python3") : system;
}

} // namespace testsupport
