// Where the companion's pictures and points go: written as safely as a
// table (a new file that takes the earlier one's place once complete), and
// drawn by gnuplot onto its standard output.
#pragma once

#include <string>

namespace drag::companion {

// Empty when the folder a file is named in exists (or the name has none),
// else what to say.
std::string folder_missing(const std::string& name);

// Empty when `name` could be written (its folder, its permissions, what it
// is), else what to say; nothing is created.
std::string unwritable(const std::string& name);

// Writes `bytes` to `name`. Empty, or what is wrong.
std::string write_safely(const std::string& name, const std::string& bytes);

// Draws `script` (whose output is standard output) with gnuplot into
// `picture`. Empty, or what is wrong: gnuplot missing (and where to get
// it), what it said, or why the picture cannot be written.
std::string draw(const std::string& script, const std::string& picture);

}  // namespace drag::companion
