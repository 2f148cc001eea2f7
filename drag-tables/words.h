// What the companion says, in the user's language: English or Russian.
// Every text is written here in UTF-8 in both languages; the console part
// writes it in the encoding of the user's terminal (UTF-8 there, code page
// 1251 to a pipe or a file), as the programs write their own Russian.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "table/file_failure.h"

namespace drag::companion {

enum class language { english, russian };

// One text in both languages, UTF-8. "%1" to "%9" stand for what say()
// fills in.
struct phrase {
  const char* english;
  const char* russian;
};

// Chooses the language of every text from now on, the table frame's
// messages included. English until chosen.
void use_language(language l);
language current_language();

// The phrase in the language in use, with %1, %2, ... replaced by the
// arguments in order.
std::string say(const phrase& p, std::initializer_list<std::string_view> arguments = {});

// Writes UTF-8 text to standard output, in the console's encoding.
void print(std::string_view utf8);
// The same to standard error: the usage where a command is missing.
void print_error(std::string_view utf8);
// One line on standard error: "drag-tables: " and the text.
void complain(std::string_view utf8);

// Characters on the screen of a UTF-8 text: each sequence counts once.
std::size_t screen_width(std::string_view utf8);

// Why a file operation failed, in the language in use, UTF-8 (the
// programs hold their reasons in code page 1251).
std::string failure_words(const file_error& error);

// The language a two-letter code names ("en", "ru"), for --lang.
bool language_named(std::string_view code, language& l);

}  // namespace drag::companion
