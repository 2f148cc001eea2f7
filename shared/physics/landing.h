// Whether the quadratic-drag Verlet integration lands, told without making
// its steps one by one: the heights are followed through the rounding that
// the recurrence really does, a stretch of steps at a time.
//
// Each step's height is 2·Y − Y_1 less the drag and gravity's term c,
// rounded to a double. While the heights stay among doubles of one spacing
// u (a binade), that rounding takes a whole number ρ of spacings from each
// step, the same number for as long as c stays between the same two
// half-spacings, so that the heights of the stretch are a parabola (or a
// line, where ρ is 0) in whole spacings. The horizontal positions are
// followed in the same way. Where the arithmetic shows, from bounds on the
// speeds of a stretch, that ρ stays what it is, the stretch is taken in one
// go; elsewhere (a binade crossed, c near a half-spacing) a single step of
// the model itself is made. So the heights are those of the run itself, to
// the last bit (but for the sign of a zero, which no later value or test
// depends on), and a forecast that ends with a landing gives the run's own
// row count.
#pragma once

#include <cstdint>

#include "physics/constants.h"
#include "physics/motion.h"
#include "physics/step_count.h"

namespace drag {

// More passes than the step counter counts: 2^63 − 1. A run of that many
// rows (292 years at a nanosecond a row) is one that never ends, for all
// that anyone can tell of it.
inline constexpr step_count endless_rows = INT64_MAX;

struct landing_forecast {
  enum class outcome {
    lands,      // `rows` passes in all: the table's row count
    never,      // at least endless_rows passes: the table never ends
    falls,      // followed to the body's top and no further (forecast_reach::top)
    undecided,  // the work allowed ran out first
  };
  outcome what = outcome::undecided;
  step_count rows = 0;  // the passes followed, in all
};

// How far a forecast may go: a single step costs 1, about what a row of
// the table costs, and telling whether a stretch can be taken in one go
// 16. A million is some tens of milliseconds. On top of what it is given
// a forecast may spend a unit for every 32 rows it follows, so that it
// never takes more than a thirty-second of the time the rows would (and
// the work given).
using forecast_work = std::uint64_t;

// To the landing, or only while the body climbs or stays where it is: the
// table of a body that comes down again ends, but where the rounding
// holds a coordinate's term at a half-spacing (the drag across, in a long
// fall at high speed), the stretches are short and a fall can take as
// long to follow as to run.
enum class forecast_reach { landing, top };

// The run of drag-verlet's table, each pass a row while the height is at
// or above the launch height, from the launch.
landing_forecast forecast_landing(const launch_state& start, const drag_constants& air,
                                  forecast_work work,
                                  forecast_reach reach = forecast_reach::landing);

// The same from a run under way: `model` after `rows` passes.
landing_forecast forecast_landing(const quadratic_drag_verlet& model, step_count rows,
                                  forecast_work work,
                                  forecast_reach reach = forecast_reach::landing);

// The model after `steps` more passes (or fewer, where it lands before),
// its steps made as a forecast makes them, stretches taken in one go: the
// same state to the bit as that many advance()s give, the sign of a zero
// apart, or where a step leaves the state as it was.
quadratic_drag_verlet follow_steps(const quadratic_drag_verlet& model, step_count steps);

// Whether the body may reach a height where the rounding can take half of
// gravity's term from a step while it rises, the only way its table can
// fail to end that the forecast is needed for. Where it cannot, each step
// takes at least half that term from the climb, which bounds the height
// the body turns at; a fall then keeps its pace of at least the terminal
// speed times the step, far above the spacing of the doubles wherever the
// climb kept gravity. (The guard of the row loop would still see a run
// that stops in its fall.)
bool gravity_may_be_lost(const launch_state& start, const drag_constants& air);

// Whether the latest step of the run lost gravity's term to the rounding of
// its height while the body rose or stayed where it was: the state an
// endless run settles in, and the only one the guard of a row loop needs to
// look further at (a few operations, for a check now and then).
bool rising_without_gravity(const quadratic_drag_verlet& model);

// The row loop's safety net: a look, now and then, at whether the run has
// come to a state from which it never ends, for a run whose forecast ran
// out of work or was not needed.
class landing_guard {
 public:
  // Looks once in this many rows; `endless` is then a few operations.
  static constexpr step_count interval = 4096;

  // Whether `model`, after `rows` passes, never lands: it rises or stays
  // where it is with gravity's term rounded away, and a forecast from
  // there says so. Where the forecast does not, the next such look is put
  // off twice as long as the last, so that a run that keeps coming here
  // spends next to nothing on it.
  bool endless(const quadratic_drag_verlet& model, step_count rows);

 private:
  step_count next_look_ = 0;
  step_count put_off_ = interval;
};

}  // namespace drag
