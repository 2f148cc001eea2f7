// The companion on Windows.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <thread>

#include "console/console.h"
#include "copy_stream.h"
#include "platform.h"

#include <windows.h>

namespace drag::companion::platform {
namespace {

// The first call has no buffer and only measures; the second fills a string of exactly that size.
// Lengths are passed explicitly, so no terminating null is counted. Empty text returns early
// because the conversion call treats a length of zero as an error.
std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
  return text;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

// A path that does not exist or cannot be queried gives false, just as a folder does.
bool is_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring variable(const wchar_t* name) {
  // The measuring call counts the terminating null and the filling call does not, so the resize
  // drops it: for "C:\" size is 4 and the final length 3. An unset variable gives an empty string.
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

// Everything a pipe gives until it is closed.
void drain(HANDLE from, std::string& into) {
  // ReadFile fails once every write end of the pipe is closed, and that ends the loop. run_gnuplot
  // must therefore close its own copies of those ends, or this would wait forever.
  char bytes[65536];
  DWORD got = 0;
  while (ReadFile(from, bytes, sizeof bytes, &got, nullptr) && got > 0) into.append(bytes, got);
}

// What the temporary copy of a table met, in the terms the messages have
// words for; the system's number for the rest.
file_error copy_error_of(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return {file_failure::disk_full, ""};
    case ERROR_ACCESS_DENIED:
      return {file_failure::no_permission, ""};
    case ERROR_PATH_NOT_FOUND:
      return {file_failure::no_directory, ""};
    default:
      return {file_failure::other, "Windows error " + std::to_string(error)};
  }
}

// Copies what `from` gives until its end into a temporary file that
// Windows deletes as its last handle closes, however the program ends, and
// gives that file, read from its start. No other program may open it.
table_source copied(std::FILE* from) {
  table_source t;
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  // A length above MAX_PATH is the size that would have been needed, and the buffer then holds no
  // usable path.
  if (length == 0 || length > MAX_PATH) {
    t.copy_failed = true;
    t.copy_error = copy_error_of(GetLastError());
    return t;
  }
  t.temporary_folder = narrow(folder);
  HANDLE copy = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  // CREATE_NEW refuses a name already taken, and the next attempt adds one to the tick count. Any
  // other error ends the loop at once, as another name would not cure a full disk or a forbidden
  // folder.
  for (unsigned attempt = 0; attempt < 100 && copy == INVALID_HANDLE_VALUE; ++attempt) {
    const std::wstring name = std::wstring(folder) + L"drag-tables-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount() + attempt) + L".tmp";
    // The file lives as long as this handle: closing it on a failure path below also deletes the
    // file. Share mode 0 is what keeps other programs out.
    copy = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    error = GetLastError();
    if (copy == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS) break;
  }
  if (copy == INVALID_HANDLE_VALUE) {
    t.copy_failed = true;
    t.copy_error = copy_error_of(error);
    return t;
  }
  // The result is 0 on success and positive on failure. A short write that leaves no error code is
  // reported as a full disk, since returning 0 would pass for success.
  const long copied_error = copy_to_end(from, [copy](const char* bytes, std::size_t size) -> long {
    DWORD put = 0;
    if (WriteFile(copy, bytes, static_cast<DWORD>(size), &put, nullptr) && put == size) return 0;
    const DWORD why = GetLastError();
    return why != 0 ? static_cast<long>(why) : ERROR_DISK_FULL;
  });
  LARGE_INTEGER start{};
  // Writing left the file pointer at the end, so it goes back to the start for the reader. A
  // positive error came from writing the copy; anything else is reported as an unreadable table.
  if (copied_error != 0 || !SetFilePointerEx(copy, start, nullptr, FILE_BEGIN)) {
    CloseHandle(copy);
    if (copied_error > 0) {
      t.copy_failed = true;
      t.copy_error = copy_error_of(static_cast<DWORD>(copied_error));
    } else {
      t.problem = figures::table_problem::unreadable;
    }
    return t;
  }
  // Ownership moves outward step by step: the descriptor takes over the handle, then the stream
  // takes over the descriptor. Each failure path closes only the current owner; closing the handle
  // as well would close it twice.
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(copy);
    t.problem = figures::table_problem::unreadable;
    return t;
  }
  t.file.reset(_fdopen(descriptor, "rb"));
  if (!t.file) {
    _close(descriptor);
    t.problem = figures::table_problem::unreadable;
  }
  return t;
}

}  // namespace

