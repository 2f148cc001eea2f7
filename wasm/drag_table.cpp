// The tables for WebAssembly: either program's table for one launch, made
// by the programs' own runs and number format and handed on in pieces, for
// a page (in a Web Worker) or for drag-table.js under Node.
//
// The surface, for JavaScript:
//
//   drag_table_run(program, speed, angle, step, piece_bytes) -> status
//     program "verlet" or "compare"; the three numbers as the user typed
//     them (read as C's strtod reads them, the whole text a number); the
//     table, header first, byte for byte the Linux program's Zapis.txt, is
//     handed to Module.onPiece(bytes, rows) in pieces of about piece_bytes
//     (whole lines): bytes a Uint8Array over the module's memory, good only
//     during the call (copy it: bytes.slice()), rows the rows written so
//     far. onPiece returns true to go on, false to stop the run there.
//     Status 0: the table is complete; 1: onPiece stopped it; 2: refused
//     before its first byte (drag_table_refusal() says why).
//   drag_table_rows(program, speed, angle, step) -> rows
//     The table's row count, known before its first row (drag-compare's
//     exactly, drag-verlet's as a lower bound, 0 where there is none): for
//     a progress bar.
//   drag_table_refusal() -> text
//     Why the last run was refused, in English.
#include <emscripten.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fly.h"
#include "four_trajectory_run.h"
#include "functia.h"
#include "physics/launch.h"
#include "physics/motion.h"
#include "table/table_layout.h"
#include "table/table_size.h"
#include "two_trajectory_run.h"

// The page's or the command's: takes a piece of the table, says whether to
// go on.
EM_JS(int, drag_table_piece, (const char* bytes, int length, double rows),
      { return Module["onPiece"](HEAPU8.subarray(bytes, bytes + length), rows) ? 1 : 0; });

namespace {

std::string refusal;

// A whole number as C's strtod reads it, or false.
bool number_of(const char* text, double& value) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  value = std::strtod(text, &end);
  return *end == '\0' && std::isfinite(value);
}

struct launch_input {
  bool verlet;
  drag::launch_values launch;
};

bool read_launch(const char* program, const char* speed, const char* angle, const char* step,
                 launch_input& input) {
  const bool verlet = std::strcmp(program, "verlet") == 0;
  if (!verlet && std::strcmp(program, "compare") != 0) {
    refusal = "no program " + std::string(program) + ": verlet or compare";
    return false;
  }
  double Vo, Agrad, h;
  for (const auto& [text, value, name] :
       {std::tuple{speed, &Vo, "speed"}, {angle, &Agrad, "angle"}, {step, &h, "step"}}) {
    if (!number_of(text, *value)) {
      refusal = std::string("the ") + name + " is not a finite number: " + text;
      return false;
    }
  }
  input = {verlet, drag::launch_values(h, Agrad, Vo)};
  return true;
}

// Rows as the programs count them before the first one: drag-compare's
// exactly (the vacuum flight ends it), drag-verlet's at least.
double rows_of(const launch_input& input) {
  return input.verlet ? drag::verlet_flight_rows_at_least(input.launch)
                      : drag::vacuum_flight_rows(input.launch);
}

// Where the runs put their rows: formatted as the programs format them, and
// handed on whenever a piece is full.
template <std::size_t N>
class piece_writer {
 public:
  piece_writer(const drag::table_layout<N>& layout, std::size_t piece_bytes)
      : layout_(layout), text_(piece_bytes + drag::longest_line(layout) + drag::general_slack) {
    end_ = drag::put_header(text_.data(), layout_);
  }

  bool add_values(const std::array<double, N>& values) {
    end_ = drag::put_row(end_, values, layout_);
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
  compare_rows(const drag::four_trajectory_row& row, std::size_t piece_bytes)
      : piece_writer(drag::four_trajectory_layout, piece_bytes), row_(row) {}
  bool add(const drag::integrated_row& r) { return add_values(row_(r, k_++)); }

 private:
  drag::four_trajectory_row row_;
  drag::step_count k_ = 0;
};

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int drag_table_run(const char* program, const char* speed, const char* angle,
                                        const char* step, int piece_bytes) {
  refusal.clear();
  launch_input input{true, drag::launch_values(0, 0, 0)};
  if (!read_launch(program, speed, angle, step, input)) return 2;
  if (!input.verlet && input.launch.time_step() == 0) {
    refusal = "a zero step: the table would never end";
    return 2;
  }
  if (rows_of(input) >= drag::uncounted_rows) {
    refusal = "the table would never end, or not before 2^63 rows";
    return 2;
  }
  const auto bytes = static_cast<std::size_t>(piece_bytes > 4096 ? piece_bytes : 4096);
  const drag::launch_state start(input.launch);
  if (input.verlet) {
    verlet_rows rows(drag::two_trajectory_layout, bytes);
    drag::run_two_trajectories(start, drag::table_constants, rows);
    return rows.stopped() || !rows.finish() ? 1 : 0;
  }
  compare_rows rows(drag::four_trajectory_row{drag::linear_drag_exact(start)}, bytes);
  drag::run_four_trajectories(start, drag::table_constants, rows);
  return rows.stopped() || !rows.finish() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE double drag_table_rows(const char* program, const char* speed,
                                            const char* angle, const char* step) {
  launch_input input{true, drag::launch_values(0, 0, 0)};
  if (!read_launch(program, speed, angle, step, input)) return 0;
  return rows_of(input);
}

EMSCRIPTEN_KEEPALIVE const char* drag_table_refusal() { return refusal.c_str(); }

}  // extern "C"
