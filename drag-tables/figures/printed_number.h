// A number of a table's text read as the double it stands for, correctly
// rounded, whatever the locale: C++17's std::from_chars where the standard
// library has it for doubles, the C library's strtod (under the "C"
// locale of a program that never changes it) where it has not, as
// Emscripten's libc++ of Debian 12. Each in a source of its own, chosen by
// CMake.
#pragma once

namespace drag::figures {

// The number the text from `first` to `last` is, the whole of it; false
// where it is not one.
bool read_printed_number(const char* first, const char* last, double& value);

}  // namespace drag::figures
