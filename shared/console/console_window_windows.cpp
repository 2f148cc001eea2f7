#include "console/console_window.h"

#include <windows.h>

namespace drag::console {

// A command prompt counts as a second process of its console. Wine makes a
// console of the Linux terminal that it starts a program from, the
// program's alone by that count; but the terminal stays open after the
// program, as a command prompt's window does.
bool alone_in_console_window() {
  const HMODULE system = GetModuleHandleW(L"ntdll.dll");
  if (system != nullptr && GetProcAddress(system, "wine_get_version") != nullptr) return false;
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace drag::console
