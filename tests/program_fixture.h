// What each test that runs the two programs starts from: their paths as the
// build gives them, the helpers that run them and read what they leave, and
// the earlier table that a run must leave whole or replace whole. A test
// takes it with `using namespace program_fixture;` in its unnamed namespace.
#pragma once

#include <filesystem>
#include <string>

#include "run_program.h"
#include "texts.h"

namespace program_fixture {

using testing_support::cp1251;
using testing_support::read_file;
using testing_support::run_options;
using testing_support::run_program;
using testing_support::scratch_directory;
using testing_support::write_file;
namespace fs = std::filesystem;

// The programs, as the tests run them (under an emulator in a cross build).
inline const std::string verlet = DRAG_VERLET_PROGRAM;
inline const std::string compare = DRAG_COMPARE_PROGRAM;

// What stands in Zapis.txt before a run, where the test looks at what the
// run makes of it.
inline const std::string earlier_table = "an earlier table\n";

}  // namespace program_fixture
