// A trajectory of a table as a polyline for drawing, of a few tens of
// thousands of points whatever the row count (tables reach 14 million
// rows): the rows taken in stretches of consecutive rows, and of each
// stretch its first and last point and its lowest and highest, in the
// order the rows have them. A stretch is at most a pixel column of the
// plot wide, for a plot a few thousand pixels wide zoomed in a few times,
// wherever x grows (or falls) with the time, so that every peak and every
// dip the rows make is drawn where it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace drag {

class drawn_trajectory {
 public:
  // Stretches kept, at most twice this many: past that, pairs are merged.
  static constexpr std::size_t most_stretches = 16384;

  // For a table of about `expected_rows` rows (0 where it is not known).
  explicit drawn_trajectory(double expected_rows) {
    while (expected_rows / static_cast<double>(rows_per_stretch_) >
           static_cast<double>(most_stretches))
      rows_per_stretch_ *= 2;
  }

  void add(double x, double y) {
    const mark m{x, y, row_++};
    if (in_stretch_ == 0) {
      stretches_.push_back({m, m, m, m});
    } else {
      stretch& s = stretches_.back();
      s.last = m;
      if (y < s.low.y) s.low = m;
      if (y > s.high.y) s.high = m;
    }
    if (++in_stretch_ < rows_per_stretch_) return;
    in_stretch_ = 0;
    if (stretches_.size() >= 2 * most_stretches) merge_pairs();
  }

  // x, y, x, y, ... in the rows' order.
  void put_points(std::vector<double>& out) const {
    for (const stretch& s : stretches_) {
      const bool low_first = s.low.row <= s.high.row;
      const mark* order[] = {&s.first, low_first ? &s.low : &s.high, low_first ? &s.high : &s.low,
                             &s.last};
      std::int64_t last_row = -1;
      for (const mark* m : order) {
        if (m->row == last_row) continue;
        last_row = m->row;
        out.push_back(m->x);
        out.push_back(m->y);
      }
    }
  }

 private:
  struct mark {
    double x, y;
    std::int64_t row;
  };
  struct stretch {
    mark first, low, high, last;
  };

  void merge_pairs() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i + 1 < stretches_.size(); i += 2) {
      const stretch& a = stretches_[i];
      const stretch& b = stretches_[i + 1];
      stretches_[kept++] = {a.first, b.low.y < a.low.y ? b.low : a.low,
                            b.high.y > a.high.y ? b.high : a.high, b.last};
    }
    stretches_.resize(kept);
    rows_per_stretch_ *= 2;
  }

  std::vector<stretch> stretches_;
  std::int64_t rows_per_stretch_ = 1;
  std::int64_t in_stretch_ = 0;
  std::int64_t row_ = 0;
};

}  // namespace drag
