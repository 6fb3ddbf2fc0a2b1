#pragma once
// Process start-up of the mould monitor, in its fixed order.
int moldmonitorMain(int argc, char** argv);
// Loads the skin pictures of ./images/ into their globals.
void loadSkinPictures();
