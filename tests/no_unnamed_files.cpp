// Preloaded into a program (LD_PRELOAD), this makes its file system one
// without unnamed files: open() with O_TMPFILE fails with EOPNOTSUPP, as on
// a file system that has none, and every other open goes through. The
// calls of the C library's own (mkstemp, ...) do not come through here.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

namespace {

int open_unless_unnamed(int directory, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return static_cast<int>(syscall(SYS_openat, directory, path, flags, mode));
}

// The mode argument is there only when the flags create a file.
mode_t mode_argument(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
             ? static_cast<mode_t>(va_arg(arguments, unsigned))
             : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_unless_unnamed(AT_FDCWD, path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_unless_unnamed(directory, path, flags, mode);
}

// What a build with _FORTIFY_SOURCE calls.
int __open_2(const char* path, int flags) { return open_unless_unnamed(AT_FDCWD, path, flags, 0); }

// The same under their large-file names, which take the same arguments on
// 64-bit systems.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int directory, const char* path, int flags, ...) __attribute__((alias("openat")));
int __open64_2(const char* path, int flags) __attribute__((alias("__open_2")));

}  // extern "C"
