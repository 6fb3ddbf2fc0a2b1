#pragma once
// The Python interpreter that tests use as an independent peer.

#include <QString>

namespace testsupport {

// Path of python3, the system's own first (version-manager shims start
// slowly); empty when there is none.
QString findPython3();

} // namespace testsupport
