// The table's file on Windows.
//
// Before anything is created, the name is looked at: a directory, a
// read-only file, or a file that another program holds open so that it
// cannot be replaced (a spreadsheet showing the earlier table) is refused
// before the first row, rather than found at the end of the run.
//
// The temporary file is created beside the table and marked for deletion
// when its last handle closes, so that no way of ending the run (Ctrl-C, a
// failure, the process killed from outside) leaves it behind. The commit
// clears the mark, closes the file and moves it over the table, with the
// endings held (ending_signals.h): an interruption finds either the
// temporary file (removed) or the finished table, never a file half moved.
//
// The table is written in text mode: every line feed goes out as the CR LF
// line end of Windows, as the C runtime's text streams write it.
#include "table/table_storage.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "table/ending_signals.h"
#include "table/file_names_windows.h"

namespace drag {
namespace {

// What the system says about an error, in Russian where it has the texts and
// in its own language otherwise, as code page 1251 (a character the code page
// lacks becomes '?'), without the line end and full stop it ends with.
std::string system_text(DWORD error) {
  wchar_t* message = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;
  DWORD length = 0;
  const DWORD languages[] = {MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), 0};
  for (const DWORD language : languages) {
    length = FormatMessageW(flags, nullptr, error, language, reinterpret_cast<wchar_t*>(&message),
                            0, nullptr);
    if (length != 0) break;
  }
  if (length == 0) return "error " + std::to_string(error);
  while (length > 0 && (message[length - 1] == L'\r' || message[length - 1] == L'\n' ||
                        message[length - 1] == L' ' || message[length - 1] == L'.'))
    --length;
  const int size = WideCharToMultiByte(text_code_page, 0, message, static_cast<int>(length),
                                       nullptr, 0, "?", nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(text_code_page, 0, message, static_cast<int>(length), text.data(), size, "?",
                      nullptr);
  LocalFree(message);
  return text;
}

// Missing from MinGW's headers.
constexpr DWORD error_disk_quota_exceeded = 1295;
constexpr DWORD error_directory_not_supported = 336;

file_failure failure_of(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return file_failure::disk_full;
    case ERROR_ACCESS_DENIED:
      return file_failure::no_permission;
    case ERROR_WRITE_PROTECT:
      return file_failure::read_only;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
      return file_failure::no_directory;
    case ERROR_FILE_TOO_LARGE:
      return file_failure::too_large;
    case error_disk_quota_exceeded:
      return file_failure::quota_exceeded;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE:
      return file_failure::input_output;
    case ERROR_FILENAME_EXCED_RANGE:
      return file_failure::name_too_long;
    case error_directory_not_supported:
      return file_failure::is_directory;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return file_failure::in_use;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return file_failure::out_of_memory;
    case ERROR_TOO_MANY_OPEN_FILES:
      return file_failure::too_many_files;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return file_failure::not_supported;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return file_failure::exists;
    case ERROR_BUSY:
      return file_failure::busy;
    default:
      return file_failure::other;
  }
}

// Sets or clears the mark that has the system delete the file when its last
// handle is closed.
bool mark_for_deletion(HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) !=
         0;
}

// A name for the temporary file that no other run is likely to have chosen:
// the process id and a counter, in base 32.
std::string temporary_suffix(unsigned attempt) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuv";
  unsigned long long value = (static_cast<unsigned long long>(GetCurrentProcessId()) << 20) ^
                             (GetTickCount64() << 8) ^ attempt;
  std::string suffix = ".";
  for (int i = 0; i < 8; ++i, value >>= 5) suffix += digits[value & 31];
  return suffix;
}

// The table's lines end in LF as the formatter writes them; they go out with
// CR LF, translated a block at a time. One table is written at a time, from
// one thread, so the block can be this file's own.
constexpr std::size_t block_size = std::size_t{1} << 18;
char translated[block_size];

}  // namespace

// Windows names the table by its path, as the caller gave it.
struct table_storage::place {
  std::string target;
};

table_storage::table_storage() = default;

table_storage::~table_storage() { discard(); }

bool table_storage::locate(const std::string& name) {
  discard();
  name_ = name;
  place_ = std::make_unique<place>();
  place_->target = name;
  error_ = {};
  const std::wstring path = to_wide(name);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || fail(static_cast<int>(error));
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return fail(static_cast<int>(error_directory_not_supported));
  // A read-only file is not replaced, as it is not opened for writing.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return fail(ERROR_ACCESS_DENIED);
  // No file that another program holds open can be replaced: one that
  // does not share deletion (Excel, most editors) refuses the move's open
  // for deletion, and one that does still refuses to be replaced while it
  // is open. An open that shares nothing finds either: refused now,
  // rather than once the table is written. The system's access check for
  // deleting it comes with it.
  const HANDLE earlier =
      CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (earlier == INVALID_HANDLE_VALUE) return fail(static_cast<int>(GetLastError()));
  CloseHandle(earlier);
  return true;
}

