#pragma once
// The machine-function names of the IO board's signals, in the four language
// columns: gInName (16 input functions) and gOutName (14 output functions), which
// the stored name indices ("system10") pick; and the physical labels of the
// custom IO names dialog.

#include <QString>

extern const char* const gInName[16][4];
extern const char* const gOutName[14][4];
extern const char* const gCustomInputName[8][4];
extern const char* const gCustomOutputName[8][4];

// The entry of a table in language column lan; empty for an index outside it.
QString InputFunctionName(int index, int lan);
QString OutputFunctionName(int index, int lan);
