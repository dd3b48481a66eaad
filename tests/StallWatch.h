// A test that stops moving is named, with where every thread of the run is,
// before the run's time-out ends the process without a word: a stall seen
// once in fifty runs can then be understood from the log alone.
#pragma once

namespace testsupport {

// Watches the tests of this run from a thread of its own. A test that has
// run warnSeconds is named with every thread's frames, once; at endSeconds it
// is named again and the process ends with code 3, failing the run.
void WatchForStalls(int warnSeconds, int endSeconds);

} // namespace testsupport
