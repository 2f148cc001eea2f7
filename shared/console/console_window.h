// Whether the program has its console window to itself, as a program that
// was started by a double-click has (Windows only): no other process, such
// as a command prompt, shares the window, so that it closes as the program
// ends. A function in a source file of its own, console_window_windows.cpp,
// so that a test can link another in its place.
#pragma once

namespace drag::console {

bool alone_in_console_window();

}  // namespace drag::console
