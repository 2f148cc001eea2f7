// The companion's commands, each given the arguments after its name. Each
// returns the program's exit status: 0 when it did what was asked, 1 after
// saying on standard error what was wrong.
#pragma once

#include <string>
#include <vector>

namespace drag::companion {

using arguments = std::vector<std::string>;

// verlet or compare: the program's table from the command line.
int make_tables(const std::string& program, const arguments& args);
int figures_command(const arguments& args);
int plot_command(const arguments& args);
int study_command(const arguments& args);

// The whole program: the command named first, or the program's help.
int companion_main(int argc, char** argv);

// "drag-tables 1.0.0" and a line feed.
std::string version_text();

}  // namespace drag::companion
