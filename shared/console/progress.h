// The line on standard error that says how far a long table has got: rows
// and bytes written and, where the row count is known beforehand, the share
// done and the time left. Shown only on a terminal, and only once a run has
// taken more than a second; erased when the run ends, so that the terminal
// is left as it was. It never reaches the terminal's last column, at the
// width the terminal has as each update is drawn, so that it never wraps.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace drag {

class progress_line {
 public:
  using clock = std::chrono::steady_clock;

  // What the line says, from the counts done and expected (0 when not
  // known), the bytes and the seconds left (negative when not known).
  using text_maker = std::string (*)(std::uint64_t rows, double expected_rows, std::uint64_t bytes,
                                     double seconds_left);

  // expected_rows: the table's row count, or 0 when it cannot be known.
  explicit progress_line(double expected_rows);
  // The line of another long run, in the words of `text`, shortened where
  // the terminal is too narrow for it as text::fitted shortens it.
  progress_line(double expected_rows, text_maker text);
  progress_line(const progress_line&) = delete;
  progress_line& operator=(const progress_line&) = delete;
  ~progress_line() { erase(); }

  // After each write, from the thread that writes: `rows` more rows in
  // `bytes` more bytes. Cheap between the updates of the line.
  void advance(std::uint64_t rows, std::uint64_t bytes) {
    rows_ += rows;
    bytes_ += bytes;
    if (on_ && clock::now() >= next_update_) update();
  }

  // Clears the line, so that a message written next stands on its own.
  void erase();

  // Clears the line from where an interruption is handled (a signal
  // handler): only async-signal-safe calls.
  static void erase_when_interrupted();

  // Clears the line as the program is stopped from the terminal (a signal
  // handler: only async-signal-safe calls); the next update draws it
  // afresh, once the program is continued.
  static void erase_when_stopped();

 private:
  void update();

  bool on_;
  text_maker other_text_;  // nullptr for the table's own
  double expected_rows_;
  std::uint64_t rows_ = 0;
  std::uint64_t bytes_ = 0;
  clock::time_point start_;
  clock::time_point next_update_;
  std::size_t shown_ = 0;  // characters of the line on the screen
};

namespace text {

// No limit to a line's length: the terminal does not say its width.
inline constexpr std::size_t any_length = static_cast<std::size_t>(-1);

// The text of the line: "Записано строк: 123456 из 1443076 (8%), 19.0 МБ,
// осталось 4 с", or without the count, share and time where the row count
// is not known (expected_rows 0). Code page 1251, one character a byte.
// Where that is longer than `room` characters, the longest of shorter
// forms that fits: without the bytes, then "Записано 8%, осталось 4 с",
// "8%, осталось 4 с", "Записано 8%" and "8%" (or, with the count not
// known, the rows without the bytes, then the count alone), cut to `room`
// as a last resort.
std::string progress(std::uint64_t rows, double expected_rows, std::uint64_t bytes,
                     double seconds_left, std::size_t room = any_length);

// Another run's line in at most `room` characters: whole where it fits,
// else without as many of its last parts (each after a ", ") as it takes,
// else its first part cut to `room`.
std::string fitted(std::string line, std::size_t room);

}  // namespace text

}  // namespace drag
