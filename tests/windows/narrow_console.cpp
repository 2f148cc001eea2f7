// Makes the console it shares with another program narrower while that
// program runs, as a user narrowing the console window does, and writes
// down what the console's buffer holds, before and after: for the test of
// the progress line on a console resized under it. Under Wine the buffer
// is what the program drew; the terminal that Wine draws the console on
// keeps what lies beyond the new width, as no console on Windows does.
//   narrow_console WAIT_MS COLUMNS WATCH_MS ROWS_FILE
// After WAIT_MS, writes the rows of the buffer down to the cursor's
// (UTF-8) under "before", makes the buffer COLUMNS wide, and WATCH_MS
// later writes them again under "after"; ROWS_FILE is there once all is
// written.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void write_rows(HANDLE console, std::FILE* rows, const char* heading) {
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (!GetConsoleScreenBufferInfo(console, &screen)) return;
  std::fprintf(rows, "%s\n", heading);
  for (SHORT row = 0; row <= screen.dwCursorPosition.Y; ++row) {
    std::wstring cells(static_cast<std::size_t>(screen.dwSize.X), L' ');
    DWORD got = 0;
    ReadConsoleOutputCharacterW(console, cells.data(), static_cast<DWORD>(cells.size()),
                                COORD{0, row}, &got);
    cells.resize(got);
    cells.erase(cells.find_last_not_of(L' ') + 1);
    std::string utf8(cells.size() * 3, '\0');
    utf8.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, cells.data(), static_cast<int>(cells.size()), utf8.data(),
                            static_cast<int>(utf8.size()), nullptr, nullptr)));
    std::fprintf(rows, "%s\n", utf8.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  Sleep(static_cast<DWORD>(std::atoi(argv[1])));
  const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  const std::string written = argv[4];
  std::FILE* rows = std::fopen((written + ".part").c_str(), "wb");  // LF, for the test
  if (console == INVALID_HANDLE_VALUE || rows == nullptr) return 1;
  write_rows(console, rows, "before");
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (!GetConsoleScreenBufferInfo(console, &screen)) return 1;
  const auto columns = static_cast<SHORT>(std::atoi(argv[2]));
  // The window first: a buffer may not be narrower than its window.
  SMALL_RECT window = screen.srWindow;
  window.Right = static_cast<SHORT>(window.Left + columns - 1);
  if (!SetConsoleWindowInfo(console, TRUE, &window) ||
      !SetConsoleScreenBufferSize(console, COORD{columns, screen.dwSize.Y}))
    return 1;
  Sleep(static_cast<DWORD>(std::atoi(argv[3])));
  write_rows(console, rows, "after");
  std::fclose(rows);
  return MoveFileExA((written + ".part").c_str(), written.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0
                                                                                              : 1;
}
