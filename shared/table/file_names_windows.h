// File names on Windows: the programs hold them in code page 1251, as all
// their texts; the system's calls take UTF-16.
#pragma once

#include <windows.h>

#include <string>

namespace drag {

inline constexpr UINT text_code_page = 1251;

inline std::wstring to_wide(const std::string& text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(text_code_page, 0, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(text_code_page, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                      length);
  return wide;
}

}  // namespace drag
