// A stream copied to its end, for the systems' parts: the same loop
// whatever the file it goes to.
#pragma once

#include <cstdio>
#include <vector>

namespace drag::companion {

// Everything `from` gives until its end, handed on to `put` in pieces of a
// mebibyte; put(bytes, size) returns 0, or the system's error code, which
// ends the copy. Returns 0 when all of it was copied, put's error, or -1
// where reading `from` failed.
template <class Put>
long copy_to_end(std::FILE* from, Put put) {
  std::vector<char> bytes(1 << 20);
  for (;;) {
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), from);
    if (got > 0)
      if (const long error = put(bytes.data(), got); error != 0) return error;
    if (got < bytes.size()) return std::ferror(from) != 0 ? -1 : 0;
  }
}

}  // namespace drag::companion
