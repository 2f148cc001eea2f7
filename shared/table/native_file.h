// The system's own handle of an open file, and the value that stands for
// none: a descriptor on POSIX systems, a HANDLE on Windows. The one place
// that says which; the files of each system use it as it is.
#pragma once

#include <cstdint>

namespace drag {

#if defined(_WIN32)
using native_file = void*;  // a HANDLE
// INVALID_HANDLE_VALUE, which <windows.h> defines the same way.
inline native_file const invalid_file =
    reinterpret_cast<native_file>(static_cast<std::intptr_t>(-1));
#else
using native_file = int;  // a file descriptor
inline constexpr native_file invalid_file = -1;
#endif

}  // namespace drag
