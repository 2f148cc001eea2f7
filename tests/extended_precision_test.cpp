// Extended precision in force where the tables are computed. The x87 unit
// rounds every long double result to the precision its control word says;
// at 53 bits the trajectory formulas would quietly round like doubles, and
// numeric_limits would still claim 64 digits. Each thread has a control word
// of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "physics/x87_precision.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// 1 + 2^-60 needs 61 significant bits: it stays apart from 1 only when
// results keep 64. Through volatile, so that the compiler cannot fold it.
bool carries_64_bits() {
  volatile long double one = 1;
  volatile long double tiny = std::ldexp(1.0L, -60);
  const long double sum = one + tiny;
  return sum != one;
}

TEST(ExtendedPrecision, InTheMainThread) { EXPECT_TRUE(carries_64_bits()); }

TEST(ExtendedPrecision, InAThreadOfTheLibrary) {
  bool carried = false;
  std::thread([&carried] { carried = carries_64_bits(); }).join();
  EXPECT_TRUE(carried);
}

// What use_extended_precision() does for a thread that starts at 53 bits,
// as every thread that Windows itself creates does (the one that runs a
// console control handler, say): the start is forced here, so that the
// test shows the same on every system.
constexpr unsigned short precision_53_bits = 0x0200;  // precision control 10

void from_53_bits(bool& lost, bool& carried) {
  drag::set_x87_control_word(static_cast<unsigned short>(
      (drag::x87_control_word() & ~drag::x87::precision_mask) | precision_53_bits));
  lost = !carries_64_bits();
  drag::use_extended_precision();
  carried = carries_64_bits();
}

#ifdef _WIN32
struct precision_seen {
  bool lost = false;
  bool carried = false;
};

DWORD WINAPI system_thread(void* seen) {
  auto& precision = *static_cast<precision_seen*>(seen);
  from_53_bits(precision.lost, precision.carried);
  return 0;
}
#endif

TEST(ExtendedPrecision, SetAtTheStartOfAThread) {
  bool lost = false;
  bool carried = false;
#ifdef _WIN32
  precision_seen seen;
  const HANDLE thread = CreateThread(nullptr, 0, system_thread, &seen, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  lost = seen.lost;
  carried = seen.carried;
#else
  std::thread([&] { from_53_bits(lost, carried); }).join();
#endif
  EXPECT_TRUE(lost) << "at 53 bits, 1 + 2^-60 should have been 1";
  EXPECT_TRUE(carried);
}

}  // namespace
