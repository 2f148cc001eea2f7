// A program's integrations alone, with no table: the floor of its row loop,
// which no table writer on the same thread can go below. It reads the
// speed, angle and step from standard input with the C++ streams, as the
// programs do (so that it starts as they do, with the C++ runtime loaded and
// its streams set up), runs the same recurrences as the named program's row
// loop (the same rounded operations in the same order, built with the same
// options) for as many steps as that program's table has rows, and prints
// the row count.
//
//   recurrence drag-verlet|drag-compare < "speed angle step"
//
// drag-verlet: the quadratic-drag Verlet steps until the height is below the
// launch height. drag-compare: the quadratic- and linear-drag Verlet steps
// side by side, as its row loop runs them, until the vacuum height is below
// the launch height (that test is its loop's own end).
#include <cstdio>
#include <cstring>
#include <iostream>

#include "linear_drag.h"
#include "physics/launch.h"
#include "physics/motion.h"
#include "physics/x87_precision.h"

namespace {

using drag::step_count;

// Each loop in a function of its own, as the row loops are: GCC builds the
// body of main() for size, as code that runs once.
[[gnu::noinline]] step_count verlet_steps(const drag::launch_state& start, double& last) {
  drag::quadratic_drag_verlet drag(start);
  step_count rows = 0;
  for (; drag.Yv >= 0; ++rows) drag.advance();
  last = drag.Xv;
  return rows;
}

[[gnu::noinline]] step_count compare_steps(const drag::launch_state& start, double& last) {
  drag::quadratic_drag_verlet drag(start);
  drag::linear_drag_verlet drag2(start);
  step_count rows = 0;
  for (drag::point vacuum{drag::Xo, drag::Yo}; vacuum.y >= 0; ++rows) {
    drag.advance();
    drag2.advance();
    vacuum = drag::vacuum_at(start, rows);
  }
  last = drag.Xv + drag2.Xv2;
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  const bool compare = argc == 2 && std::strcmp(argv[1], "drag-compare") == 0;
  if (argc != 2 || (!compare && std::strcmp(argv[1], "drag-verlet") != 0)) {
    std::fprintf(stderr, "usage: %s drag-verlet|drag-compare < \"speed angle step\"\n", argv[0]);
    return 2;
  }
  double speed = 0, angle = 0, step = 0;
  if (!(std::cin >> speed >> angle >> step) || !(step > 0)) return 2;
  drag::use_extended_precision();
  const drag::launch_state start(drag::launch_values(step, angle, speed));
  // The last position too, so that no step can be left out.
  double last = 0;
  const step_count rows = compare ? compare_steps(start, last) : verlet_steps(start, last);
  std::printf("%llu %g\n", static_cast<unsigned long long>(rows), last);
  return 0;
}
