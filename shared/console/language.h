// The language of the messages the table's frame writes (a file that cannot
// be made or written, a table too large for its disk, the progress line,
// the last words in a console window of its own). The two programs speak
// Russian and never change it; a program that speaks the user's language,
// such as the companion drag-tables, chooses English here before it writes
// a table. Process-wide, set once before the first message.
#pragma once

namespace drag::text {

enum class language { russian, english };

void set_language(language l);
language current_language();

// The text in the language in use: both are code page 1251, the English
// one plain ASCII.
inline const char* in_language(const char* russian, const char* english) {
  return current_language() == language::english ? english : russian;
}

}  // namespace drag::text
