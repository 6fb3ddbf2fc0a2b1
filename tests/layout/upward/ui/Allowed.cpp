// Fixture of the include-direction check: includes down and sideways pass.
#include <QWidget>
#include "app/Globals.h"
#include "ui/boxes/WarnBox.h"
#include "Allowed.h"
