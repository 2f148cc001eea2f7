// What the companion does differently on each system: which language the
// user's interface speaks, where gnuplot is and how it is started, and what
// happens as the program ends in a console window of its own. One source
// file per system implements it (platform_posix.cpp, platform_windows.cpp);
// everything else of the companion is the same everywhere.
#pragma once

#include <string>

#include "words.h"

namespace drag::companion::platform {

// The language the user's environment asks for: on POSIX systems the
// locale's, as gettext takes it (LANGUAGE, then LC_ALL, LC_MESSAGES and
// LANG); on Windows the language of the user's interface. Russian for
// Russian, English for everything else.
language user_language();

// gnuplot's program, found as the system finds programs (PATH), and on
// Windows also in the folder its installer uses; empty when there is none.
std::string find_gnuplot();

// Where to get gnuplot, for the message that says it is missing.
phrase how_to_get_gnuplot();

// What a run of gnuplot gave: its standard output (the picture) and its
// standard error (what it says went wrong).
struct gnuplot_result {
  bool started = false;
  bool succeeded = false;  // started, and ended with status 0
  std::string output;
  std::string errors;
};

// Starts `program` with `script` on its standard input and collects what
// it writes. Nothing of the user's standard streams reaches it.
gnuplot_result run_gnuplot(const std::string& program, const std::string& script);

// Before the program ends: where it has a console window of its own (a
// program started by a double-click on Windows), waits for Enter so that
// the last words can be read. Elsewhere nothing.
void end_of_run();

}  // namespace drag::companion::platform
