// Stores of the rows that the row loop records for other threads to format.
// On x86 they go past the processor's caches (non-temporal stores): a plain
// store to a line of the ring that a formatting thread read a round before
// must first take the line back from that thread's core, and the row
// loop's later stores (its integrations' values, spilled to its stack) are
// committed in order behind it. With plain stores drag-verlet on two cores
// of a shared virtual machine took, in some stretches of minutes, up to half
// again as long as its integrations alone; streamed, 1.03-1.09 times in the
// same stretches. Elsewhere plain copies.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace drag {

// Whether records of `bytes` each, laid one after another from an address
// aligned for `new`, can be streamed: every one 16-byte aligned and whole
// 16-byte pieces.
inline constexpr bool streamable([[maybe_unused]] std::size_t bytes) {
#if defined(__SSE2__)
  return bytes % 16 == 0 && __STDCPP_DEFAULT_NEW_ALIGNMENT__ % 16 == 0;
#else
  return false;
#endif
}

// Copies `bytes` from `from` to `to` past the caches; `to` is 16-byte
// aligned and `bytes` a multiple of 16 (streamable says so).
inline void stream_bytes(void* to, const void* from, std::size_t bytes) {
#if defined(__SSE2__)
  auto* out = static_cast<char*>(to);
  const auto* in = static_cast<const char*>(from);
  for (std::size_t at = 0; at < bytes; at += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + at),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)));
#else
  std::memcpy(to, from, bytes);
#endif
}

// Orders the streamed stores before the stores that follow: called before
// a block is handed on, so that a thread that sees the block handed on sees
// its rows.
inline void streamed_rows_done() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

}  // namespace drag
