// The test's own stand-in for console_window_windows.cpp: the count of the
// console's processes alone, without the exception made for Wine. Under
// Wine a program started from a Linux terminal then behaves as one started
// by a double-click on Windows, and one started from a command prompt
// (cmd /c), which shares its console, as one started there.
#include <windows.h>

#include "console/console_window.h"

namespace drag::console {

bool alone_in_console_window() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace drag::console
