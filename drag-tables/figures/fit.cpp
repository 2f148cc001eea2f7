/*
 * Fits x and y of the samples with one polynomial each and tells how strongly any figure read off
 * them depends on each printed number. fit calls solve once for x and once for y, and keeps the
 * coefficients as duals together with the linear maps from samples to coefficients. A figure
 * computed from those duals carries its gradient, which printing_bound and sample_weights multiply
 * back through the maps. Both need a fit that returned true, and a figure taken from that same
 * fit.
 */
#include "figures/fit.h"

#include <algorithm>

namespace drag::figures {

namespace {

// Householder QR of the weighted design matrix (rows: samples), then the
// coefficients and the map from a coefficient gradient to sample weights.
struct least_squares {
  std::vector<real> coefficients;
  std::vector<std::vector<real>> map;  // [coefficient][sample]
  // Set last: while it is false, coefficients and map are both empty.
  bool ok = false;
};

// Minimises the sum of (root_w·residual)², so root_w holds the square roots of the weights. Row i
// of design, root_w[i] and values[i] belong to one sample.
least_squares solve(const std::vector<std::vector<real>>& design, const std::vector<real>& root_w,
                    const std::vector<real>& values) {
  least_squares out;
  const std::size_t m = design.size();
  const std::size_t n = design.empty() ? 0 : design[0].size();
  if (m < n || n == 0) return out;
  // A: m×n weighted, b weighted; Q kept as the product of reflectors
  // applied to the identity's first n columns.
  std::vector<std::vector<real>> a(n, std::vector<real>(m));  // column-major
  std::vector<real> b(m);
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < n; ++j) a[j][i] = design[i][j] * root_w[i];
    b[i] = values[i] * root_w[i];
  }
  std::vector<std::vector<real>> reflectors;
  for (std::size_t j = 0; j < n; ++j) {
    real norm = 0;
    for (std::size_t i = j; i < m; ++i) norm += a[j][i] * a[j][i];
    norm = std::sqrt(norm);
    // Nothing left in this column means it depends on the earlier ones. Written as a negation, the
    // test also stops on a NaN.
    if (!(norm > 0)) return out;
    std::vector<real> v(m, 0);
    // The sign opposite to the diagonal's makes the subtraction below add magnitudes instead of
    // cancelling. For a column (3, 4) the norm is 5, alpha −5 and v (8, 4); vv is 80, the dot
    // product 40 and f 1, which leaves (−5, 0).
    const real alpha = a[j][j] > 0 ? -norm : norm;
    for (std::size_t i = j; i < m; ++i) v[i] = a[j][i];
    v[j] -= alpha;
    real vv = 0;
    for (std::size_t i = j; i < m; ++i) vv += v[i] * v[i];
    if (!(vv > 0)) return out;
    auto reflect = [&](std::vector<real>& column) {
      real dot = 0;
      for (std::size_t i = j; i < m; ++i) dot += v[i] * column[i];
      const real f = 2 * dot / vv;
      for (std::size_t i = j; i < m; ++i) column[i] -= f * v[i];
    };
    for (std::size_t k = j; k < n; ++k) reflect(a[k]);
    reflect(b);
    // v is given away only here, since reflect refers to it until the last column and b are done.
    reflectors.push_back(std::move(v));
  }
  // R is a's upper triangle; a tiny diagonal against the largest means the
  // samples do not fix the coefficients.
  real largest = 0;
  for (std::size_t j = 0; j < n; ++j) largest = std::max(largest, std::fabs(a[j][j]));
  for (std::size_t j = 0; j < n; ++j)
    if (!(std::fabs(a[j][j]) > 1e-14L * largest)) return out;
  out.coefficients.assign(n, 0);
  // Back substitution, from the last row up: each coefficient needs those after it. a[k][j] is row
  // j, column k of R.
  for (std::size_t j = n; j-- > 0;) {
    real s = b[j];
    for (std::size_t k = j + 1; k < n; ++k) s -= a[k][j] * out.coefficients[k];
    out.coefficients[j] = s / a[j][j];
  }
  // The thin Q, column by column: the reflectors applied in reverse to e_j.
  std::vector<std::vector<real>> q(n, std::vector<real>(m, 0));
  for (std::size_t c = 0; c < n; ++c) {
    q[c][c] = 1;
    // Q is the product of the reflectors in the order they were made, so the last one meets the
    // unit vector first.
    for (std::size_t r = n; r-- > 0;) {
      const std::vector<real>& v = reflectors[r];
      real dot = 0, vv = 0;
      for (std::size_t i = r; i < m; ++i) {
        dot += v[i] * q[c][i];
        vv += v[i] * v[i];
      }
      const real f = 2 * dot / vv;
      for (std::size_t i = r; i < m; ++i) q[c][i] -= f * v[i];
    }
  }
  // For a gradient g: c_k = √w_k Σ_j (Q R⁻ᵀ)_kj g_j. Column j of Q·R⁻ᵀ is
  // Σ_c Q_c (R⁻ᵀ)_cj; R⁻ᵀ is lower triangular, (R⁻ᵀ)_cj = (R⁻¹)_jc.
  std::vector<std::vector<real>> inverse(n, std::vector<real>(n, 0));  // R⁻¹, [row][col]
  for (std::size_t c = 0; c < n; ++c) {
    // Solves R·z = e_c upwards from row c; the rows below it stay 0, as the inverse is upper
    // triangular too.
    for (std::size_t j = c + 1; j-- > 0;) {
      real s = j == c ? 1 : 0;
      for (std::size_t k = j + 1; k <= c; ++k) s -= a[k][j] * inverse[k][c];
      inverse[j][c] = s / a[j][j];
    }
  }
  out.map.assign(n, std::vector<real>(m, 0));
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t c = 0; c < n; ++c) {
      const real r = inverse[j][c];
      if (r == 0) continue;
      for (std::size_t i = 0; i < m; ++i) out.map[j][i] += q[c][i] * r;
    }
  // With √w put in, the map takes the values themselves, not the weighted ones: coefficient j is Σ
  // map[j][i]·values[i]. A constant fitted to two equally weighted samples has 1/2 for each, their
  // mean.
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < m; ++i) out.map[j][i] *= root_w[i];
  out.ok = true;
  return out;
}

}  // namespace

