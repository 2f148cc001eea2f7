/*
 * Sorts a POSIX error number into one of the kinds of file failure, several numbers sharing a kind
 * where the user is told the same, and returns the kind with the system's text and the number
 * itself.
 */
#include <cerrno>
#include <cstring>

#include "table/system_failure.h"

namespace drag {
namespace {

file_failure kind_of(int error) {
  switch (error) {
    case ENOSPC:
      return file_failure::disk_full;
    case EACCES:
    case EPERM:
      return file_failure::no_permission;
    case EROFS:
      return file_failure::read_only;
    case ENOENT:
    case ENOTDIR:
      return file_failure::no_directory;
    case EFBIG:
      return file_failure::too_large;
    case EDQUOT:
      return file_failure::quota_exceeded;
    case EIO:
      return file_failure::input_output;
    case ENAMETOOLONG:
      return file_failure::name_too_long;
    case EISDIR:
    case ENOTEMPTY:
      return file_failure::is_directory;
    case ELOOP:
      return file_failure::link_loop;
    case ENXIO:
    case ENODEV:
      return file_failure::no_device;
    case EPIPE:
      return file_failure::reader_gone;
    case EBUSY:
    case ETXTBSY:
      return file_failure::busy;
    case ENOMEM:
      return file_failure::out_of_memory;
    case EMFILE:
    case ENFILE:
      return file_failure::too_many_files;
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    // Where both names stand for one number, as on Linux, a second case label of the same value
    // would not compile.
    case ENOTSUP:
#endif
    case EINVAL:
      return file_failure::not_supported;
    case EEXIST:
      return file_failure::exists;
    // Any number not listed ends here, 0 included; the text and number that failure_of_error adds
    // still tell which it was.
    default:
      return file_failure::other;
  }
}

}  // namespace

// The system's words go with every kind, not only `other`.
file_error failure_of_error(int system_error) {
  return {kind_of(system_error), std::strerror(system_error), system_error};
}

}  // namespace drag
