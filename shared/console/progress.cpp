#include "console/progress.h"

#include <cmath>
#include <cstdio>

#include "console/console.h"
#include "console/failure_text.h"
#include "console/language.h"
#include "console/messages.h"
#include "console/messages_english.h"

namespace drag {
namespace {

constexpr auto quiet_start = std::chrono::seconds(1);
constexpr auto update_interval = std::chrono::milliseconds(250);

// The characters of the progress line on the screen, where an interruption's
// handler can read them. There is one line at a time.
std::atomic<std::size_t> on_screen{0};
// An interruption's handler and the thread that updates the line, which may
// be another: the update is skipped once the run is interrupted, and the
// handler waits for an update in flight to end before it erases the line,
// so that no update comes after the erasing.
std::atomic<bool> interrupted{false};
std::atomic<bool> updating{false};
// The line was taken off the screen as the program was stopped: nothing of
// it is there to draw over or to clear.
std::atomic<bool> taken_off{false};

// Whole seconds as "4 с", "3 мин 20 с" or "1 ч 05 мин".
std::string duration_text(double seconds) {
  using text::in_language;
  namespace english = text::english;
  const char* const s = in_language(text::seconds, english::seconds);
  const char* const min = in_language(text::minutes, english::minutes);
  const auto whole = static_cast<long long>(std::ceil(seconds));
  if (whole < 60) return std::to_string(whole) + ' ' + s;
  if (whole < 3600)
    return std::to_string(whole / 60) + ' ' + min + ' ' + std::to_string(whole % 60) + ' ' + s;
  const long long minutes = whole / 60 % 60;
  return std::to_string(whole / 3600) + ' ' + in_language(text::hours, english::hours) + ' ' +
         (minutes < 10 ? "0" : "") + std::to_string(minutes) + ' ' + min;
}

}  // namespace

std::string text::progress(std::uint64_t rows, double expected_rows, std::uint64_t bytes,
                           double seconds_left, std::size_t room) {
  const bool english = current_language() == language::english;
  const std::string count =
      std::string(english ? english::rows_written : rows_written) + ' ' + std::to_string(rows);
  const std::string size = byte_size(static_cast<double>(bytes));
  if (expected_rows <= 0) {
    for (const std::string& line : {count + ", " + size, count})
      if (line.size() <= room) return line;
    return std::to_string(rows).substr(0, room);
  }
  // Never 100% before the end: the line is gone once the table is done.
  const double share_done =
      std::fmin(std::floor(static_cast<double>(rows) / expected_rows * 100), 99);
  const std::string share = std::to_string(static_cast<int>(share_done)) + '%';
  char expected[32];
  std::snprintf(expected, sizeof expected, "%.0f", expected_rows);
  const std::string of_expected =
      count + ' ' + (english ? english::rows_of : rows_of) + ' ' + expected + " (" + share + ')';
  std::string left;
  if (seconds_left >= 0)
    left = english ? ", " + duration_text(seconds_left) + ' ' + english::time_left
                   : std::string(", ") + time_left + ' ' + duration_text(seconds_left);
  const std::string written_share =
      std::string(english ? english::share_written : share_written) + ' ' + share;
  for (const std::string& line : {of_expected + ", " + size + left, of_expected + left,
                                  written_share + left, share + left, written_share})
    if (line.size() <= room) return line;
  return share.substr(0, room);
}

std::string text::fitted(std::string line, std::size_t room) {
  for (std::size_t last_part;
       line.size() > room && (last_part = line.rfind(", ")) != std::string::npos;)
    line.resize(last_part);
  if (line.size() > room) line.resize(room);
  return line;
}

progress_line::progress_line(double expected_rows) : progress_line(expected_rows, nullptr) {}

progress_line::progress_line(double expected_rows, text_maker text)
    : on_(console::is_terminal(console::channel::error)),
      other_text_(text),
      expected_rows_(expected_rows),
      start_(clock::now()),
      next_update_(start_ + quiet_start) {}

void progress_line::update() {
  const clock::time_point now = clock::now();
  next_update_ = now + update_interval;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double done = static_cast<double>(rows_);
  const double seconds_left =
      expected_rows_ > 0 && done > 0 ? elapsed * std::fmax(expected_rows_ - done, 0) / done : -1;
  // The width now, as the user may have changed it since the last update.
  // A line that reaches the last column wraps at once on some terminals
  // (the Windows console): one column is left free.
  const std::size_t columns = console::columns(console::channel::error);
  const std::size_t room = columns == 0 ? text::any_length : columns - 1;
  const std::string line =
      other_text_ != nullptr
          ? text::fitted(other_text_(rows_, expected_rows_, bytes_, seconds_left), room)
          : text::progress(rows_, expected_rows_, bytes_, seconds_left, room);
  if (taken_off.exchange(false)) shown_ = 0;
  // Nothing to draw in a terminal one column wide, and nothing to clear.
  if (line.empty() && shown_ == 0) return;
  updating.store(true);
  if (!interrupted.load()) {
    // The first line goes below a prompt the user did not answer with Enter.
    if (shown_ == 0 && console::prompt_line_open()) {
      console::write(console::channel::error, "\n");
      console::set_prompt_line_open(false);
    }
    console::redraw_line(console::channel::error, line, shown_);
    shown_ = line.size();
    on_screen.store(shown_);
  }
  updating.store(false);
}

void progress_line::erase() {
  if (taken_off.exchange(false)) shown_ = 0;
  if (shown_ == 0) return;
  on_screen.store(0);
  console::clear_line(console::channel::error, shown_);
  shown_ = 0;
}

void progress_line::erase_when_interrupted() {
  interrupted.store(true);
  // An update in flight on another thread ends first. Where the handler
  // interrupted the updating thread itself, the wait is cut short: the
  // update goes no further, as the run ends here.
  for (long spins = 0; updating.load() && spins < 20'000'000; ++spins) {
  }
  const std::size_t left = on_screen.exchange(0);
  if (left > 0) console::clear_line_when_interrupted(console::channel::error, left);
}

void progress_line::erase_when_stopped() {
  // An update in flight on another thread ends first, as for an
  // interruption; one that the stop came in on is cut short here, and
  // draws its line once the program goes on.
  for (long spins = 0; updating.load() && spins < 20'000'000; ++spins) {
  }
  const std::size_t left = on_screen.exchange(0);
  if (left == 0) return;
  console::clear_line_when_interrupted(console::channel::error, left);
  taken_off.store(true);
}

}  // namespace drag
