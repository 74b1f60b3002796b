#include "Interruption.h"

#include "TemporaryFiles.h"

#include <csignal>
#include <pthread.h>
#include <thread>

namespace varnok {

// The signals are blocked in every thread and taken by one thread of their
// own, which may then lock and remove like any other code: a signal handler
// could do neither safely.
void RemoveTemporaryFilesOnInterruption()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (int stop : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, stop);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::thread([stops] {
        int stop = 0;
        if (sigwait(&stops, &stop) != 0)
            return;
        DiscardTemporaryFilesForExit();
        // Ends as the signal would have ended it, with the status that says so.
        std::signal(stop, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
        raise(stop);
    }).detach();
}

}  // namespace varnok