bool polynomial_fit::fit(const std::vector<sample>& samples, int degree, double centre,
                         double scale) {
  degree_ = degree;
  centre_ = centre;
  scale_ = scale;
  const auto n = static_cast<std::size_t>(degree + 1);
  // X's and Y's coefficients share one gradient, so its 24 places allow a degree of 11 at most.
  // The first test also keeps an empty list from reaching front().
  if (samples.size() < n || 2 * n > dual::count) return false;
  std::vector<std::vector<real>> design;
  std::vector<real> xs, ys, wx, wy;
  // The values about the first sample's, so that the fit works on the
  // digits that change.
  const real x0 = samples.front().x, y0 = samples.front().y;
  // First the largest unit, then a billionth of it as the least unit a weight may use. With 0.01
  // as the largest, a sample of unit 0 gets the root weight 1e11 against 100.
  real x_floor = 0, y_floor = 0;
  for (const sample& p : samples) {
    x_floor = std::max<real>(x_floor, p.x_unit);
    y_floor = std::max<real>(y_floor, p.y_unit);
  }
  // An exact value (printed 0) weighs as much as the best of the others
  // by far, not infinitely.
  x_floor = x_floor > 0 ? x_floor * 1e-9L : 1;
  // Where every unit is 0 the floor is 1, and all samples weigh the same.
  y_floor = y_floor > 0 ? y_floor * 1e-9L : 1;
  x_units_.clear();
  y_units_.clear();
  indices_.clear();
  for (const sample& p : samples) {
    // scale must not be 0. With centre 100 and scale 50, index 125 gives s = 0.5 and the row 1,
    // 0.5, 0.25.
    const real s = (p.index - centre) / scale;
    std::vector<real> row(n);
    real power = 1;
    for (std::size_t j = 0; j < n; ++j, power *= s) row[j] = power;
    design.push_back(row);
    xs.push_back(p.x - x0);
    ys.push_back(p.y - y0);
    wx.push_back(1 / std::max<real>(p.x_unit, x_floor));
    wy.push_back(1 / std::max<real>(p.y_unit, y_floor));
    // The true unit is kept, not the floor, so an exact value adds nothing to the bound.
    x_units_.push_back(p.x_unit);
    y_units_.push_back(p.y_unit);
    indices_.push_back(p.index);
  }
  // Solved apart because x and y of one sample can have different units, and so different weights.
  least_squares fx = solve(design, wx, xs);
  least_squares fy = solve(design, wy, ys);
  if (!fx.ok || !fy.ok) return false;
  x_.assign(n, dual());
  y_.assign(n, dual());
  for (std::size_t j = 0; j < n; ++j) {
    // The first value, taken off before the fit, returns in the constant term alone, whose column
    // is all ones. The places j and n + j are those the bounds read the gradient from.
    x_[j] = dual::variable(fx.coefficients[j] + (j == 0 ? x0 : 0), j);
    y_[j] = dual::variable(fy.coefficients[j] + (j == 0 ? y0 : 0), n + j);
  }
  x_map_ = std::move(fx.map);
  y_map_ = std::move(fy.map);
  return true;
}

