// A value as the tables' six significant digits show it, read back: for
// what compares numbers as a reader of the table sees them. Not in the
// WebAssembly build, whose C++ library reads no double with from_chars.
#pragma once

namespace drag {

// The double nearest to the text format_general (general_format.h) writes
// for v.
double as_printed(double v);

}  // namespace drag
