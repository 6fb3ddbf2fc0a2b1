// Fixture of the include-direction check: the application layer reaching up
// into the main window is the fault the check must report.
#include "app/Globals.h"
#include "inspection/window/RoVaRudazo.h"
