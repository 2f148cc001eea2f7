#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "table/own_process.h"

namespace drag {

std::string descriptor_path(int descriptor) {
  return "/proc/self/fd/" + std::to_string(descriptor);
}

// Asked of the kernel itself (capget), which is what it checks; where it
// cannot say, root is taken to have them all.
bool has_capability(int capability) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, sets) != 0) return geteuid() == 0;
  return (sets[capability / 32].effective & (1u << (capability % 32))) != 0;
}

}  // namespace drag
