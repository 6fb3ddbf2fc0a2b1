#pragma once
// The toolkit's pictures (":/img/..." and the dialog kit's ":/wait.gif",
// ":/right.png", ...) are compiled into the static library; they are registered
// the first time a kit widget that shows one is built.

void initKitResources();
