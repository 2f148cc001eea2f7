// What the programs say, written here in UTF-8 and converted to the code
// page 1251 bytes that the programs write.
#pragma once

#include <iconv.h>

#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace testing_support {

// The programs speak code page 1251; the tests are written in UTF-8.
inline std::string cp1251(const std::string& utf8) {
  iconv_t convert = iconv_open("CP1251", "UTF-8");
  std::string in = utf8;
  std::string out(in.size(), '\0');
  char* in_p = in.data();
  char* out_p = out.data();
  std::size_t in_left = in.size();
  std::size_t out_left = out.size();
  iconv(convert, &in_p, &in_left, &out_p, &out_left);
  iconv_close(convert);
  out.resize(out.size() - out_left);
  return out;
}

inline const std::string prompts = cp1251(
    "Задайте начальную скорость тела в м/с: Vo=\n"
    "Задайте в градусах угол, под которым брошено тело (угол должен принимать значения от 0 до "
    "90): a=\n"
    "Задайте шаг (шаг должен быть очень маленьким): шаг=");

// The Russian that the comment lines right above the line starting with
// `anchor` give in a source file: those of them with Cyrillic letters in
// them (a note in English is not the text), without their "// ", joined by
// blanks. Empty when there is no such line.
inline std::string russian_comment(const std::string& source, const std::string& anchor) {
  std::vector<std::string> lines;
  std::istringstream in(source);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(anchor, 0) != 0) continue;
    std::string russian;
    for (std::size_t above = i; above > 0 && lines[above - 1].rfind("// ", 0) == 0; --above) {
      const std::string& comment = lines[above - 1];
      // Cyrillic letters in UTF-8 start with the byte 0xD0 or 0xD1.
      if (comment.find_first_of("\xD0\xD1") == std::string::npos) continue;
      russian = comment.substr(3) + (russian.empty() ? "" : " " + russian);
    }
    return russian;
  }
  return "";
}

// The Russian of the literal `name` in shared/console/messages.h, as its
// comment gives it.
inline std::string russian_of(const char* name) {
  static const std::string messages = read_file(DRAG_MESSAGES_HEADER);
  return russian_comment(messages, std::string("inline constexpr char ") + name + "[]");
}

}  // namespace testing_support
