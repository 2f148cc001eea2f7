// Unsigned integers of a fixed number of 64-bit limbs, for the arithmetic of
// the correctly rounded sine, cosine and 2^f − 1 (rounded_math.cpp).
// Integer arithmetic only: the results are the same bits on every system and
// compiler, whatever the floating-point unit is set to.
//
// Limbs are little-endian: limb 0 is the least significant. Each number is
// an integer; what power of two it is scaled by is its user's business.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace drag::wide {

using limb = std::uint64_t;
__extension__ typedef unsigned __int128 double_limb;

template <std::size_t N>
using number = std::array<limb, N>;

template <std::size_t N>
bool is_zero(const number<N>& a) {
  for (const limb l : a)
    if (l != 0) return false;
  return true;
}

template <std::size_t N>
int compare(const number<N>& a, const number<N>& b) {
  for (std::size_t i = N; i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// a += b; the carry out of the top limb is returned.
template <std::size_t N>
limb add(number<N>& a, const number<N>& b) {
  limb carry = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const double_limb sum = double_limb{a[i]} + b[i] + carry;
    a[i] = static_cast<limb>(sum);
    carry = static_cast<limb>(sum >> 64);
  }
  return carry;
}

// a -= b, modulo 2^(64N); the borrow out of the top limb is returned.
template <std::size_t N>
limb subtract(number<N>& a, const number<N>& b) {
  limb borrow = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const double_limb difference = double_limb{a[i]} - b[i] - borrow;
    a[i] = static_cast<limb>(difference);
    borrow = static_cast<limb>(difference >> 64) & 1;
  }
  return borrow;
}

// The two's complement: -a modulo 2^(64N).
template <std::size_t N>
number<N> negated(const number<N>& a) {
  number<N> result{};
  subtract(result, a);
  return result;
}

// The whole product, A + B limbs.
template <std::size_t A, std::size_t B>
number<A + B> multiply(const number<A>& a, const number<B>& b) {
  number<A + B> product{};
  for (std::size_t i = 0; i < A; ++i) {
    limb carry = 0;
    for (std::size_t j = 0; j < B; ++j) {
      const double_limb term = double_limb{a[i]} * b[j] + product[i + j] + carry;
      product[i + j] = static_cast<limb>(term);
      carry = static_cast<limb>(term >> 64);
    }
    product[i + B] = carry;
  }
  return product;
}

// The whole product by one limb.
template <std::size_t N>
number<N + 1> multiply(const number<N>& a, limb b) {
  number<N + 1> product{};
  limb carry = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const double_limb term = double_limb{a[i]} * b + carry;
    product[i] = static_cast<limb>(term);
    carry = static_cast<limb>(term >> 64);
  }
  product[N] = carry;
  return product;
}

// a / d, truncated.
template <std::size_t N>
number<N> divide(const number<N>& a, limb d) {
  number<N> quotient{};
  limb remainder = 0;
  for (std::size_t i = N; i-- > 0;) {
    const double_limb dividend = (double_limb{remainder} << 64) | a[i];
    quotient[i] = static_cast<limb>(dividend / d);
    remainder = static_cast<limb>(dividend % d);
  }
  return quotient;
}

// The bits of a from bit `shift` on, as M limbs: a / 2^shift truncated and
// taken modulo 2^(64M). A negative shift moves the bits up instead.
template <std::size_t M, std::size_t N>
number<M> bits_from(const number<N>& a, long shift) {
  number<M> result{};
  for (std::size_t i = 0; i < M; ++i) {
    // Bits 64i .. 64i+63 of the result are bits 64i+shift ... of a.
    const long low = static_cast<long>(64 * i) + shift;
    const long index = low >= 0 ? low / 64 : -((-low + 63) / 64);
    const unsigned offset = static_cast<unsigned>(low - 64 * index);
    auto limb_at = [&a](long k) {
      return k >= 0 && k < static_cast<long>(N) ? a[static_cast<std::size_t>(k)] : limb{0};
    };
    const limb lower = limb_at(index);
    const limb upper = limb_at(index + 1);
    result[i] = offset == 0 ? lower : (lower >> offset) | (upper << (64 - offset));
  }
  return result;
}

// Bit `position` of a (0 for a position outside it).
template <std::size_t N>
bool bit(const number<N>& a, long position) {
  if (position < 0 || position >= static_cast<long>(64 * N)) return false;
  return (a[static_cast<std::size_t>(position / 64)] >> (position % 64)) & 1;
}

// How many of the top bits are 0: 64N for zero.
template <std::size_t N>
int leading_zeros(const number<N>& a) {
  for (std::size_t i = N; i-- > 0;)
    if (a[i] != 0) return static_cast<int>(64 * (N - 1 - i)) + __builtin_clzll(a[i]);
  return static_cast<int>(64 * N);
}

// 2^position.
template <std::size_t N>
number<N> power_of_two(long position) {
  number<N> result{};
  if (position >= 0 && position < static_cast<long>(64 * N))
    result[static_cast<std::size_t>(position / 64)] = limb{1} << (position % 64);
  return result;
}

// The first N limbs of a table that lists a constant's bits from the most
// significant on, as one number whose top limb is table[0].
template <std::size_t N, std::size_t T>
number<N> leading_limbs(const std::array<limb, T>& table) {
  static_assert(N <= T, "the table holds too few bits");
  number<N> result{};
  for (std::size_t i = 0; i < N; ++i) result[N - 1 - i] = table[i];
  return result;
}

}  // namespace drag::wide