bool table_storage::create() {
  if (handle_ != invalid_file || !place_) return false;
  const std::string& name = place_->target;
  // Watching from before the file exists: an interruption meanwhile waits
  // for the hold, and then finds the file created, marked and registered.
  if (!watching_) watching_.emplace();
  DWORD error = ERROR_FILE_EXISTS;
  for (unsigned attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
    const std::string temporary = name + temporary_suffix(attempt);
    const std::wstring path = to_wide(temporary);
    const ending_signals::held holding;
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      if (error == ERROR_ALREADY_EXISTS) error = ERROR_FILE_EXISTS;
    } else if (!mark_for_deletion(file, true)) {
      error = GetLastError();
      CloseHandle(file);
      DeleteFileW(path.c_str());
    } else {
      handle_ = file;
      temporary_ = temporary;
      ending_signals::remove_on_ending(invalid_file, temporary_.c_str());
      return true;
    }
  }
  return fail(static_cast<int>(error));
}

bool table_storage::write(const char* data, std::size_t size) {
  if (handle_ == invalid_file) return false;
  const char* const end = data + size;
  while (data < end) {
    // Fill the block with whole lines, each line feed preceded by a CR.
    char* out = translated;
    while (data < end && block_size - static_cast<std::size_t>(out - translated) >= 2) {
      const std::size_t room = block_size - static_cast<std::size_t>(out - translated) - 1;
      const std::size_t left = static_cast<std::size_t>(end - data);
      const std::size_t span = left < room ? left : room;
      const void* feed = std::memchr(data, '\n', span);
      const std::size_t plain =
          feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(feed) - data) : span;
      std::memcpy(out, data, plain);
      out += plain;
      data += plain;
      if (feed != nullptr) {
        *out++ = '\r';
        *out++ = '\n';
        ++data;
      }
    }
    const char* p = translated;
    while (p < out) {
      DWORD written = 0;
      if (!WriteFile(handle_, p, static_cast<DWORD>(out - p), &written, nullptr))
        return fail(static_cast<int>(GetLastError()));
      p += written;
    }
  }
  return true;
}

bool table_storage::write(const std::string_view* pieces, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (!write(pieces[i].data(), pieces[i].size())) return false;
  return true;
}

bool table_storage::commit() {
  if (handle_ == invalid_file) return false;
  DWORD error = ERROR_SUCCESS;
  {
    const ending_signals::held holding;
    const HANDLE file = handle_;
    const std::wstring path = to_wide(temporary_);
    if (!mark_for_deletion(file, false)) {
      error = GetLastError();
    } else {
      handle_ = invalid_file;
      if (!CloseHandle(file)) {
        error = GetLastError();
      } else if (!MoveFileExW(path.c_str(), to_wide(place_->target).c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
      } else {
        temporary_.clear();
        ending_signals::remove_on_ending(invalid_file, nullptr);
      }
      // Not moved: the mark is gone, so the file is removed by name.
      if (error != ERROR_SUCCESS) DeleteFileW(path.c_str());
    }
  }
  if (error != ERROR_SUCCESS) return fail(static_cast<int>(error));
  discard();
  return true;
}

void table_storage::discard() {
  {
    const ending_signals::held holding;
    if (handle_ != invalid_file) {
      // The mark removes the file as the handle closes; the name is removed
      // as well for a file system that would not take the mark.
      CloseHandle(handle_);
      handle_ = invalid_file;
    }
    if (!temporary_.empty()) DeleteFileW(to_wide(temporary_).c_str());
    temporary_.clear();
    ending_signals::remove_on_ending(invalid_file, nullptr);
  }
  watching_.reset();
}

bool table_storage::fail(int system_error) {
  return fail(system_error, failure_of(static_cast<DWORD>(system_error)));
}

bool table_storage::fail(int system_error, file_failure kind) {
  const auto error = static_cast<DWORD>(system_error);
  error_ = {kind, system_text(error), static_cast<long>(error)};
  discard();
  return false;
}

// Windows sets no limit on the size of the files a process writes.
std::optional<std::uint64_t> table_storage::largest_file() const { return std::nullopt; }

std::optional<std::uint64_t> table_storage::room() const {
  const std::wstring path = to_wide(place_ ? place_->target : std::string());
  const std::size_t separator = path.find_last_of(L"\\/");
  // The directory the table goes in, with its trailing separator; the
  // working directory for a bare name.
  const std::wstring directory =
      separator == std::wstring::npos ? std::wstring(L".\\") : path.substr(0, separator + 1);
  ULARGE_INTEGER free_to_caller{};
  if (!GetDiskFreeSpaceExW(directory.c_str(), &free_to_caller, nullptr, nullptr)) return {};
  return free_to_caller.QuadPart;
}

// On this system each line feed goes out as CR LF.
const std::size_t table_storage::line_end_extra = 1;

}  // namespace drag
