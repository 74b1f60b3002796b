#pragma once

namespace varnok {

// From here on, a job interrupted part-way (Ctrl+C, a closed console, a
// request to stop) removes the temporary file it was writing before the
// process ends; the files it finished stay. Called first in main(), before
// any other thread starts.
void RemoveTemporaryFilesOnInterruption();

}  // namespace varnok
