// Least-squares polynomials through printed samples, and how far what is
// read off them can be moved by the printing.
//
// Every printed number lies within half a unit of its sixth digit of the
// table's own value. A figure read off a fit is a smooth function of the
// fit's coefficients, which are linear in the samples, so to first order
// the figure moves by Σ c_k·δ_k for some weights c_k of the samples: at
// most Σ |c_k|·unit_k/2, whatever the roundings were. That bound is what
// each figure's printing uncertainty is; the fit's own truncation is
// estimated apart (see flight.cpp).
//
// Gradients are carried by forward differentiation (dual numbers) through
// the evaluation of each figure, so that no formula for them is written
// twice.
#pragma once

#include <cstddef>
#include <vector>

#include "figures/forward_mode.h"

namespace drag::figures {

// A value and its derivatives with respect to up to 24 coefficients.
using dual = forward<24, real>;

// One sample: its place (a sample index, t = index·step), the printed x and
// y, and the units of their last digits.
struct sample {
  double index;
  double x, y;
  double x_unit, y_unit;
};

// The polynomials X(s) and Y(s) of one degree fitted to samples by least
// squares, each sample weighted by the inverse square of its unit, in the
// variable s = (index − centre)/scale. Their coefficients are duals: the
// first degree+1 derivatives are X's, the next Y's.
class polynomial_fit {
 public:
  // False (and nothing usable) when the samples do not fix the degree.
  bool fit(const std::vector<sample>& samples, int degree, double centre, double scale);

  int degree() const { return degree_; }
  double centre() const { return centre_; }
  double scale() const { return scale_; }

  // X, Y and their derivatives by s, at s.
  dual x(const dual& s, int derivative = 0) const { return evaluate(x_, s, derivative); }
  dual y(const dual& s, int derivative = 0) const { return evaluate(y_, s, derivative); }
  real x_at(real s, int derivative = 0) const { return plain(x_, s, derivative); }
  real y_at(real s, int derivative = 0) const { return plain(y_, s, derivative); }

  // How far a figure whose gradient by the coefficients is `figure.d` can
  // be moved by the printing: Σ |c_k|·unit_k/2 over the samples.
  real printing_bound(const dual& figure) const;

  // The same figure as Σ c_k·printed_k to first order: per sample, its
  // index and its weights c_k for x and y, with their units.
  struct sample_weight {
    double index;
    real x, y;
    double x_unit, y_unit;
  };
  std::vector<sample_weight> sample_weights(const dual& figure) const;

 private:
  static dual evaluate(const std::vector<dual>& c, const dual& s, int derivative);
  static real plain(const std::vector<dual>& c, real s, int derivative);

  int degree_ = 0;
  double centre_ = 0, scale_ = 1;
  std::vector<dual> x_, y_;
  // For the bound: per sample, the weights that map a coefficient gradient
  // to the sample's c_k, for x and y apart: rows of Q·R⁻ᵀ scaled by √w.
  std::vector<std::vector<real>> x_map_, y_map_;  // [coefficient][sample]
  std::vector<double> x_units_, y_units_, indices_;
};

// How far the printing can move the difference of two figures read off
// two fits of the same table: Σ |c_k − c'_k|·unit_k/2 over the samples of
// either, a sample both use counted once.
real difference_bound(const std::vector<polynomial_fit::sample_weight>& a,
                      const std::vector<polynomial_fit::sample_weight>& b);

}  // namespace drag::figures
