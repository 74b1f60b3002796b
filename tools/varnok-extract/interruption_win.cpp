#include "Interruption.h"

#include "TemporaryFiles.h"

#include <windows.h>

namespace varnok {
namespace {

// Runs on a thread of its own; the default handler after it ends the process.
BOOL WINAPI OnConsoleControl(DWORD)
{
    DiscardTemporaryFilesForExit();
    return FALSE;
}

}  // namespace

void RemoveTemporaryFilesOnInterruption() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

}  // namespace varnok
