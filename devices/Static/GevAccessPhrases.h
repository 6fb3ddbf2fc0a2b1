#pragma once
// The access phrases the cameras require for the two vendor commands "enter
// bootloader" (26 characters) and "enter aging test" (36 characters). They are
// settings of the installation, keys "bootloader_phrase" and "aging_phrase" of
// "gvcp.ini" in the program folder; none is built in, and they are never logged,
// shown or written anywhere else.

#include <string>

// The phrase, or empty (and one log line naming the key) when the key is missing
// or its value is not exactly the right number of printable ASCII characters.
std::string GevBootloaderPhrase();
std::string GevAgingPhrase();
