// dreskal --watch: the compiler run again each time the menu source is
// saved, so that the menu shown beside the editor (talvern --reload) follows
// every change. Each build is a whole run of `dreskal_main` with the same
// command line (less the word --watch), its messages as that run gives them,
// then one line that says how it ended; a build that stops leaves the data
// file as it was. Between builds the watch sleeps on the host's file watch
// (platform/files.h) until the source is written or renamed into place,
// never looking on its own; a termination signal (Ctrl-C) ends it.
#pragma once

#include "prep/driver/driver.h"

namespace dreskal {

// The word of the command line that makes the compiler watch its source.
constexpr const char WATCH_WORD[] = "--watch";
// After a change, the time that further events are waited for before the
// build starts: the steps of one save (a file written, then renamed over the
// source) give one build.
constexpr int WATCH_SETTLE_MS = 50;

// What the tests put in the watch: called after every build with its number
// (from 1) and exit code, it returns false to end the watch there (a bounded
// number of builds). Without it the watch goes on until a signal ends it.
struct watch_hooks {
  bool (*after_build)(void* context, int build, int code) = nullptr;
  void* context = nullptr;
};

// True when the command line holds --watch.
bool is_watch_command(int argc, char** argv);

// The source file that the command line `words` (the program name and the
// long options left out) compiles: its first word that is no switch and not
// the object file's name after -O, else TALVERN.TXT.
const char* watched_source_name(int count, char* const* words);

// dreskal --watch [the compiler's words]: builds at once, then again after
// every change of the source, in `record` (its console capture kept).
// Returns 1 when the source cannot be watched (or the host watches no
// files), and the exit code of the last build when the hook ended the watch.
// A termination signal between builds ends the process through the signal
// (a signal during a build does so too, as it does for every run), so this
// returns only to a test.
int run_watch(compile_run& record, int argc, char** argv, const watch_hooks& hooks);
int run_watch(int argc, char** argv);

}  // namespace dreskal