// Horner's scheme on the derivative: c_j·s^j becomes j(j−1)…·c_j·s^(j−derivative). For the first
// derivative of a quadratic the steps give 2·c2, then 2·c2·s + c1. A derivative above the degree
// gives 0.
dual polynomial_fit::evaluate(const std::vector<dual>& c, const dual& s, int derivative) {
  dual value(0);
  for (std::size_t j = c.size(); j-- > static_cast<std::size_t>(derivative);) {
    real factor = 1;
    for (int k = 0; k < derivative; ++k)
      factor *= static_cast<real>(j - static_cast<std::size_t>(k));
    value = value * s + c[j] * dual(factor);
  }
  return value;
}

// The same scheme on the values alone, for callers that need no gradient; a change to one has to
// be made in the other.
real polynomial_fit::plain(const std::vector<dual>& c, real s, int derivative) {
  real value = 0;
  for (std::size_t j = c.size(); j-- > static_cast<std::size_t>(derivative);) {
    real factor = 1;
    for (int k = 0; k < derivative; ++k)
      factor *= static_cast<real>(j - static_cast<std::size_t>(k));
    value = value * s + c[j].v * factor;
  }
  return value;
}

real polynomial_fit::printing_bound(const dual& figure) const {
  const std::size_t n = x_.size();
  real bound = 0;
  for (std::size_t i = 0; i < x_units_.size(); ++i) {
    real cx = 0, cy = 0;
    for (std::size_t j = 0; j < n; ++j) {
      cx += figure.d[j] * x_map_[j][i];
      cy += figure.d[n + j] * y_map_[j][i];
    }
    // Absolute values, as the roundings' signs are unknown: a weight of 0.5 on a unit of 0.01 adds
    // 0.0025.
    bound += std::fabs(cx) * x_units_[i] / 2 + std::fabs(cy) * y_units_[i] / 2;
  }
  return bound;
}

std::vector<polynomial_fit::sample_weight> polynomial_fit::sample_weights(
    const dual& figure) const {
  const std::size_t n = x_.size();
  std::vector<sample_weight> out;
  out.reserve(x_units_.size());
  for (std::size_t i = 0; i < x_units_.size(); ++i) {
    real cx = 0, cy = 0;
    for (std::size_t j = 0; j < n; ++j) {
      cx += figure.d[j] * x_map_[j][i];
      cy += figure.d[n + j] * y_map_[j][i];
    }
    // The signs are kept, so that difference_bound can let weights cancel.
    out.push_back({indices_[i], cx, cy, x_units_[i], y_units_[i]});
  }
  return out;
}

real difference_bound(const std::vector<polynomial_fit::sample_weight>& a,
                      const std::vector<polynomial_fit::sample_weight>& b) {
  // Both are in the order of their samples' indices.
  real bound = 0;
  // Walks both lists together by index. fit keeps the samples in the order given, so they must
  // have been passed to it ascending.
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].index < b[j].index)) {
      bound += std::fabs(a[i].x) * a[i].x_unit / 2 + std::fabs(a[i].y) * a[i].y_unit / 2;
      ++i;
    } else if (i == a.size() || b[j].index < a[i].index) {
      bound += std::fabs(b[j].x) * b[j].x_unit / 2 + std::fabs(b[j].y) * b[j].y_unit / 2;
      ++j;
    } else {
      // One printed number has one rounding, so the weights are subtracted first: 0.5 and 0.3 on a
      // unit of 0.01 give 0.001, where separate bounds would add up to 0.004.
      bound += std::fabs(a[i].x - b[j].x) * a[i].x_unit / 2 +
               std::fabs(a[i].y - b[j].y) * a[i].y_unit / 2;
      ++i;
      ++j;
    }
  }
  return bound;
}

}  // namespace drag::figures
