// Stores of the rows that the row loop records for other threads to format.
// On x86-64 they go past the processor's caches (non-temporal stores): a plain
// store to a line of the ring that a formatting thread read a round before
// must first take the line back from that thread's core, and the row
// loop's later stores (its integrations' values, spilled to its stack) are
// committed in order behind it. With plain stores drag-verlet on two cores
// of a shared virtual machine took, in some stretches of minutes, up to half
// again as long as its integrations alone; streamed, 1.02 to 1.08 times in
// the same stretches. Elsewhere plain copies.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#define DRAG_TABLES_STREAMED_ROWS 1
#include <emmintrin.h>
#endif

namespace drag {

// Whether records of `bytes` each, laid one after another from an address
// aligned to 8 bytes, can be streamed: whole pieces of 8 bytes.
inline constexpr bool streamable([[maybe_unused]] std::size_t bytes) {
#ifdef DRAG_TABLES_STREAMED_ROWS
  return bytes % 8 == 0;
#else
  return false;
#endif
}

// Copies `bytes` from `from` to `to` past the caches; `to` is 8-byte
// aligned and `bytes` a multiple of 8 (streamable says so). Eight bytes at
// a time from general registers: the row's doubles have just been stored
// one by one (the x87 unit's results go to memory to become doubles), and
// a load of 16 bytes from two such stores waits for both to be committed,
// where one of 8 takes each from the store as it stands.
inline void stream_bytes(void* to, const void* from, std::size_t bytes) {
#ifdef DRAG_TABLES_STREAMED_ROWS
  auto* out = static_cast<char*>(to);
  const auto* in = static_cast<const char*>(from);
  for (std::size_t at = 0; at < bytes; at += 8) {
    long long piece;
    std::memcpy(&piece, in + at, sizeof piece);
    _mm_stream_si64(reinterpret_cast<long long*>(out + at), piece);
  }
#else
  std::memcpy(to, from, bytes);
#endif
}

// Orders the streamed stores before the stores that follow: called before
// a block is handed on, so that a thread that sees the block handed on sees
// its rows.
inline void streamed_rows_done() {
#ifdef DRAG_TABLES_STREAMED_ROWS
  _mm_sfence();
#endif
}

}  // namespace drag
