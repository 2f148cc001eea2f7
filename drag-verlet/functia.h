// drag-verlet's launch object: the vacuum parabola beside the quadratic-drag
// Verlet trajectory, until the drag trajectory lands.
#pragma once

#include "physics/constants.h"
#include "physics/launch.h"
#include "table/table_layout.h"

namespace drag {

struct pipeline_shape;

inline constexpr table_layout<4> two_trajectory_layout{{"X", "Y", "Xv", "Yv"}, {10, 10, 20, 20}};

// The most threads that help, measured: the row loop's, the writer's and
// two formatting threads keep up with the integration's chain, which is
// then what limits the run.
inline constexpr unsigned verlet_threads = 4;

class functia {
 public:
  functia(double _step, double _Agrad, double _Vo) : launch(_step, _Agrad, _Vo) {}

  // Writes the table to the file named Zapis. False, after saying why on
  // standard error, when it could not be written.
  [[nodiscard]] bool zapis(const char* Zapis) const;
  // The same, its work spread as `shape` says, for a body and air of other
  // constants than the table's own. `forecast` false leaves out the
  // forecast of whether the table ends, for a test of what the row loop's
  // own guard does where the forecast cannot tell.
  [[nodiscard]] bool zapis(const char* Zapis, const pipeline_shape& shape,
                           const drag_constants& air = table_constants, bool forecast = true) const;

 private:
  launch_values launch;
};

}  // namespace drag
