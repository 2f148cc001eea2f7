// The programs as some tests need them beside the programs themselves, with
// the same dialogue, messages and exit statuses:
//
//   program_variants verlet-unforecast   drag-verlet with no forecast of
//                                        whether its table ends, so that
//                                        the row loop's guard is what
//                                        refuses one that never does
//   program_variants verlet-pushed       drag-verlet and drag-compare with
//   program_variants compare-pushed      a drag that pushes the body on
//                                        (n < 0): finite first rows, then a
//                                        speed that overflows
#include <cstring>

#include "fly.h"
#include "functia.h"
#include "program/program.h"
#include "table/table_pipeline.h"

namespace {

constexpr drag::drag_constants pushing{1.0, -1.0};

struct verlet_unforecast : drag::functia {
  using functia::functia;
  bool zapis(const char* name) const {
    return functia::zapis(name, drag::shape_for_machine(drag::verlet_threads),
                          drag::table_constants, false);
  }
};

struct verlet_pushed : drag::functia {
  using functia::functia;
  bool zapis(const char* name) const {
    return functia::zapis(name, drag::shape_for_machine(drag::verlet_threads), pushing);
  }
};

struct compare_pushed : drag::fly {
  using fly::fly;
  bool zapis(const char* name) const {
    return fly::zapis(name, drag::shape_for_machine(drag::compare_threads), pushing);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const char* variant = argc == 2 ? argv[1] : "";
  if (std::strcmp(variant, "verlet-unforecast") == 0) return drag::converse<verlet_unforecast>();
  if (std::strcmp(variant, "verlet-pushed") == 0) return drag::converse<verlet_pushed>();
  if (std::strcmp(variant, "compare-pushed") == 0) return drag::converse<compare_pushed>();
  return 2;
}
