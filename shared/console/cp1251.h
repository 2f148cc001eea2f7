// Windows code page 1251, the encoding of every text the programs hold, and
// its conversion to Unicode for terminals that show something else.
#pragma once

#include <string>
#include <string_view>

namespace drag {

// The Unicode code points of the bytes 0x80 to 0xFF; the lower half is
// ASCII. 0x98 is unassigned in the code page and is shown as U+FFFD, the
// replacement character, rather than as the C1 control U+0098 that some
// converters give it and some terminals act on.
inline constexpr char16_t cp1251_upper[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// The code point of one byte of code page 1251 text.
inline char16_t cp1251_code_point(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value < 0x80 ? char16_t{value} : cp1251_upper[value - 0x80];
}

// Appends the UTF-8 form of a code page 1251 text. Every code point of the
// code page lies below U+10000, so each byte becomes one to three bytes.
inline void append_utf8(std::string& utf8, std::string_view cp1251) {
  for (const char byte : cp1251) {
    const char16_t c = cp1251_code_point(byte);
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

// Appends the code page 1251 form of a UTF-8 text: each character the code
// page has becomes its byte, any other (or a malformed sequence) a '?'.
// Returns whether every character had its byte.
inline bool append_cp1251(std::string& cp1251, std::string_view utf8) {
  bool whole = true;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    char32_t c = 0;
    std::size_t length = lead < 0x80         ? 1
                         : (lead >> 5) == 6  ? 2
                         : (lead >> 4) == 14 ? 3
                         : (lead >> 3) == 30 ? 4
                                             : 0;
    if (length == 0 || i + length > utf8.size()) {
      cp1251 += '?';
      whole = false;
      ++i;
      continue;
    }
    c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
      c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    if (c < 0x80) {
      cp1251 += static_cast<char>(c);
      continue;
    }
    char byte = 0;
    for (int b = 0; b < 128 && byte == 0; ++b)
      if (cp1251_upper[b] == c && c != 0xFFFD) byte = static_cast<char>(0x80 + b);
    if (byte == 0) whole = false;
    cp1251 += byte != 0 ? byte : '?';
  }
  return whole;
}

}  // namespace drag
