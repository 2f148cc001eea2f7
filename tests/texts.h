// What the programs say, written here in UTF-8 and converted to the code
// page 1251 bytes that the programs write.
#pragma once

#include <iconv.h>

#include <string>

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

}  // namespace testing_support
