// The companion on POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "copy_stream.h"
#include "platform.h"

namespace drag::companion::platform {
namespace {

// The first non-empty of the variables, or nothing.
const char* first_set(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

bool is_russian(std::string_view locale) {
  return locale.substr(0, 2) == "ru" && (locale.size() == 2 || locale[2] == '_' ||
                                         locale[2] == '.' || locale[2] == '@' || locale[2] == ':');
}

bool executable(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// What the temporary copy of a table met, in the terms the messages have
// words for; the system's own words for the rest.
file_error copy_error_of(int error) {
  switch (error) {
    case ENOSPC:
      return {file_failure::disk_full, ""};
    case EDQUOT:
      return {file_failure::quota_exceeded, ""};
    case EFBIG:
      return {file_failure::too_large, ""};
    case EACCES:
    case EPERM:
      return {file_failure::no_permission, ""};
    case ENOENT:
    case ENOTDIR:
      return {file_failure::no_directory, ""};
    default:
      return {file_failure::other, std::strerror(error)};
  }
}

// A file in `folder` that no name reaches, open for reading and writing,
// or -1 with errno set: unnamed where the system makes such files (Linux),
// else made with a name it loses at once, no signal let in between.
int unnamed_temporary(const std::string& folder) {
#ifdef O_TMPFILE
  const int unnamed = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (unnamed >= 0 || (errno != EISDIR && errno != EINVAL && errno != EOPNOTSUPP)) return unnamed;
#endif
  std::string path = folder + "/drag-tables-XXXXXX";
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  const int named = mkostemp(name.data(), O_CLOEXEC);
  const int error = errno;
  if (named >= 0) unlink(name.data());
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return named;
}

// Copies what `from` gives until its end into an unnamed temporary file,
// and gives that file, read from its start. A file size limit fails the
// write (EFBIG) rather than ending the program.
table_source copied(std::FILE* from) {
  table_source t;
  const char* folder = first_set({"TMPDIR"});
  t.temporary_folder = folder != nullptr ? folder : "/tmp";
  const int copy = unnamed_temporary(t.temporary_folder);
  if (copy < 0) {
    t.copy_failed = true;
    t.copy_error = copy_error_of(errno);
    return t;
  }
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &before);
  const long error = copy_to_end(from, [copy](const char* bytes, std::size_t size) -> long {
    for (std::size_t put = 0; put < size;) {
      const ssize_t written = write(copy, bytes + put, size - put);
      if (written > 0)
        put += static_cast<std::size_t>(written);
      else if (written < 0 && errno != EINTR)
        return errno;
    }
    return 0;
  });
  sigaction(SIGXFSZ, &before, nullptr);
  if (error != 0 || lseek(copy, 0, SEEK_SET) != 0) {
    close(copy);
    if (error > 0) {
      t.copy_failed = true;
      t.copy_error = copy_error_of(static_cast<int>(error));
    } else {
      t.problem = figures::table_problem::unreadable;
    }
    return t;
  }
  t.file.reset(fdopen(copy, "rb"));
  if (!t.file) {
    close(copy);
    t.problem = figures::table_problem::unreadable;
  }
  return t;
}

}  // namespace

table_source open_table(const std::string& name) {
  table_source t;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, &std::fclose};
  if (name == "-") {
    const int input = dup(0);
    if (input >= 0) file.reset(fdopen(input, "rb"));
    if (!file && input >= 0) close(input);
  } else {
    file.reset(std::fopen(name.c_str(), "rb"));
  }
  struct stat status {};
  if (!file || fstat(fileno(file.get()), &status) != 0) {
    t.problem =
        errno == ENOENT ? figures::table_problem::missing : figures::table_problem::unreadable;
    return t;
  }
  if (S_ISREG(status.st_mode)) {
    t.file = std::move(file);
    return t;
  }
  if (S_ISDIR(status.st_mode)) {
    t.problem = figures::table_problem::unreadable;
    return t;
  }
  return copied(file.get());
}

language user_language() {
  // gettext's order: the locale of messages, then LANGUAGE's list of
  // languages, which counts only where that locale is not "C".
  const char* locale = first_set({"LC_ALL", "LC_MESSAGES", "LANG"});
  const std::string_view messages = locale == nullptr ? "C" : locale;
  if (messages != "C" && messages != "POSIX") {
    if (const char* languages = first_set({"LANGUAGE"}))
      return is_russian(languages) ? language::russian : language::english;
  }
  return is_russian(messages) ? language::russian : language::english;
}

std::string find_gnuplot() {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    const std::size_t colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/gnuplot";
    if (executable(candidate)) return candidate;
    if (colon == std::string_view::npos) return "";
    folders.remove_prefix(colon + 1);
  }
}

phrase how_to_get_gnuplot() {
  return {"gnuplot is not installed: on Debian or Ubuntu, apt-get install gnuplot-nox (as root)",
          "gnuplot не установлен: в Debian или Ubuntu — apt-get install gnuplot-nox (от root)"};
}

gnuplot_result run_gnuplot(const std::string& program, const std::string& script) {
  gnuplot_result result;
  int in[2], out[2], err[2];
  if (pipe(in) != 0) return result;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return result;
  }
  if (pipe(err) != 0) {
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    return result;
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    // gnuplot's own signals as a program started from a shell has them.
    signal(SIGPIPE, SIG_DFL);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (child < 0) {
    for (int fd : {in[1], out[0], err[0]}) close(fd);
    return result;
  }
  result.started = true;
  // A gnuplot that ends before it has read the script closes the pipe:
  // the write then fails rather than ending this program.
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
  std::size_t written = 0;
  int to_gnuplot = in[1];
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    pollfd watched[3];
    nfds_t count = 0;
    if (to_gnuplot >= 0) watched[count++] = {to_gnuplot, POLLOUT, 0};
    if (out_open) watched[count++] = {out[0], POLLIN, 0};
    if (err_open) watched[count++] = {err[0], POLLIN, 0};
    if (poll(watched, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (watched[i].revents == 0) continue;
      const int fd = watched[i].fd;
      if (fd == to_gnuplot) {
        const ssize_t put = write(fd, script.data() + written, script.size() - written);
        if (put > 0) written += static_cast<std::size_t>(put);
        if (put < 0 && errno != EAGAIN && errno != EINTR) written = script.size();
        if (written == script.size()) {
          close(to_gnuplot);
          to_gnuplot = -1;
        }
        continue;
      }
      char bytes[65536];
      const ssize_t got = read(fd, bytes, sizeof bytes);
      if (got > 0) {
        (fd == out[0] ? result.output : result.errors).append(bytes, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        (fd == out[0] ? out_open : err_open) = false;
      }
    }
  }
  if (to_gnuplot >= 0) close(to_gnuplot);
  close(out[0]);
  close(err[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  sigaction(SIGPIPE, &before, nullptr);
  result.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

// A terminal here is a window of its own only when the user opened one; the
// shell it runs stays after the program.
void end_of_run() {}

}  // namespace drag::companion::platform
