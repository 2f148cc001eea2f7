/*
 * Turns a command's arguments into a command_line and answers questions about it by linear search.
 * read_command_line makes one pass, sorting each argument into operands, help and version marks,
 * flags or options with a value, and stops at the first error, which it returns as text. It must
 * run first: read_body and the lookups use what it stored. options and typed_options are filled in
 * step, so one index names the same option in both. read_body then lays the given numbers over the
 * default constants.
 */
#include "arguments.h"

#include <charconv>
#include <cmath>

#include "words.h"

namespace drag::companion {

bool command_line::has(const std::string& name) const {
  for (const auto& [option, value] : options)
    if (option == name) return true;
  return false;
}

// The last match wins, which matters only for a repeatable option. A flag is stored with an empty
// value, so has() is what tells it from an option not given.
std::string command_line::value(const std::string& name, const std::string& otherwise) const {
  std::string found = otherwise;
  for (const auto& [option, value] : options)
    if (option == name) found = value;
  return found;
}

// Relies on both lists having the same length and order, and takes the first match.
std::string command_line::typed(const std::string& name) const {
  for (std::size_t i = 0; i < options.size(); ++i)
    if (options[i].first == name) return typed_options[i];
  return name;
}

std::vector<std::string> command_line::values(const std::string& name) const {
  std::vector<std::string> found;
  for (const auto& [option, value] : options)
    if (option == name) found.push_back(value);
  return found;
}

// value may be written even when the result is false: "0.5kg" leaves 0.5 in it, and the check of
// end then fails.
bool read_number(const std::string& text, double& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes no leading plus sign, so it is skipped here; "+" alone is then empty and
  // refused.
  if (first != last && *first == '+') ++first;
  if (first == last) return false;
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  // from_chars also reads "inf" and "nan", which isfinite turns away.
  return error == std::errc() && end == last && std::isfinite(value);
}

std::string read_command_line(const std::vector<std::string>& arguments,
                              const std::set<std::string>& with_value,
                              const std::set<std::string>& flags, command_line& out,
                              const std::set<std::string>& repeatable) {
  bool options_end = false;
  std::vector<std::pair<std::string, std::string>> named;  // every option's name and as typed
  // An option given before: a usage error, named as typed both times.
  auto twice = [&](const std::string& name, const std::string& typed) -> std::string {
    // Repeatable options return before they are recorded, so they are never compared.
    if (repeatable.count(name) != 0) return "";
    for (const auto& [earlier, earlier_typed] : named)
      if (earlier == name)
        return earlier_typed == typed
                   ? say({"%1 is given twice: give it once (see --help)",
                          "%1 указан дважды: укажите его один раз (см. --help)"},
                         {typed})
                   : say({"%1 and %2 are the same option: give it once (see --help)",
                          "%1 и %2 — один и тот же параметр: укажите его один раз (см. --help)"},
                         {earlier_typed, typed});
    named.emplace_back(name, typed);
    return "";
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    double number = 0;
    // A lone "-" is an operand, and so is "-5", since it reads as a number; "-5x" does not and
    // goes on as an option.
    if (options_end || argument.size() < 2 || argument[0] != '-' || read_number(argument, number)) {
      out.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_end = true;
      continue;
    }
    if (argument == "-h" || argument == "--help") {
      out.help = true;
      continue;
    }
    if (argument == "--version") {
      out.version = true;
      continue;
    }
    // The option as the user typed it, for what is said of it: -o, not the
    // --output it stands for.
    std::string typed = argument.substr(0, argument.find('='));
    const bool short_output = argument.rfind("-o", 0) == 0 && argument.rfind("--", 0) != 0;
    if (short_output) {
      typed = "-o";
      // Asked only where the command takes --output; elsewhere -o=x goes on to be told as an
      // unknown option.
      if (with_value.count("--output") != 0 && argument.rfind("-o=", 0) == 0)
        return say({"%1: -o takes its file as -o FILE or -oFILE, so this would name the file "
                    "'%2'; say -o %3 or --output=%3 (see --help)",
                    "%1: файл для -o задаётся как -o ФАЙЛ или -oФАЙЛ, так что здесь это был бы "
                    "файл «%2»; напишите -o %3 или --output=%3 (см. --help)"},
                   {argument, argument.substr(2), argument.substr(3)});
      // The short form is rewritten so that one path handles both: "-ox.txt" becomes
      // "--output=x.txt", while a bare "-o" becomes "--output" and takes the next argument.
      argument = argument == "-o" ? "--output" : "--output=" + argument.substr(2);
    }
    // Only the first equals sign splits, so a value may hold others.
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    if (flags.count(name) != 0) {
      if (equals != std::string::npos)
        return say({"%1 takes no value (see --help)", "у %1 нет значения (см. --help)"}, {typed});
      if (std::string t = twice(name, typed); !t.empty()) return t;
      out.options.emplace_back(name, "");
      out.typed_options.push_back(typed);
      continue;
    }
    if (with_value.count(name) == 0 && name != "--lang")
      return say({"unknown option %1 (see --help)", "нет такого параметра: %1 (см. --help)"},
                 {typed});
    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
      typed = arguments[i];  // --drag=abc, -ox.txt
    } else if (i + 1 < arguments.size()) {
      // The next argument is the value whatever it looks like, so "--mass -5" gives "-5"; the
      // increment keeps it from being read again.
      value = arguments[++i];
      typed += " " + value;
    } else {
      return say({"%1 needs a value (see --help)", "после %1 нужно значение (см. --help)"},
                 {typed});
    }
    // Cuts the value off again: "--drag=abc" is compared as "--drag". The short form is cut at a
    // space only, as an equals sign there belongs to the file name.
    if (std::string t =
            twice(name, typed.substr(0, typed.find_first_of(short_output ? " " : " =")));
        !t.empty())
      return t;
    // The language is checked but not stored, so has("--lang") stays false.
    if (name == "--lang") {
      language l;
      if (!language_named(value, l))
        return say({"%1: say en or ru", "%1: укажите en или ru"}, {typed});
      continue;
    }
    out.options.emplace_back(name, value);
    out.typed_options.push_back(typed);
  }
  return "";
}

