// What becomes of the run when it is ended from outside: on POSIX systems
// by a signal whose default is to end the process (Ctrl-C, SIGTERM, a
// hangup, SIGPIPE, the CPU time limit, ...), on Windows by Ctrl-C,
// Ctrl-Break or the console window closed. While a watch lives, such an
// ending first has the program say its last words (the terminal put back
// as it was), then removes the one file registered for removal, then ends
// the process as the ending would have ended it, so that the parent sees
// what ended it. A signal the process was started with ignored (a
// background job's Ctrl-C, nohup's hangup) stays ignored.
//
// What each system has is behind this: one source file per system
// (ending_signals_posix.cpp, ending_signals_windows.cpp).
#pragma once

#include <cstddef>

#include "table/native_file.h"

namespace drag::ending_signals {

// What the program says as an ending takes it, before anything is
// removed. On POSIX it runs in a signal handler, so it may make only
// async-signal-safe calls. nullptr for none.
using last_words = void (*)();
void set_last_words(last_words words);

// Watches the ending signals while it lives; watches may nest, and the
// signals get their earlier handling back when the last one goes.
class watch {
 public:
  watch();
  ~watch();
  watch(const watch&) = delete;
  watch& operator=(const watch&) = delete;
};

// Holds the endings back from this thread while it lives: one that comes
// meanwhile is taken once the hold ends, so that what it would find (the
// file registered, a file being put in place) is never half made. Holds
// may nest within a thread.
class held {
 public:
  held();
  ~held();
  held(const held&) = delete;
  held& operator=(const held&) = delete;
};

// The longest name remove_on_ending takes, in bytes: a path's, as no file
// name is so long.
inline constexpr std::size_t longest_name = 4095;

// Registers the file `name` (relative to the open directory `directory`,
// or, where that is invalid_file, to the working directory) for an ending
// to remove, in place of any other; or, with nullptr, none. False, with
// none registered, for a name longer than longest_name. With the endings
// held: a handler running on another thread meanwhile finds either no
// file or the whole name.
bool remove_on_ending(native_file directory, const char* name);

// Drops the endings that came while they were held and wait to be taken:
// for the step that completes the run (the table put in place), after
// which the program ends as a complete run ends, not as an ending that
// says the earlier table was kept. With the endings held.
void forget_held_endings();

}  // namespace drag::ending_signals
