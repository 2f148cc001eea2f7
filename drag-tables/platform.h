// What the companion does differently on each system: which language the
// user's interface speaks, where gnuplot is and how it is started, and what
// happens as the program ends in a console window of its own. One source
// file per system implements it (platform_posix.cpp, platform_windows.cpp);
// everything else of the companion is the same everywhere.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "figures/table_text.h"
#include "table/file_failure.h"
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

// A table opened for a command to read from its start as often as it needs
// (figures reads it twice). A file on a disk is read where it is. What can
// be read only once (a pipe, a FIFO, a terminal or another device; "-" for
// standard input) is copied as it comes into a temporary file of the
// program's own in the system's temporary folder, which no other name
// reaches and which the system removes however the program ends: it has no
// name on Linux, loses its name as it is made elsewhere, and is deleted by
// Windows as its last handle closes.
struct table_source {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, &std::fclose};
  // Where it cannot be opened or read: missing or unreadable.
  figures::table_problem problem = figures::table_problem::none;
  // Where it was to be copied and the copy failed: the temporary folder,
  // and why.
  bool copy_failed = false;
  std::string temporary_folder;
  file_error copy_error;
};

table_source open_table(const std::string& name);

// Before the program ends: where it has a console window of its own (a
// program started by a double-click on Windows), waits for Enter so that
// the last words can be read. Elsewhere nothing.
void end_of_run();

}  // namespace drag::companion::platform
