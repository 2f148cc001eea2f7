// The programs as some tests need them beside the programs themselves, with
// the same dialogue, messages and exit statuses:
//
//   program_variants verlet-unforecast   drag-verlet with no forecast of
//                                        whether its table ends, so that
//                                        the row loop's guard is what
//                                        refuses one that never does
#include <cstring>

#include "functia.h"
#include "program/program.h"
#include "table/table_pipeline.h"

namespace {

struct verlet_unforecast : drag::functia {
  using functia::functia;
  bool zapis(const char* name) const {
    return functia::zapis(name, drag::shape_for_machine(drag::verlet_threads),
                          drag::table_constants, false);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const char* variant = argc == 2 ? argv[1] : "";
  if (std::strcmp(variant, "verlet-unforecast") == 0) return drag::converse<verlet_unforecast>();
  return 2;
}
