// Whether the drag columns of a table are those of a given drag and mass.
//
// A table does not hold its drag, but its drag columns are the recurrences
// (and drag-compare's closed form) of the launch and of n/m alone, and the
// vacuum column gives the launch. Run again from the fitted launch with the
// n/m given, each model must meet every sample kept of its columns within
// what the six printed digits (half a unit of the sixth), the launch's own
// uncertainty and the table's rounding to doubles allow. A sample beyond
// that shows another drag; n/m is then read off the samples, with how far
// the table's own may be from it.
//
// Platform-free: the standard library and the physics part's constants.
#pragma once

#include <cstdint>
#include <vector>

#include "figures/forward_mode.h"
#include "figures/table_text.h"

namespace drag::figures {

enum class drag_column { quadratic_verlet, linear_verlet, linear_exact };

// One sample of a drag trajectory as the table prints it.
struct column_sample {
  std::int64_t k;  // the sample's index: time k·step
  printed x, y;
};

// The samples of one drag trajectory kept for the check, as the table is
// read: every one of the first 16, then four to each doubling of the
// index, and the last. The early ones see the drag where the table's
// rounding has had no time to add up, the late ones where the drag has had
// time to act.
class column_samples {
 public:
  void consider(std::int64_t k, const printed& x, const printed& y);
  // Ascending by index, the last sample among them.
  std::vector<column_sample> kept() const;

 private:
  std::vector<column_sample> kept_;
  column_sample last_{-1, {}, {}};
  std::int64_t next_ = 1;
  int quarter_ = 16;  // the next index past 16 is 2^(quarter_/4), rounded
};

// The launch as the vacuum fit gives it, in samples: x = γ·k and
// y = α·k + β·k², each with how far the table's own may be from it.
struct fitted_launch {
  real alpha = 0, beta = 0, gamma = 0;
  real alpha_bound = 0, beta_bound = 0, gamma_bound = 0;
};

struct drag_verdict {
  // A sample lies beyond what the drag given allows.
  bool contradicted = false;
  // Where contradicted: the drag the samples show, n/m with how far the
  // table's may be from it, or none (no one n/m meets them all: not a
  // table of the models).
  bool shown = false;
  real n_m = 0, n_m_uncertainty = 0;
  // Where not contradicted: the model could be followed (false for a
  // recurrence the table's step makes unstable, which the check leaves
  // alone).
  bool checked = false;
};

drag_verdict check_drag(drag_column column, const std::vector<column_sample>& samples,
                        const fitted_launch& launch, real n_m);

}  // namespace drag::figures
