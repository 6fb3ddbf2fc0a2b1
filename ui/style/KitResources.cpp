#include "ui/style/KitResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be called outside any namespace.
static void registerUiResources()
{
    Q_INIT_RESOURCE(ui);
}

void initKitResources()
{
    static const bool done = [] {
        registerUiResources();
        return true;
    }();
    (void)done;
}
