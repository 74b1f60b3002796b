#pragma once

// varnok-extract --check-crypto: whether the crypto library in iit64/ beside
// the program loads and initialises, tried the way the window tries it.

#include "ExtractCommand.h"

namespace varnok {

// Loads and initialises the library through the window's crypto routines and
// releases it again. Prints the file it loaded from on stdout; on a failure,
// the window's message and status line and every file tried with the
// system's reason on stderr. kExitSuccess only when the initialisation
// succeeded.
int RunCryptoCheck(Console& console);

}  // namespace varnok
