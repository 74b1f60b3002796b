/*
 * Runs the crypto initialisation an encrypted extraction uses and records where the library was
 * loaded from and the failure detail. It releases the library before reporting.
 */
#include "CryptoCheck.h"

#include <varnok/CryptoSession.h>
#include <varnok/Texts.h>

namespace varnok {

int RunCryptoCheck(Console& console)
{
    CryptoSession crypto;
    const QString error = crypto.InitCrypto();
    const QString loadedFrom = crypto.LoadedLibraryPath();
    const QString tried = crypto.LoadFailureDetail();
    crypto.ReleaseAtClose();

    if (!loadedFrom.isEmpty())
        console.out << "crypto library loaded from " << loadedFrom << '\n';
    if (error.isEmpty())
        console.out << "crypto library initialised\n";
    // stdout is flushed before stderr is written, so the two streams appear in order on one
    // terminal.
    console.out.flush();
    if (error.isEmpty())
        return kExitSuccess;
    console.err << "varnok-extract: " << error << '\n'
                << texts::CryptoInitFailedStatus() << '\n';
    if (!tried.isEmpty())
        console.err << tried << '\n';
    console.err.flush();
    return kExitFailure;
}

}  // namespace varnok
