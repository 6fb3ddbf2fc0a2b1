#pragma once
// Process start-up of the mould monitor, in its fixed order.
int moldmonitorMain(int argc, char** argv);
