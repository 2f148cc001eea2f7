// The precision the x87 unit rounds its results to. The trajectory formulas
// carry long double intermediates with 64-bit significands (extended.h), and
// that holds only while the unit's precision control says 64 bits. A thread's
// control word is its own: on Windows a new thread starts at 53 bits, where
// every long double result would be rounded like a double and the tables
// would show other digits. Each thread that does long double arithmetic calls
// use_extended_precision() where it starts.
#pragma once

namespace drag {

namespace x87 {
inline constexpr unsigned short precision_mask = 0x0300;  // bits 8-9: 00 24, 10 53, 11 64 bits
inline constexpr unsigned short rounding_mask = 0x0C00;   // bits 10-11: 00 to nearest
}  // namespace x87

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))

inline unsigned short x87_control_word() {
  unsigned short control;
  asm volatile("fnstcw %0" : "=m"(control));
  return control;
}

inline void set_x87_control_word(unsigned short control) {
  asm volatile("fldcw %0" : : "m"(control));
}

// 64-bit significands, rounding to nearest; the exception masks untouched.
inline void use_extended_precision() {
  const auto control = static_cast<unsigned short>(
      (x87_control_word() & ~(x87::precision_mask | x87::rounding_mask)) | x87::precision_mask);
  set_x87_control_word(control);
}

#else

// No x87 unit, or a compiler that offers no way to reach it: long double is
// whatever the platform makes it, and extended.h says whether that will do.
inline void use_extended_precision() {}

#endif

}  // namespace drag
