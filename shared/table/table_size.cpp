#include "table/table_size.h"

#include <cmath>
#include <limits>

#include "physics/extended.h"
#include "physics/motion.h"

namespace drag {

double vacuum_flight_rows(const launch_values& launch) {
  const launch_state start(launch);
  // The run's own end test, for the height of pass k.
  const auto ends_at = [&start](step_count k) { return !(vacuum_at(start, k).y >= 0); };
  constexpr step_count last = std::numeric_limits<step_count>::max();
  const auto count_near = [](extended k) -> step_count {
    if (!(k >= 1)) return 1;  // not-a-number too
    if (k >= static_cast<extended>(last)) return last;
    return static_cast<step_count>(k);
  };
  // The parabola's heights for k = 1, 2, ... rise to its top at half the
  // flight and fall from there on. From the top on, the run's test is
  // false, then true for good: the first k where it holds can be searched
  // for.
  const extended flight_steps = extended{launch.flight_time()} / launch.time_step();
  step_count below = count_near(flight_steps / 2);
  if (ends_at(below)) return static_cast<double>(below) + 1;
  if (below == last) return 0x1p63;
  // A count where the test holds: past the parabola's end by one, or
  // further where the heights there round to zero.
  step_count above = count_near(std::floor(flight_steps) + 1);
  if (above <= below) above = below + 1;
  for (step_count reach = above - below; !ends_at(above);) {
    if (above == last) return 0x1p63;
    below = above;
    above = reach > last - below ? last : below + reach;
    reach = reach > last / 2 ? last : reach * 2;
  }
  while (above - below > 1) {
    const step_count middle = below + (above - below) / 2;
    (ends_at(middle) ? above : below) = middle;
  }
  return static_cast<double>(above) + 1;
}

}  // namespace drag
