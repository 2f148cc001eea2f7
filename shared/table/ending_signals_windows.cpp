// The endings on Windows: Ctrl-C, Ctrl-Break and the console being closed
// arrive on a thread the system starts for the console control handler.
// The handler and every hold take one lock, so an ending finds either the
// registered file (removed) or what a hold finished, never a file half
// moved. The handler computes nothing (its thread would start at the x87's
// 53-bit precision): it says the last words, removes the file and ends the
// program as an interrupted console program ends. A write still running on
// another thread sees the process end with it.
#include <windows.h>

#include <atomic>
#include <string>

#include "table/ending_signals.h"
#include "table/file_names_windows.h"

namespace drag::ending_signals {
namespace {

SRWLOCK ending_lock = SRWLOCK_INIT;
std::wstring pending_path;  // guarded by the lock; empty for none
std::atomic<last_words> said_last{nullptr};
int watches = 0;
thread_local int holds = 0;

BOOL WINAPI end_on_console_event(DWORD) {
  AcquireSRWLockExclusive(&ending_lock);
  if (const auto words = said_last.load()) words();
  // The file is open, shared for deletion: it goes as the process ends.
  if (!pending_path.empty()) DeleteFileW(pending_path.c_str());
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

}  // namespace

void set_last_words(last_words words) { said_last.store(words); }

watch::watch() {
  if (watches++ == 0) SetConsoleCtrlHandler(end_on_console_event, TRUE);
}

watch::~watch() {
  if (--watches == 0) SetConsoleCtrlHandler(end_on_console_event, FALSE);
}

held::held() {
  if (holds++ == 0) AcquireSRWLockExclusive(&ending_lock);
}

held::~held() {
  if (--holds == 0) ReleaseSRWLockExclusive(&ending_lock);
}

// The directory is always the working directory here: Windows names the
// table by its path.
bool remove_on_ending(native_file, const char* name) {
  pending_path = name == nullptr ? std::wstring() : to_wide(name);
  return true;
}

// An ending that came while held ends the program once the hold ends.
void forget_held_endings() {}

}  // namespace drag::ending_signals
