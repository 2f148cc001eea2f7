/*
 * Turns the study's command line into an options struct and decides whether the launch and steps
 * it describes can be used. Every check reports through its returned string: empty means success,
 * and anything else is a finished message in the user's language. parse_arguments goes first and
 * fills the struct, handing the syntax of single values to the small readers in the unnamed
 * namespace. check_flight follows on the filled struct, because the limits on a step depend on the
 * flight time of the launch. Nothing here prints: help and version requests only set flags, and
 * the help text is returned as a string.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "table/general_format.h"
#include "words.h"

namespace drag::study {
namespace {

using companion::say;

// A whole finite number in C notation (a decimal point, an optional
// exponent); false for anything else, a decimal comma included.
bool read_number(const std::string& text, double& value) {
  // The value may be overwritten even when the result is false: "1.5x" stores 1.5 and then fails
  // on the leftover "x". Callers must not use it after a false return.
  const char* first = text.data();
  const char* last = first + text.size();
  // std::from_chars takes a minus sign but no plus, so "+10" would fail without this skip.
  if (first != last && *first == '+') ++first;
  // from_chars ignores the locale, so the decimal point is read the same way whatever language the
  // program speaks.
  const auto [end, error] = std::from_chars(first, last, value);
  // Each test stops a different input: the error code "abc" or an overflowing "1e400", end == last
  // trailing text as in "0,5", and isfinite the words "inf" and "nan", which from_chars accepts.
  // An empty text or a lone "+" leaves first equal to last.
  return error == std::errc() && end == last && first != last && std::isfinite(value);
}

// The steps of --steps: positive numbers apart by commas, studied from the
// largest down, each once.
std::string read_steps(const std::string& list, std::vector<double>& steps) {
  // The list is built in place, so after an error it holds the items read before the bad one.
  steps.clear();
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = list.find(',', from);
    // With no comma left the length is npos, which takes the rest of the list. An empty item, from
    // an empty list, a doubled comma or a trailing one, becomes an empty string and is refused as
    // not a number.
    const std::string item = list.substr(from, comma == std::string::npos ? comma : comma - from);
    double step = 0;
    if (!read_number(item, step))
      return say({"--steps: '%1' is not a number (steps are apart by commas; write decimals with "
                  "a point, as 0.01)",
                  "--steps: «%1» — не число (шаги разделяются запятыми; дробную часть "
                  "отделяйте точкой, например 0.01)"},
                 {item});
    // Zero has to be refused as well as negatives, since a flight cannot be divided into steps of
    // no length.
    if (!(step > 0))
      return say({"--steps: a step must be longer than 0 s, not %1 (steps are apart by commas; "
                  "write decimals with a point, as 0.01)",
                  "--steps: шаг должен быть больше 0 с, а не %1 (шаги разделяются запятыми; "
                  "дробную часть отделяйте точкой, например 0.01)"},
                 {item});
    steps.push_back(step);
    if (comma == std::string::npos) break;
    // After a trailing comma this equals list.size(), which find and substr both accept, so one
    // more round runs and sees the empty item.
    from = comma + 1;
  }
  // std::unique drops only neighbouring equals, so the sort must come first. For example
  // 0.01,0.04,0.02,0.04 sorts to 0.04,0.04,0.02,0.01 and ends as 0.04,0.02,0.01. Equality is that
  // of the parsed doubles, so 0.1 and 1e-1 count as one step.
  std::sort(steps.begin(), steps.end(), std::greater<double>());
  steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
  return "";
}

// The choice that `value` names among `choices`; false for another word.
template <class Choice>
bool read_choice(const std::string& value, Choice& choice,
                 std::initializer_list<std::pair<const char*, std::decay_t<Choice>>> choices) {
  // The decay_t in the parameter keeps Choice from being deduced from the braced list, so it comes
  // from the variable alone and callers can write plain {word, meaning} pairs. Comparison is
  // exact, case included, and an unknown word leaves the choice as it was.
  for (const auto& [word, meaning] : choices)
    if (value == word) {
      choice = meaning;
      return true;
    }
  return false;
}

// The size test is strict, so a bare ".png" with no name before it does not pass. It also keeps
// the subtraction from wrapping below zero. Case matters: "a.PNG" is refused.
bool ends_with(const std::string& text, const std::string& end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Returns "" on success, or at the first problem its message. On a message the struct may be
// partly filled and must not be used. Options that were not given leave their fields untouched, so
// the defaults are whatever the caller's struct already holds.
std::string parse_arguments(const std::vector<std::string>& arguments, options& out) {
  // Bare words are kept as text until the loop ends, so that their count can be judged before
  // their content and messages can quote them as typed.
  std::vector<std::string> numbers;
  std::vector<std::string> given;  // the options with a value given so far
  bool options_end = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Only a scratch target for the test below, which asks whether a word such as "-5" reads as a
    // number. The launch values are parsed after the loop.
    double number = 0;
    // A negative number is the launch's, not an option.
    if (options_end || argument.size() < 2 || argument[0] != '-' || read_number(argument, number)) {
      numbers.push_back(argument);
      continue;
    }
    if (argument == "--") {
      // From here on each argument goes to the launch numbers, even one that starts with a dash.
      options_end = true;
      continue;
    }
    if (argument == "-h" || argument == "--help") {
      // Returns at once, so "--help" works without a speed and an angle and whatever follows it is
      // not looked at. A mistake earlier on the line is still reported instead.
      out.help = true;
      return "";
    }
    if (argument == "--version") {
      out.version = true;
      return "";
    }
    if (argument == "--tsv") {
      // The flag itself records that the option was seen, so the caller must pass a struct where
      // it is false, or the first --tsv would be refused.
      if (out.tsv)
        return say({"%1 is given twice: give it once (see --help)",
                    "%1 указан дважды: укажите его один раз (см. --help)"},
                   {argument});
      out.tsv = true;
      continue;
    }
    // The options with a value, as --name VALUE or --name=VALUE.
    const std::size_t equals = argument.find('=');
    // Without an equals sign, find gives npos and the name is the whole argument. Only the first
    // sign splits, so --plot=a=b.png names the file "a=b.png". --tsv=1 gets here too, and is
    // refused as unknown because --tsv is not among the names that take a value.
    const std::string name = argument.substr(0, equals);
    if (name != "--model" && name != "--start" && name != "--steps" && name != "--seconds" &&
        name != "--plot" && name != "--drag" && name != "--mass" && name != "--lang")
      return say({"unknown option %1 (see --help)", "нет такого параметра: %1 (см. --help)"},
                 {name});
    std::string value;
    // The option as the user typed it, for what is said of it: --drag=abc
    // or --drag abc.
    std::string typed = argument;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // Takes the next argument whatever it looks like, and advances i so that the loop does not
      // read it again. In "--drag -5" the value is "-5", which the range check below then refuses.
      value = arguments[++i];
      typed += " " + value;
    } else {
      return say({"%1 needs a value (see --help)", "после %1 нужно значение (см. --help)"}, {name});
    }
    // Compares names without values, so --drag=1 followed by --drag 2 is caught although the two
    // are spelled differently.
    if (std::find(given.begin(), given.end(), name) != given.end())
      return say({"%1 is given twice: give it once (see --help)",
                  "%1 указан дважды: укажите его один раз (см. --help)"},
                 {name});
    given.push_back(name);
    // The option still has to pass through the code above: otherwise "ru" in "--lang ru" would be
    // counted among the launch numbers.
    if (name == "--lang") continue;  // chosen before anything was said
    if (name == "--model") {
      if (!read_choice(value, out.what.law,
                       {{"linear", drag_law::linear}, {"quadratic", drag_law::quadratic}}))
        return say({"%1: say linear or quadratic", "%1: укажите linear или quadratic"}, {typed});
    } else if (name == "--start") {
      if (!read_choice(value, out.what.from,
                       {{"table", start::table}, {"second-order", start::second_order}}))
        return say({"%1: say table or second-order", "%1: укажите table или second-order"},
                   {typed});
    } else if (name == "--steps") {
      const std::string wrong = read_steps(value, out.steps);
      if (!wrong.empty()) return wrong;
    } else if (name == "--seconds") {
      // The text must be read before the range test, which looks at the number just stored. The ||
      // keeps that order.
      if (!read_number(value, out.seconds) || !(out.seconds > 0))
        return say({"%1: say how many seconds the study may take, a number above 0",
                    "%1: укажите, сколько секунд может идти расчёт, число больше нуля"},
                   {typed});
    } else if (name == "--drag" || name == "--mass") {
      // The reference picks the field, so one test serves both options and only the message
      // differs.
      double& quantity = name == "--drag" ? out.what.air.n : out.what.air.m;
      if (!read_number(value, quantity) || !(quantity > 0))
        return name == "--drag"
                   ? say({"%1: give the drag coefficient n, a number above 0 written with a "
                          "full stop, as 0.0057",
                          "%1: укажите коэффициент сопротивления n, число больше нуля, "
                          "записанное через точку, например 0.0057"},
                         {typed})
                   : say({"%1: give the body's mass in kg, a number above 0 written with a "
                          "full stop, as 0.43",
                          "%1: укажите массу тела в кг, число больше нуля, записанное "
                          "через точку, например 0.43"},
                         {typed});
    } else {
      // Reached by --plot alone, as the other names in the list above have their own branches or
      // were skipped. A name added to that list without a branch would be treated as a picture
      // file.
      if (!ends_with(value, ".png") && !ends_with(value, ".svg") && !ends_with(value, ".pdf"))
        return say({"%1: name the picture FILE.png (or FILE.svg or FILE.pdf)",
                    "%1: назовите рисунок ФАЙЛ.png (или ФАЙЛ.svg, ФАЙЛ.pdf)"},
                   {typed});
      // The message leaves the name out, because quoting it would split the text where the help
      // promises one line on standard error.
      if (value.find_first_of("\n\r") != std::string::npos)
        return say({"--plot: a picture's name cannot hold a line break",
                    "--plot: в имени рисунка не может быть перевода строки"});
      out.plot = value;
    }
  }
  // The count is settled before anything is parsed, which makes the two index accesses below
  // valid.
  if (numbers.empty())
    return say({"give the launch speed Vo in m/s and the angle in degrees (see --help)",
                "укажите начальную скорость Vo в м/с и угол в градусах (см. --help)"});
  if (numbers.size() == 1)
    return say({"give the angle in degrees after the speed %1 (see --help)",
                "после скорости %1 укажите угол в градусах (см. --help)"},
               {numbers[0]});
  if (numbers.size() > 2)
    return say({"too many numbers: give the launch speed and the angle only, as 10 45 (see --help)",
                "слишком много чисел: укажите только скорость и угол, например 10 45 (см. "
                "--help)"});
  // Any finite number passes here, zero and negatives included. Whether the launch leaves the
  // ground is for check_flight to say.
  if (!read_number(numbers[0], out.what.Vo))
    return say({"the launch speed '%1' is not a number (write decimals with a point, as 10.5)",
                "начальная скорость «%1» — не число (дробную часть отделяйте точкой, например "
                "10.5)"},
               {numbers[0]});
  if (!read_number(numbers[1], out.what.Agrad))
    return say({"the angle '%1' is not a number (write decimals with a point, as 45)",
                "угол «%1» — не число (дробную часть отделяйте точкой, например 45)"},
               {numbers[1]});
  return "";
}

// Call this only after parse_arguments has returned "" without setting help or version, since
// those return before the speed and angle are read.
std::string check_flight(const options& o) {
  const double T = vacuum_flight_time(o.what);
  // Written as a negation so that a NaN flight time is refused too, where T <= 0 would let it
  // through.
  if (!(T > 0))
    return say({"at %1 m/s and %2 degrees the body never leaves the ground (vacuum flight time %3 "
                "s), so no step fits in its flight: give a speed above 0 and an angle above 0 and "
                "below 180 degrees",
                "при %1 м/с и %2 градусах тело не отрывается от земли (время полёта в пустоте %3 "
                "с), и ни один шаг не помещается в полёт: укажите скорость больше нуля и угол "
                "больше 0 и меньше 180 градусов"},
               {six_digits(o.what.Vo), six_digits(o.what.Agrad), six_digits(T)});
  // An empty list passes with only the flight time checked. Steps from --steps come largest first,
  // so a message about length names the longest one. The second limit below is 2^50 steps: halving
  // the step gives about 2^51, still under 2^53, up to which a double holds every whole number.
  for (const double step : o.steps) {
    // A step of exactly a quarter is allowed: with T = 2 s, 0.5 passes and 0.6 is refused.
    if (step > T / 4)
      return say({"--steps: %1 s is longer than a quarter of the flight (%2 s in vacuum): the "
                  "flight must hold at least four steps",
                  "--steps: %1 с — больше четверти полёта (%2 с в пустоте): в полёт должны "
                  "помещаться хотя бы четыре шага"},
                 {six_digits(step), six_digits(T)});
    // Every step count must stay exact in a double, the half step's too.
    if (flight_steps(o.what, step) > 0x1p50)
      return say({"--steps: %1 s is too short: the flight would take %2 steps",
                  "--steps: %1 с — слишком мало: полёт занял бы %2 шагов"},
                 {six_digits(step), six_digits(flight_steps(o.what, step))});
  }
  return "";
}

// Both texts are raw strings, so line breaks and column alignment appear exactly as typed here.
// They repeat by hand the option names, choices and limits enforced above, and the defaults too,
// so a change to any of these has to be made in the English and the Russian text alike.
std::string usage() {
  return say({R"(Usage: drag-tables study [OPTION]... Vo ANGLE

How the error of the tables' Verlet integrations shrinks with their step.
For each step, runs the integration of a launch at Vo m/s and ANGLE degrees
in memory, with the same arithmetic as the tables of drag-compare and
drag-verlet, and writes no table. Reports for each step the steps of the
flight, the largest height error over the flight and the range error, as
computed (17 digits) and as the tables' six digits would show them (the
same error between the printed values). Then the observed order: the slope
of log error against log step over the longest run of consecutive steps
whose error ratios agree with the step ratios (to one whole power) within
10%, and the step where that run ends.

  --model linear|quadratic   the drag law (default linear): linear drag
                             against its exact solution, quadratic drag,
                             which has none, against the same integration
                             at half the step
  --start table|second-order the position one step before the launch:
                             the tables' one launch-velocity step behind
                             the launch point (default), or
                             X0 - v0*h + a0*h^2/2, a0 the acceleration at
                             launch with its drag, true to second order
  --steps S1,S2,...          the steps in seconds, apart by commas, each at
                             most a quarter of the vacuum flight time T
                             (default: 0.1*T and its halvings, as many as
                             fit in --seconds)
  --seconds N                how long the default steps may take, in
                             seconds (default 10)
  --drag N, --mass M         the drag coefficient and the body's mass
                             (default 0.00001 and 1 kg, the programs')
  --tsv                      tab-separated values for scripts: a header
                             line, a line per step, the fits as # lines
  --plot FILE.png            also draw both errors against the step on
                             log-log axes with gnuplot, with the fitted
                             lines and the tables' six-digit resolution
                             (FILE.svg or FILE.pdf for those formats)
  --lang en|ru               the language of the texts
  -h, --help                 show this help and exit
  --version                  show the version and exit

The height error is the integration's height minus the reference's at the
same times, the one of the largest size while the reference is in the air;
the range error, the integration's range minus the reference's, each where
its points cross the launch height. Exit status 0, or 1 with one line on
standard error saying what was wrong. --plot needs gnuplot.
)",
              R"(Использование: drag-tables study [ПАРАМЕТР]... Vo УГОЛ

Как ошибка метода Верле в таблицах уменьшается вместе с шагом. Для каждого
шага программа считает в памяти полёт тела, брошенного со скоростью Vo м/с
под углом УГОЛ градусов, той же арифметикой, что и таблицы drag-compare и
drag-verlet, и не записывает таблицу. Для каждого шага — число шагов полёта,
наибольшая ошибка высоты за полёт и ошибка дальности, как посчитано (17
цифр) и как их показали бы шесть цифр таблиц. Затем наблюдаемый порядок:
наклон логарифма ошибки против логарифма шага на самой длинной серии шагов
подряд, у которых отношения ошибок совпадают с отношениями шагов (в целой
степени) с точностью 10%, и шаг, на котором серия кончается.

  --model linear|quadratic   закон сопротивления (по умолчанию linear):
                             линейное — против точного решения,
                             квадратичное, у которого его нет, — против
                             того же метода с вдвое меньшим шагом
  --start table|second-order положение на шаг раньше броска: как в
                             таблицах, на шаг назад по начальной скорости
                             (по умолчанию), или X0 - v0*h + a0*h^2/2, где
                             a0 — ускорение при броске с сопротивлением,
                             верное до второго порядка
  --steps S1,S2,...          шаги в секундах через запятую, каждый не
                             больше четверти времени полёта в пустоте T
                             (по умолчанию 0.1*T и его половины, сколько
                             уложится в --seconds)
  --seconds N                сколько секунд может идти расчёт с шагами по
                             умолчанию (по умолчанию 10)
  --drag N, --mass M         коэффициент сопротивления и масса тела (по
                             умолчанию 0.00001 и 1 кг, как в программах)
  --tsv                      значения через табуляцию для программ: строка
                             заголовка, строка на шаг, приближения в
                             строках с #
  --plot ФАЙЛ.png            ещё и график обеих ошибок против шага в
                             логарифмическом масштабе (gnuplot), с
                             прямыми приближения и разрешением шести цифр
                             таблиц (ФАЙЛ.svg или ФАЙЛ.pdf для этих
                             форматов)
  --lang en|ru               язык текстов
  -h, --help                 показать эту справку и выйти
  --version                  показать версию и выйти

Ошибка высоты — высота по методу минус высота эталона в те же моменты,
наибольшая по модулю, пока эталон в воздухе; ошибка дальности — дальность
по методу минус дальность эталона, каждая там, где точки пересекают высоту
броска. Код выхода 0 или 1 с одной строкой в стандартном потоке ошибок о
том, что не так. Для --plot нужен gnuplot.
)"});
}

}  // namespace drag::study
