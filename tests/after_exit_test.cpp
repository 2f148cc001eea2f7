// Once a program has ended, nothing of it is left running and the file
// system it wrote to is free: a script may unmount a USB stick right after
// the run. The test is the programs' subreaper, so that any process they
// left behind (a child holding the earlier table, say) would become its
// own to see.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "program_fixture.h"

namespace {

using namespace program_fixture;

// Processes of this one's that are left, running or ended, once the
// program it ran has been waited for: none, or the first one's pid.
pid_t process_left() {
  const pid_t left = waitpid(-1, nullptr, WNOHANG);
  return left > 0 ? left : (left == 0 ? -1 : 0);
}

// Each program over an earlier table large and small, and into an empty
// directory: no process of its outlives it.
TEST(AfterTheRun, NoProcessOfTheProgramOutlivesIt) {
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
    GTEST_SKIP() << "this test cannot take in what the program leaves running "
                    "(PR_SET_CHILD_SUBREAPER refused, as QEMU's user mode refuses it)";
  const struct {
    std::size_t earlier_bytes;  // 0: no earlier table
    const char* what;
  } cases[] = {
      {0, "into an empty directory"},
      {1 << 20, "over a small earlier table"},
      {40 << 20, "over an earlier table larger than the new one"},
  };
  for (const std::string& program : {verlet, compare}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(program + ", " + c.what);
      scratch_directory directory;
      if (c.earlier_bytes > 0)
        write_file(directory / "Zapis.txt", std::string(c.earlier_bytes, '7'));
      const auto result = run_program(program, directory.path(), "10 45 1e-5\n");
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(process_left(), 0) << "a process of the program's was left";
      EXPECT_EQ(directory.listing(), "Zapis.txt");
    }
  }
}

// A tmpfs of the test's own, with an earlier table of 20 MB on it, is
// unmounted right after each run, 100 times: a process of the program's
// that still held a file or a directory there would make the unmount fail
// with EBUSY.
TEST(AfterTheRun, TheFileSystemIsFreeTheMomentTheProgramHasEnded) {
  scratch_directory mount_point;
  const std::string earlier(20 << 20, '7');
  int busy = 0;
  for (int run = 0; run < 100; ++run) {
    if (mount("none", mount_point.path().c_str(), "tmpfs", 0, "size=64m") != 0) {
      ASSERT_EQ(run, 0) << "mounted before, not now: " << std::strerror(errno);
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    const fs::path directory = mount_point / "run";
    fs::create_directory(directory);
    write_file(directory / "Zapis.txt", earlier);
    const auto result = run_program(run % 2 ? compare : verlet, directory, "10 45 0.1\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(read_file(directory / "Zapis.txt"), earlier);
    if (umount(mount_point.path().c_str()) != 0) {
      ++busy;
      // Let go of it, so that the next run has a file system of its own.
      ASSERT_EQ(umount2(mount_point.path().c_str(), MNT_DETACH), 0) << std::strerror(errno);
    }
  }
  EXPECT_EQ(busy, 0) << "of 100 unmounts right after the run failed";
}

}  // namespace
