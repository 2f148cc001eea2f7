// The companion on Windows.
#include <string>
#include <thread>

#include "console/console.h"
#include "platform.h"

#include <windows.h>

namespace drag::companion::platform {
namespace {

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

bool is_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring variable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

// Everything a pipe gives until it is closed.
void drain(HANDLE from, std::string& into) {
  char bytes[65536];
  DWORD got = 0;
  while (ReadFile(from, bytes, sizeof bytes, &got, nullptr) && got > 0) into.append(bytes, got);
}

}  // namespace

language user_language() {
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN ? language::russian
                                                                   : language::english;
}

std::string find_gnuplot() {
  wchar_t found[MAX_PATH];
  if (SearchPathW(nullptr, L"gnuplot.exe", nullptr, MAX_PATH, found, nullptr) > 0)
    return narrow(found);
  // gnuplot's installer puts it here and does not always add it to PATH.
  for (const wchar_t* folder : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"}) {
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
  std::wstring command = L"\"" + wide(program) + L"\"";
  const bool started = CreateProcessW(wide(program).c_str(), command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &start, &process);
  for (HANDLE h : {in_read, out_write, err_write}) CloseHandle(h);
  if (!started) {
    for (HANDLE h : {in_write, out_read, err_read}) CloseHandle(h);
    return result;
  }
  result.started = true;
  std::thread output([&] { drain(out_read, result.output); });
  std::thread errors([&] { drain(err_read, result.errors); });
  for (std::size_t done = 0; done < script.size();) {
    DWORD put = 0;
    const auto size = static_cast<DWORD>(std::min<std::size_t>(script.size() - done, 1 << 20));
    if (!WriteFile(in_write, script.data() + done, size, &put, nullptr) || put == 0) break;
    done += put;
  }
  CloseHandle(in_write);
  output.join();
  errors.join();
  WaitForSingleObject(process.hProcess, INFINITE);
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
