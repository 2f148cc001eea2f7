// Holds a file open as a spreadsheet or an editor showing it does, sharing
// reading alone, so that no other program may replace or delete it: for
// the end-to-end test of a table that another program holds.
//   hold_open FILE
// Says "held" on standard output once the file is open, and lets it go
// when standard input ends.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const HANDLE file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  std::puts("held");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  CloseHandle(file);
  return 0;
}
