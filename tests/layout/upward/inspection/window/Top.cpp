// Fixture of the include-direction check: the top layer includes any folder.
#include "settings/HelpWidget.h"
#include "network/ORV_NETMN.h"
#include "platform/kelv/SURF.h"
