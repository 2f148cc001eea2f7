// The tables for WebAssembly: either program's table for one launch, made
// by the programs' own runs, refusals and number format and handed on in
// pieces, for a page (in a Web Worker) or for drag-table.js under Node.
//
// The surface, for JavaScript (numbers passed as the texts the user typed,
// read as the programs' dialogue reads them; drag and mass "" for the
// programs' own, 0.00001 and 1):
//
//   drag_table_check(program, speed, angle, step, drag, mass) -> rows
//     Whether the launch's table is made, decided as the program decides
//     it before its first row. Refused: -1, and drag_table_refusal() says
//     why. Otherwise the table's row count (drag-compare's exactly,
//     drag-verlet's as a lower bound, 0 where there is none), and
//     drag_table_bytes() its size in bytes (exact, or at least).
//   drag_table_run(program, speed, angle, step, drag, mass, piece_bytes)
//       -> status
//     The table, header first, byte for byte the Linux program's Zapis.txt,
//     handed to Module.onPiece(bytes, rows) in pieces of about piece_bytes
//     (whole lines): bytes a Uint8Array over the module's memory, good only
//     during the call (copy it: bytes.slice()), rows the rows written so
//     far. onPiece returns true to go on, false to stop the run there.
//     Status 0: the table is complete; 1: onPiece stopped it; 2: refused
//     before its first byte; 3: the run ended as the program's would with a
//     refusal after rows were handed on (a table that never ends, or one
//     that comes to infinities), which are not a table. For 2 and 3,
//     drag_table_refusal() says why.
//   drag_table_refusal() -> text
//     Why the last launch was refused: the field to blame ("program",
//     "speed", "angle", "step", "drag", "mass"), the name of the message in
//     shared/console/messages.h (and messages_english.h), and for a number
//     typed with a decimal comma the hint's name and its two fill-ins, all
//     separated by tabs. For the drag and the mass, whose messages are not
//     the programs', "unreadable" or "not_positive".
//   drag_table_trajectories() -> count
//   drag_table_points(trajectory) -> pointer, drag_table_point_count()
//     After a run, each trajectory of the table (the column pairs in
//     order) as a polyline for drawing: x, y, x, y, ... as doubles, at most
//     a few tens of thousands of points whatever the row count, the lowest
//     and the highest point of each stretch of rows kept (see
//     drawn_trajectory).
#include <emscripten.h>

#include <array>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "compare_refusal.h"
#include "console/typed_number.h"
#include "drawn_trajectory.h"
#include "fly.h"
#include "four_trajectory_run.h"
#include "functia.h"
#include "physics/launch.h"
#include "physics/launch_refusal.h"
#include "physics/motion.h"
#include "table/table_layout.h"
#include "table/table_size.h"
#include "two_trajectory_run.h"
#include "verlet_refusal.h"

// The page's or the command's: takes a piece of the table, says whether to
// go on.
EM_JS(int, drag_table_piece, (const char* bytes, int length, double rows),
      { return Module["onPiece"](HEAPU8.subarray(bytes, bytes + length), rows) ? 1 : 0; });

