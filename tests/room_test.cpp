// A table the file system cannot hold is refused before its first row,
// with the room counted as what is free: the earlier table stays on the
// disk until the new one is complete, so it gives nothing back meanwhile.
// On small tmpfs mounts, which need root.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "program_fixture.h"

namespace {

using namespace program_fixture;

// A tmpfs of `megabytes`, and of `inodes` files and directories where
// given, mounted on a fresh directory while it lives.
class small_disk {
 public:
  explicit small_disk(int megabytes, int inodes = 0) {
    std::string options = "size=" + std::to_string(megabytes) + "m";
    if (inodes > 0) options += ",nr_inodes=" + std::to_string(inodes);
    if (mount("none", directory_.path().c_str(), "tmpfs", 0, options.c_str()) != 0)
      why_not_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
  }
  ~small_disk() {
    if (why_not_.empty()) umount(directory_.path().c_str());
  }
  small_disk(const small_disk&) = delete;
  small_disk& operator=(const small_disk&) = delete;

  const std::string& why_not() const { return why_not_; }
  const fs::path& path() const { return directory_.path(); }
  fs::path operator/(const char* name) const { return directory_.path() / name; }

 private:
  scratch_directory directory_;
  std::string why_not_;
};

#define SKIP_WITHOUT(disk) \
  if (!(disk).why_not().empty()) GTEST_SKIP() << (disk).why_not()

// The start of the refusal, up to the room: "Ошибка: таблица займёт <size>,
// а на диске свободно ".
std::string refusal_of(const std::string& size) {
  return cp1251("Ошибка: таблица займёт " + size + ", а на диске свободно ");
}

void expect_refusal(const testing_support::run_result& result, const std::string& size) {
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err.rfind(refusal_of(size), 0), 0u) << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line";
}

// drag-compare's table of 22.3 MB, written once on a disk of 30 MB, then
// again: the second is refused at once, for the first is still there while
// it would be written, rather than run the disk full part-way.
TEST(Room, TheEarlierTableCountsAsUsed) {
  small_disk disk(30);
  SKIP_WITHOUT(disk);
  ASSERT_EQ(run_program(compare, disk.path(), "10 45 1e-5\n").status, 0);
  const std::string first = read_file(disk / "Zapis.txt");
  ASSERT_EQ(first.size(), 23378220u);  // 144309 rows of 162 bytes and the header
  expect_refusal(run_program(compare, disk.path(), "10 45 1e-5\n"), "22.3 МБ");
  EXPECT_EQ(read_file(disk / "Zapis.txt"), first);
}

// What a symbolic link leads to is what the table replaces, and the room is
// where that is: a link to a large file gives back nothing, and a link to
// a small disk is refused by its room, wherever the link itself is.
TEST(Room, ALinkCountsTheRoomWhereItLeads) {
  small_disk disk(30);
  SKIP_WITHOUT(disk);
  const std::string large(20 << 20, 'x');
  write_file(disk / "large.txt", large);
  ASSERT_EQ(symlink("large.txt", (disk / "Zapis.txt").c_str()), 0);
  expect_refusal(run_program(compare, disk.path(), "10 45 1e-5\n"), "22.3 МБ");
  EXPECT_EQ(read_file(disk / "large.txt"), large);
  EXPECT_TRUE(fs::is_symlink(disk / "Zapis.txt"));

  small_disk smaller(4);
  scratch_directory elsewhere;
  ASSERT_EQ(symlink((smaller / "real.txt").c_str(), (elsewhere / "Zapis.txt").c_str()), 0);
  expect_refusal(run_program(compare, elsewhere.path(), "10 45 1e-5\n"), "22.3 МБ");
  EXPECT_EQ(elsewhere.listing(), "Zapis.txt");
  EXPECT_TRUE(fs::is_empty(smaller.path()));
}

// drag-verlet's table ends when its integration lands: its size is not
// known beforehand, but a lower bound is, and a table that cannot fit even
// so is refused, the size marked as a bound. One that fits is written.
TEST(Room, DragVerletIsRefusedByALowerBoundOfItsSize) {
  small_disk disk(4);
  SKIP_WITHOUT(disk);
  write_file(disk / "Zapis.txt", "an earlier table\n");
  // 1443042 rows, 89.5 MB, of which the bound gives 1427256 rows at least
  const auto refused = run_program(verlet, disk.path(), "10 45 1e-6\n");
  expect_refusal(refused, "не меньше 84.3 МБ");
  EXPECT_EQ(read_file(disk / "Zapis.txt"), "an earlier table\n");
  // 14430 rows, 0.9 MB
  const auto written = run_program(verlet, disk.path(), "10 45 1e-4\n");
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(written.err, "");
  EXPECT_EQ(fs::file_size(disk / "Zapis.txt"), 894750u);
}

// A file system whose inode table is full has no room for the new table's
// file, whatever blocks it has free: said as that, not as a full disk,
// before the first row, the earlier table kept.
TEST(Room, AFullInodeTableIsToldApartFromAFullDisk) {
  small_disk disk(30, 8);
  SKIP_WITHOUT(disk);
  write_file(disk / "Zapis.txt", "an earlier table\n");
  // The rest of the inodes taken by empty files, the blocks left free.
  for (int i = 0; i < 100; ++i)
    if (!std::ofstream(disk.path() / ("empty" + std::to_string(i)))) break;
  struct statvfs file_system {};
  ASSERT_EQ(statvfs(disk.path().c_str(), &file_system), 0);
  ASSERT_EQ(file_system.f_favail, 0u) << "inodes left";
  ASSERT_GT(file_system.f_bavail * file_system.f_frsize, 20u << 20) << "blocks taken";
  const auto listing = [&disk] {
    std::string names;
    for (const auto& entry : fs::directory_iterator(disk.path()))
      names += entry.path().filename().string() + " ";
    return names;
  };
  const std::string before = listing();
  for (const std::string& program : {verlet, compare}) {
    SCOPED_TRACE(program);
    const auto result = run_program(program, disk.path(), "10 45 1e-4\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, cp1251("Ошибка: не удалось создать файл таблицы Zapis.txt: на диске не "
                                 "осталось места для новых файлов (кончились индексные "
                                 "дескрипторы)\n"));
    EXPECT_EQ(read_file(disk / "Zapis.txt"), "an earlier table\n");
    EXPECT_EQ(listing(), before);
  }
}

// A file system that counts no blocks (ramfs) does not know its free space:
// nothing is refused for want of room there.
TEST(Room, AFileSystemOfUnknownSizeRefusesNothing) {
  scratch_directory directory;
  if (mount("none", directory.path().c_str(), "ramfs", 0, nullptr) != 0)
    GTEST_SKIP() << "cannot mount a ramfs here: " << std::strerror(errno);
  for (const std::string& program : {verlet, compare}) {
    SCOPED_TRACE(program);
    const auto result = run_program(program, directory.path(), "10 45 0.1\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(fs::exists(directory / "Zapis.txt"));
  }
  umount(directory.path().c_str());
}

}  // namespace
