// Holds a file open as another program showing it does, so that no other
// program may replace it: sharing reading alone, as Excel or an editor
// does, or sharing reading, writing and deletion, as a program that lets
// others delete the file under it does. For the end-to-end test of a table
// that another program holds.
//   hold_open FILE [read|all]
// Says "held" on standard output once the file is open, and lets it go
// when standard input ends. Shares reading alone unless told "all".
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  const bool shares_all = argc == 3 && std::strcmp(argv[2], "all") == 0;
  const DWORD sharing =
      shares_all ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
  const HANDLE file = CreateFileA(argv[1], GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  std::puts("held");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  CloseHandle(file);
  return 0;
}
