/*
 * Builds texts in UTF-8 and converts them to code page 1251 only on the way to the console. say()
 * picks the wording by the language use_language() last set, so a text built earlier keeps its old
 * language.
 */
#include "words.h"

#include "console/console.h"
#include "console/cp1251.h"
#include "console/failure_text.h"
#include "console/language.h"

namespace drag::companion {
namespace {

language chosen = language::english;

std::string in_code_page(std::string_view utf8) {
  std::string cp1251;
  cp1251.reserve(utf8.size());
  append_cp1251(cp1251, utf8);
  return cp1251;
}

}  // namespace

void use_language(language l) {
  chosen = l;
  // The failure reasons follow a language setting of their own, so both are set together.
  text::set_language(l == language::russian ? text::language::russian : text::language::english);
}

language current_language() { return chosen; }

std::string say(const phrase& p, std::initializer_list<std::string_view> arguments) {
  const std::string_view text = chosen == language::russian ? p.russian : p.english;
  std::string out;
  out.reserve(text.size() + 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only % before 1 to 9 is a placeholder: "%1% of %2" with 52 and 900 gives "52% of 900". One
    // without an argument vanishes.
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const auto index = static_cast<std::size_t>(text[i + 1] - '1');
      if (index < arguments.size()) out += arguments.begin()[index];
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

void print(std::string_view utf8) { console::write(console::channel::output, in_code_page(utf8)); }

void print_error(std::string_view utf8) {
  console::write(console::channel::error, in_code_page(utf8));
}

void complain(std::string_view utf8) {
  console::error_line(in_code_page(std::string("drag-tables: ") + std::string(utf8)));
}

std::string failure_words(const file_error& error) {
  std::string utf8;
  append_utf8(utf8, text::failure_reason(error));
  return utf8;
}

std::size_t screen_width(std::string_view utf8) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are skipped: "шаг" has 6 bytes and counts
  // 3.
  for (const char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

bool language_named(std::string_view code, language& l) {
  if (code == "en") {
    l = language::english;
    return true;
  }
  if (code == "ru") {
    l = language::russian;
    return true;
  }
  // An unknown code leaves l untouched.
  return false;
}

}  // namespace drag::companion