table_source open_table(const std::string& name) {
  table_source t;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, &std::fclose};
  if (name == "-") {
    // The table's bytes as they are: no CR LF made LF, no Ctrl-Z taken for
    // the end.
    _setmode(_fileno(stdin), _O_BINARY);
    // The stream gets a duplicate, so closing the table leaves the program's own standard input
    // open.
    const int input = _dup(_fileno(stdin));
    if (input >= 0) file.reset(_fdopen(input, "rb"));
    if (!file && input >= 0) _close(input);
  } else {
    file.reset(std::fopen(name.c_str(), "rb"));
  }
  if (!file) {
    t.problem =
        errno == ENOENT ? figures::table_problem::missing : figures::table_problem::unreadable;
    return t;
  }
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file.get())));
  // Only a disk file can be read again from its start, which read_table relies on. Anything else
  // is copied first, and the original stream closes on return.
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    t.file = std::move(file);
    return t;
  }
  return copied(file.get());
}

language user_language() {
  // PRIMARYLANGID drops the regional part, so any variant of Russian counts.
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN ? language::russian
                                                                   : language::english;
}

std::string find_gnuplot() {
  wchar_t found[MAX_PATH];
  if (SearchPathW(nullptr, L"gnuplot.exe", nullptr, MAX_PATH, found, nullptr) > 0)
    return narrow(found);
  // gnuplot's installer puts it here and does not always add it to PATH.
  for (const wchar_t* folder : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"}) {
    // A 32-bit program sees the x86 folder under ProgramFiles, and ProgramW6432 then names the
    // 64-bit one. Variables that are not set are skipped.
    const std::wstring root = variable(folder);
    if (root.empty()) continue;
    const std::wstring candidate = root + L"\\gnuplot\\bin\\gnuplot.exe";
    if (is_file(candidate)) return narrow(candidate);
  }
  return "";
}

phrase how_to_get_gnuplot() {
  return {
      "gnuplot is not installed: get it from www.gnuplot.info (its installer puts it in "
      "C:\\Program Files\\gnuplot)",
      "gnuplot не установлен: его можно скачать с www.gnuplot.info (установщик кладёт его в "
      "C:\\Program Files\\gnuplot)"};
}

gnuplot_result run_gnuplot(const std::string& program, const std::string& script) {
  gnuplot_result result;
  // The child can use only inheritable handles, so the pipes are made that way and this side's
  // ends are then excluded. If gnuplot inherited in_write, it would hold its own input open and
  // never see the end of the script.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in_read, in_write, out_read, out_write, err_read, err_write;
  if (!CreatePipe(&in_read, &in_write, &inherited, 0)) return result;
  if (!CreatePipe(&out_read, &out_write, &inherited, 0)) {
    CloseHandle(in_read);
    CloseHandle(in_write);
    return result;
  }
  if (!CreatePipe(&err_read, &err_write, &inherited, 0)) {
    for (HANDLE h : {in_read, in_write, out_read, out_write}) CloseHandle(h);
    return result;
  }
  // This side's ends stay here.
  for (HANDLE h : {in_write, out_read, err_read}) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in_read;
  start.hStdOutput = out_write;
  start.hStdError = err_write;
  PROCESS_INFORMATION process{};
  // CreateProcessW may modify the command line, so it gets a writable string. The quotes keep a
  // path with spaces, as under Program Files, in one piece.
  std::wstring command = L"\"" + wide(program) + L"\"";
  const bool started = CreateProcessW(wide(program).c_str(), command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &start, &process);
  // The child has its own copies by now. Keeping out_write or err_write open here would stop drain
  // from ever reaching the end.
  for (HANDLE h : {in_read, out_write, err_write}) CloseHandle(h);
  if (!started) {
    for (HANDLE h : {in_write, out_read, err_read}) CloseHandle(h);
    return result;
  }
  result.started = true;
  // Both outputs are read while the script is still being written. Otherwise gnuplot could block
  // on a full output pipe while this side blocks on a full input pipe.
  std::thread output([&] { drain(out_read, result.output); });
  std::thread errors([&] { drain(err_read, result.errors); });
  // A failed write means gnuplot stopped reading, usually because it ended early. The loop just
  // stops, and the exit status and error text tell the outcome.
  for (std::size_t done = 0; done < script.size();) {
    DWORD put = 0;
    const auto size = static_cast<DWORD>(std::min<std::size_t>(script.size() - done, 1 << 20));
    if (!WriteFile(in_write, script.data() + done, size, &put, nullptr) || put == 0) break;
    done += put;
  }
  // This is the end of the script for gnuplot, so it has to come before the joins, which wait for
  // gnuplot to close its outputs.
  CloseHandle(in_write);
  output.join();
  errors.join();
  WaitForSingleObject(process.hProcess, INFINITE);
  // Starting from 1 makes a status that cannot be read count as a failure.
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(out_read);
  CloseHandle(err_read);
  result.succeeded = status == 0;
  return result;
}

void end_of_run() { console::end_of_run(nullptr); }

}  // namespace drag::companion::platform