namespace {

using drag::launch_refusal;

std::string refusal;
double planned_bytes = 0;
std::vector<drag::drawn_trajectory> drawn;
std::vector<double> points;

void refuse(const char* field, const char* message, const std::string& rest = "") {
  refusal = std::string(field) + '\t' + message + (rest.empty() ? "" : "\t" + rest);
}

const char* message_name(launch_refusal r) {
  switch (r) {
    case launch_refusal::zero_step:
      return "zero_step";
    case launch_refusal::speed_not_finite:
      return "speed_not_finite";
    case launch_refusal::step_not_finite:
      return "step_not_finite";
    case launch_refusal::never_ends:
      return "never_ends";
    case launch_refusal::too_many_rows:
      return "too_many_rows";
    case launch_refusal::none:
      break;
  }
  return "";
}

// The field a launch's refusal goes beside: the speed's where the speed is
// to blame, the step's for all else.
const char* field_of(launch_refusal r) {
  return r == launch_refusal::speed_not_finite ? "speed" : "step";
}

// One field's text as the dialogue reads a number: the number and nothing
// after it but white space. Where it is refused, the refusal says why in
// the words of the field's messages (`unreadable`, `ended`).
bool read_field(const char* text, const char* field, const char* unreadable, const char* ended,
                double& value) {
  std::istringstream in(text == nullptr ? "" : text);
  drag::typed_number_refusal r = drag::read_typed_number(in, value, true);
  using kind = drag::typed_number_refusal::kind;
  using hint = drag::typed_number_refusal::hint;
  if (r.what == kind::none) {
    in >> std::ws;
    if (in.peek() == std::char_traits<char>::eof()) return true;
    r.what = kind::unreadable;
  }
  if (r.what == kind::ended) {
    refuse(field, ended);
    return false;
  }
  switch (r.why) {
    case hint::decimal_comma:
      refuse(field, unreadable, "decimal_comma_hint\t" + r.typed + '\t' + r.with_point);
      break;
    case hint::no_break_space:
      refuse(field, unreadable, "no_break_space_hint");
      break;
    case hint::byte_order_mark:
      refuse(field, unreadable, "byte_order_mark_hint");
      break;
    case hint::none:
      refuse(field, unreadable);
      break;
  }
  return false;
}

// The drag coefficient or the mass: a number above 0, or the programs'
// own where nothing is given.
bool read_body_field(const char* text, const char* field, double& value) {
  if (text == nullptr || *text == '\0') return true;
  if (!read_field(text, field, "unreadable", "unreadable", value)) return false;
  if (value > 0) return true;
  refuse(field, "not_positive");
  return false;
}

struct launch_input {
  bool verlet = true;
  drag::launch_values launch{0, 0, 0};
  drag::drag_constants air = drag::table_constants;
};

// The launch and whether its table is made, as the program decides; its
// row count (drag-verlet's at least) where it is.
bool judge(const char* program, const char* speed, const char* angle, const char* step,
           const char* drag_text, const char* mass_text, launch_input& input, double& rows) {
  refusal.clear();
  planned_bytes = 0;
  input.verlet = std::strcmp(program, "verlet") == 0;
  if (!input.verlet && std::strcmp(program, "compare") != 0) {
    refuse("program", "unknown_program");
    return false;
  }
  double Vo = 0, Agrad = 0, h = 0;
  if (!read_field(speed, "speed", "unreadable_speed", "ended_before_speed", Vo) ||
      !read_field(angle, "angle", "unreadable_angle", "ended_before_angle", Agrad) ||
      !read_field(step, "step", "unreadable_step", "ended_before_step", h) ||
      !read_body_field(drag_text, "drag", input.air.n) ||
      !read_body_field(mass_text, "mass", input.air.m))
    return false;
  input.launch = drag::launch_values(h, Agrad, Vo);
  launch_refusal verdict;
  if (input.verlet) {
    const drag::verlet_verdict v = drag::judge_verlet_launch(input.launch, input.air);
    verdict = v.refusal;
    rows = v.rows_at_least;
    planned_bytes =
        rows > 0 ? drag::table_bytes(rows, drag::shortest_line(drag::two_trajectory_layout)) : 0;
  } else {
    const drag::compare_verdict v = drag::judge_compare_launch(input.launch, input.air);
    verdict = v.refusal;
    rows = v.rows;
    planned_bytes = drag::table_bytes(rows, drag::fixed_line_length(drag::four_trajectory_layout));
  }
  if (verdict == launch_refusal::none) return true;
  refuse(field_of(verdict), message_name(verdict));
  return false;
}

// Where the runs put their rows: formatted as the programs format them, and
// handed on whenever a piece is full; each trajectory also kept for
// drawing.
template <std::size_t N>
class piece_writer {
 public:
  piece_writer(const drag::table_layout<N>& layout, std::size_t piece_bytes, double rows)
      : layout_(layout), text_(piece_bytes + drag::longest_line(layout) + drag::general_slack) {
    end_ = drag::put_header(text_.data(), layout_);
    drawn.assign(N / 2, drag::drawn_trajectory(rows));
  }

