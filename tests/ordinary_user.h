// An ordinary user (nobody) for the tests that run the programs as one
// would, without root's right to write any file: the test must be root to
// become them.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testing_support {

struct ordinary_user {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string missing;  // why there is none to become; empty when there is

  ordinary_user() {
    const passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
    if (nobody != nullptr)
      uid = nobody->pw_uid, gid = nobody->pw_gid;
    else
      missing =
          geteuid() != 0 ? "not root: cannot run the programs as another user" : "no user nobody";
#ifdef DRAG_VERLET_PROGRAM
    // A build in a directory closed to others (a checkout in a 0700
    // directory, say) cannot be run by the user at all.
    if (found() && !may_run(DRAG_VERLET_PROGRAM))
      missing = "the user nobody may not run the programs where they are built";
#endif
  }

  // Whether the user may run `program`: every directory on its way open to
  // them, and the file executable.
  bool may_run(const char* program) const {
    const pid_t child = fork();
    if (child == 0) {
      become();
      _exit(access(program, X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }
  bool found() const { return missing.empty(); }

  // In the child before the program starts: becomes the user, or ends
  // the child with status 125.
  void become() const {
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
        setresuid(uid, uid, uid) != 0)
      _exit(125);
  }

  // Gives a file (a link itself, not what it leads to) to the user.
  bool give(const char* path) const { return lchown(path, uid, gid) == 0; }
};

}  // namespace testing_support
