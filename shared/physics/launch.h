// The three numbers the user types and the figures derived from them.
#pragma once

#include <cstdint>

namespace drag {

// Launch speed Vo (m/s), angle Agrad (degrees) and time step (s), with the
// angle in radians and the vacuum flight figures. Both programs' launch
// objects hold one of these; nothing changes it after construction.
class launch_values {
  double Vo;
  double Agrad;
  double Brad;
  double time;
  double step;
  double amountdouble;

 public:
  // step_count() as a 32-bit count, saturated where it is out of range or
  // not a number. The launch object has always had this public field;
  // nothing in the programs reads it.
  std::int32_t amount;

  // Arguments in the reverse of the order in which the dialogue asks.
  launch_values(double _step, double _Agrad, double _Vo);

  double speed() const { return Vo; }
  double angle_degrees() const { return Agrad; }
  double angle_radians() const { return Brad; }
  double flight_time() const { return time; }
  double time_step() const { return step; }
  double step_count() const { return amountdouble; }
};

}  // namespace drag