std::string read_body(const command_line& line, drag_constants& air) {
  air = table_constants;
  const struct {
    const char* option;
    double* value;
    phrase wrong;
  } quantities[] = {
      {"--drag",
       &air.n,
       {"%1: give the drag coefficient n in kg/m (quadratic drag) or kg/s (linear "
        "drag), a number above 0 written with a full stop, as 0.0057",
        "%1: укажите коэффициент сопротивления n в кг/м (квадратичное сопротивление) "
        "или кг/с (линейное), число больше нуля, записанное через точку, например 0.0057"}},
      {"--mass",
       &air.m,
       {"%1: give the body's mass in kg, a number above 0 written with a full stop, as "
        "0.43",
        "%1: укажите массу тела в кг, число больше нуля, записанное через точку, "
        "например 0.43"}},
  };
  // Each value is parsed straight into air, so after an error air may already hold a refused
  // number and must not be used.
  for (const auto& q : quantities) {
    if (!line.has(q.option)) continue;
    const std::string text = line.value(q.option);
    if (!read_number(text, *q.value) || !(*q.value > 0))
      return say(q.wrong, {line.typed(q.option)});
  }
  return "";
}

std::string not_a_number(const char* english_what, const char* russian_what,
                         const std::string& text) {
  // say() chooses between whole phrases; the inserted name is an argument, so its language is
  // picked here.
  return say({"%1 '%2' is not a number (write decimals with a full stop, as 0.01)",
              "%1 «%2» — не число (дробную часть отделяйте точкой, например 0.01)"},
             {current_language() == language::russian ? russian_what : english_what, text});
}

}  // namespace drag::companion