  bool add_values(const std::array<double, N>& values) {
    end_ = drag::put_row(end_, values, layout_);
    for (std::size_t t = 0; t < N / 2; ++t) drawn[t].add(values[2 * t], values[2 * t + 1]);
    ++rows_;
    if (static_cast<std::size_t>(end_ - text_.data()) < text_.size() - room()) return true;
    return hand_on();
  }

  // The last piece; false where the page stopped the run.
  bool finish() { return end_ == text_.data() || hand_on(); }
  bool stopped() const { return stopped_; }

 private:
  std::size_t room() const { return drag::longest_line(layout_) + drag::general_slack; }
  bool hand_on() {
    const int length = static_cast<int>(end_ - text_.data());
    end_ = text_.data();
    stopped_ = drag_table_piece(text_.data(), length, static_cast<double>(rows_)) == 0;
    return !stopped_;
  }

  const drag::table_layout<N>& layout_;
  std::vector<char> text_;
  char* end_;
  long long rows_ = 0;
  bool stopped_ = false;
};

struct verlet_rows : piece_writer<4> {
  using piece_writer::piece_writer;
  bool add(const std::array<double, 4>& values) { return add_values(values); }
};

struct compare_rows : piece_writer<8> {
  compare_rows(const drag::four_trajectory_row& row, std::size_t piece_bytes, double rows)
      : piece_writer(drag::four_trajectory_layout, piece_bytes, rows), row_(row) {}
  bool add(const drag::integrated_row& r) { return add_values(row_(r, k_++)); }

 private:
  drag::four_trajectory_row row_;
  drag::step_count k_ = 0;
};

// The status of a run that `rows` took, ended as `ending` says.
template <class Rows>
int status_of(Rows& rows, drag::run_end ending, double Vo) {
  if (ending == drag::run_end::endless || ending == drag::run_end::not_finite) {
    const launch_refusal r = ending == drag::run_end::endless ? launch_refusal::never_ends
                                                              : drag::not_finite_refusal(Vo);
    refuse(field_of(r), message_name(r));
    return 3;
  }
  return rows.stopped() || !rows.finish() ? 1 : 0;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE double drag_table_check(const char* program, const char* speed,
                                             const char* angle, const char* step,
                                             const char* drag_text, const char* mass_text) {
  launch_input input;
  double rows = 0;
  return judge(program, speed, angle, step, drag_text, mass_text, input, rows) ? rows : -1;
}

EMSCRIPTEN_KEEPALIVE double drag_table_bytes() { return planned_bytes; }

EMSCRIPTEN_KEEPALIVE int drag_table_run(const char* program, const char* speed, const char* angle,
                                        const char* step, const char* drag_text,
                                        const char* mass_text, int piece_bytes) {
  drawn.clear();
  launch_input input;
  double rows = 0;
  if (!judge(program, speed, angle, step, drag_text, mass_text, input, rows)) return 2;
  const auto bytes = static_cast<std::size_t>(piece_bytes > 4096 ? piece_bytes : 4096);
  const drag::launch_state start(input.launch);
  if (input.verlet) {
    verlet_rows table(drag::two_trajectory_layout, bytes, rows);
    return status_of(table, drag::run_two_trajectories(start, input.air, table), start.Vo);
  }
  compare_rows table(drag::four_trajectory_row{drag::linear_drag_exact(start, input.air)}, bytes,
                     rows);
  return status_of(table, drag::run_four_trajectories(start, input.air, table), start.Vo);
}

EMSCRIPTEN_KEEPALIVE const char* drag_table_refusal() { return refusal.c_str(); }

EMSCRIPTEN_KEEPALIVE int drag_table_trajectories() { return static_cast<int>(drawn.size()); }

EMSCRIPTEN_KEEPALIVE const double* drag_table_points(int trajectory) {
  points.clear();
  if (trajectory >= 0 && static_cast<std::size_t>(trajectory) < drawn.size())
    drawn[static_cast<std::size_t>(trajectory)].put_points(points);
  return points.data();
}

EMSCRIPTEN_KEEPALIVE int drag_table_point_count() { return static_cast<int>(points.size() / 2); }

}  // extern "C"
