// drag-compare's launch object: four trajectories side by side (vacuum,
// exact linear drag, quadratic-drag Verlet, linear-drag Verlet) until the
// vacuum trajectory lands.
#pragma once

#include "physics/constants.h"
#include "physics/launch.h"
#include "table/table_layout.h"

namespace drag {

struct pipeline_shape;

inline constexpr table_layout<8> four_trajectory_layout{
    {"Xb", "Yb", "Xt", "Yt", "Xv", "Yv", "Xv2", "Yv2"}, {20, 20, 20, 20, 20, 20, 20, 20}};

// The most threads that help, measured: the row loop's, the writer's and
// four formatting threads (each row's exponential is taken there) keep the
// writer busy, which is then what limits the run.
inline constexpr unsigned compare_threads = 6;

class fly {
 public:
  fly(double _step, double _Agrad, double _Vo) : launch(_step, _Agrad, _Vo) {}

  // Writes the table to the file named Zapis. False, after saying why on
  // standard error, when it could not be written, and for a zero step, whose
  // vacuum height stays 0 so that the table would never end.
  [[nodiscard]] bool zapis(const char* Zapis) const;
  // The same, its work spread as `shape` says, for a body and air of other
  // constants than the table's own.
  [[nodiscard]] bool zapis(const char* Zapis, const pipeline_shape& shape,
                           const drag_constants& air = table_constants) const;

 private:
  launch_values launch;
};

}  // namespace drag
