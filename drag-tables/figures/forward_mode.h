// Derivatives carried through arithmetic in forward mode (dual numbers): a
// value in extended precision and its derivatives by up to `count`
// variables, each kept as `Derivative`. The figures' duals carry theirs in
// extended precision too; a model run over millions of steps carries them
// in doubles, which is all a bound or Newton's method needs.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace drag::figures {

using real = long double;

template <std::size_t Count, class Derivative>
struct forward {
  static constexpr std::size_t count = Count;
  real v = 0;
  std::array<Derivative, Count> d{};

  forward() = default;
  forward(real value) : v(value) {}  // a constant
  static forward variable(real value, std::size_t index) {
    forward x(value);
    x.d[index] = 1;
    return x;
  }
};

template <std::size_t N, class D>
forward<N, D> operator+(const forward<N, D>& a, const forward<N, D>& b) {
  forward<N, D> r(a.v + b.v);
  for (std::size_t i = 0; i < N; ++i) r.d[i] = a.d[i] + b.d[i];
  return r;
}
template <std::size_t N, class D>
forward<N, D> operator-(const forward<N, D>& a, const forward<N, D>& b) {
  forward<N, D> r(a.v - b.v);
  for (std::size_t i = 0; i < N; ++i) r.d[i] = a.d[i] - b.d[i];
  return r;
}
template <std::size_t N, class D>
forward<N, D> operator-(const forward<N, D>& a) {
  forward<N, D> r(-a.v);
  for (std::size_t i = 0; i < N; ++i) r.d[i] = -a.d[i];
  return r;
}
template <std::size_t N, class D>
forward<N, D> operator*(const forward<N, D>& a, const forward<N, D>& b) {
  forward<N, D> r(a.v * b.v);
  const D av = static_cast<D>(a.v), bv = static_cast<D>(b.v);
  for (std::size_t i = 0; i < N; ++i) r.d[i] = a.d[i] * bv + av * b.d[i];
  return r;
}
template <std::size_t N, class D>
forward<N, D> operator/(const forward<N, D>& a, const forward<N, D>& b) {
  forward<N, D> r(a.v / b.v);
  const D rv = static_cast<D>(r.v), bv = static_cast<D>(b.v);
  for (std::size_t i = 0; i < N; ++i) r.d[i] = (a.d[i] - rv * b.d[i]) / bv;
  return r;
}
template <std::size_t N, class D>
forward<N, D> sqrt(const forward<N, D>& a) {
  forward<N, D> r(std::sqrt(a.v));
  const D twice = static_cast<D>(2 * r.v);
  for (std::size_t i = 0; i < N; ++i) r.d[i] = a.d[i] / twice;
  return r;
}
template <std::size_t N, class D>
forward<N, D> atan2(const forward<N, D>& y, const forward<N, D>& x) {
  forward<N, D> r(std::atan2(y.v, x.v));
  const D xv = static_cast<D>(x.v), yv = static_cast<D>(y.v);
  const D norm = static_cast<D>(x.v * x.v + y.v * y.v);
  for (std::size_t i = 0; i < N; ++i) r.d[i] = (xv * y.d[i] - yv * x.d[i]) / norm;
  return r;
}
template <std::size_t N, class D>
forward<N, D> expm1(const forward<N, D>& a) {
  forward<N, D> r(std::expm1(a.v));
  const D slope = static_cast<D>(r.v + 1);
  for (std::size_t i = 0; i < N; ++i) r.d[i] = a.d[i] * slope;
  return r;
}

}  // namespace drag::figures
