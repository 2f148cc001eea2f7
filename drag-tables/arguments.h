// The command line of the companion's commands: options as --name VALUE,
// --name=VALUE or a flag, and the operands, a negative number among them.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "physics/constants.h"

namespace drag::companion {

struct command_line {
  std::vector<std::pair<std::string, std::string>> options;  // in the order given
  // Each option as the user typed it, its value with it, for what is said
  // of it: "--drag=abc", "--drag abc", "-o x.txt", "-ox.txt".
  std::vector<std::string> typed_options;
  std::vector<std::string> operands;
  bool help = false;
  bool version = false;

  bool has(const std::string& name) const;
  // The value given for the option, or `otherwise`.
  std::string value(const std::string& name, const std::string& otherwise = "") const;
  // Every value given for it, in order (an option that may be repeated).
  std::vector<std::string> values(const std::string& name) const;
  // The option and its value as typed, or the name where it is not given.
  std::string typed(const std::string& name) const;
};

// The options a command takes: those with a value and the flags, as GNU's
// getopt_long reads them: a long option's value as --name VALUE or
// --name=VALUE, -o's as -o FILE or -oFILE (-o stands for --output, -h for
// --help); --help, --version and --lang LANG are taken by every command.
// An option given twice is refused unless it is `repeatable`, and so is
// -o=FILE, which getopt reads as the name "=FILE" and a user most likely
// means as FILE. Empty when the arguments make sense, else what is wrong,
// in the user's language, each option named as it was typed.
std::string read_command_line(const std::vector<std::string>& arguments,
                              const std::set<std::string>& with_value,
                              const std::set<std::string>& flags, command_line& out,
                              const std::set<std::string>& repeatable = {});

// A whole finite number in C notation (a full stop, an optional exponent),
// or false: a decimal comma, a unit after it, a number beyond the range of
// double or too small to be told from zero.
bool read_number(const std::string& text, double& value);

// The body and the air: --drag N (kg/m for quadratic drag, kg/s for
// linear drag) and --mass M (kg), the tables' own by default. Empty, or
// what is wrong.
std::string read_body(const command_line& line, drag_constants& air);

// The message for an operand that is not a number, as "the speed": "the
// launch speed 'x' is not a number (...)".
std::string not_a_number(const char* english_what, const char* russian_what,
                         const std::string& text);

}  // namespace drag::companion
