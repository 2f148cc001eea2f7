// What Zapis.txt is keeps what it was, as opening it for writing would
// keep it: a symbolic link stays a link and the table replaces what it
// leads to, a pipe or a device gets the table as it streams, the new table
// takes the mode and owner of the file it replaces; and a name that cannot
// take the table is refused before the first row, the earlier file as it
// was. Hard links part: the name gets the new table, the other names keep
// the old one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "ordinary_user.h"
#include "run_program.h"
#include "texts.h"

namespace {

using testing_support::cp1251;
using testing_support::ordinary_user;
using testing_support::read_file;
using testing_support::run_options;
using testing_support::run_program;
using testing_support::scratch_directory;
using testing_support::write_file;
namespace fs = std::filesystem;

const std::string verlet = DRAG_VERLET_PROGRAM;
const std::string compare = DRAG_COMPARE_PROGRAM;
const std::string earlier_table = "an earlier table\n";

// The table each program writes for the launch every case types; a
// refusal is of a longer one.
const char* const launch = "10 45 0.1\n";
const char* const long_launch = "10 45 1e-5\n";
std::string table_of(const std::string& program) {
  scratch_directory directory;
  run_program(program, directory.path(), launch);
  return read_file(directory / "Zapis.txt");
}

struct file_status {
  mode_t mode = 0;  // type and permissions
  uid_t owner = 0;
  gid_t group = 0;
};

file_status status_of(const fs::path& path, bool follow = false) {
  struct stat status {};
  if ((follow ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0) return {};
  return {status.st_mode, status.st_uid, status.st_gid};
}

mode_t umask_now() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

void give_to(const fs::path& path, const ordinary_user& user) {
  ASSERT_TRUE(user.give(path.c_str())) << path;
}

// What a case expects of a refusal: the reason after the name.
const std::string cannot_create = "Ошибка: не удалось создать файл таблицы Zapis.txt: ";

struct name_case {
  const char* what;
  bool ordinary;   // run as the ordinary user, in a directory of theirs
  bool root_only;  // what it shows holds for root alone (root may write any file)
  // Makes the directory's contents, as root, before they are given to the
  // user where the case is the ordinary user's.
  std::function<void(const fs::path&, const ordinary_user&)> make;
  const char* reason;  // of a refusal, in UTF-8; nullptr when the table is written
  // Checks the directory afterwards, given the table the program writes.
  std::function<void(const fs::path&, const std::string&)> check;
  bool streamed = false;  // Zapis.txt is a pipe that a reader empties meanwhile
};

// The directory holds these names and no others.
void holds_only(const fs::path& directory, const std::string& names) {
  std::vector<std::string> sorted;
  for (const auto& entry : fs::recursive_directory_iterator(directory))
    sorted.push_back(entry.path().lexically_relative(directory).string());
  std::sort(sorted.begin(), sorted.end());
  std::string listing;
  for (const auto& name : sorted) listing += (listing.empty() ? "" : " ") + name;
  EXPECT_EQ(listing, names);
}

void link_to(const fs::path& directory, const char* target, const char* name = "Zapis.txt") {
  ASSERT_EQ(symlink(target, (directory / name).c_str()), 0);
}

std::string link_text(const fs::path& link) {
  return fs::is_symlink(link) ? fs::read_symlink(link).string() : "(not a link)";
}

const name_case cases[] = {
    {"a directory named Zapis.txt", false, false,
     [](const fs::path& d, const ordinary_user&) {
       fs::create_directory(d / "Zapis.txt");
       write_file(d / "Zapis.txt" / "inside.txt", earlier_table);
     },
     "это каталог",
     [](const fs::path& d, const std::string&) {
       holds_only(d, "Zapis.txt Zapis.txt/inside.txt");
       EXPECT_EQ(read_file(d / "Zapis.txt" / "inside.txt"), earlier_table);
     }},
    {"a file the user may not write (0444)", true, false,
     [](const fs::path& d, const ordinary_user&) {
       write_file(d / "Zapis.txt", earlier_table);
       fs::permissions(d / "Zapis.txt", fs::perms(0444));
     },
     "нет прав доступа",
     [](const fs::path& d, const std::string&) {
       holds_only(d, "Zapis.txt");
       EXPECT_EQ(read_file(d / "Zapis.txt"), earlier_table);
       EXPECT_EQ(status_of(d / "Zapis.txt").mode & 07777, 0444u);
     }},
    {"a read-only file, which root may write: replaced, still read-only", false, true,
     [](const fs::path& d, const ordinary_user&) {
       write_file(d / "Zapis.txt", earlier_table);
       fs::permissions(d / "Zapis.txt", fs::perms(0444));
     },
     nullptr,
     [](const fs::path& d, const std::string& table) {
       EXPECT_EQ(read_file(d / "Zapis.txt"), table);
       EXPECT_EQ(status_of(d / "Zapis.txt").mode, S_IFREG | 0444u);
     }},
    {"a private table (0600) stays private", true, false,
     [](const fs::path& d, const ordinary_user&) {
       write_file(d / "Zapis.txt", earlier_table);
       fs::permissions(d / "Zapis.txt", fs::perms(0600));
     },
     nullptr,
     [](const fs::path& d, const std::string& table) {
       EXPECT_EQ(read_file(d / "Zapis.txt"), table);
       EXPECT_EQ(status_of(d / "Zapis.txt").mode, S_IFREG | 0600u);
     }},
    {"a table the group may write (0660) stays so", true, false,
     [](const fs::path& d, const ordinary_user&) {
       write_file(d / "Zapis.txt", earlier_table);
       fs::permissions(d / "Zapis.txt", fs::perms(0660));
     },
     nullptr,
     [](const fs::path& d, const std::string& table) {
       EXPECT_EQ(read_file(d / "Zapis.txt"), table);
       EXPECT_EQ(status_of(d / "Zapis.txt").mode, S_IFREG | 0660u);
     }},
    {"another user's table replaced by root keeps its owner, group and mode", false, true,
     [](const fs::path& d, const ordinary_user& user) {
       write_file(d / "Zapis.txt", earlier_table);
       fs::permissions(d / "Zapis.txt", fs::perms(0640));
       give_to(d / "Zapis.txt", user);
     },
     nullptr,
     [](const fs::path& d, const std::string& table) {
       EXPECT_EQ(read_file(d / "Zapis.txt"), table);
       const file_status status = status_of(d / "Zapis.txt");
       const ordinary_user user;
       EXPECT_EQ(status.mode, S_IFREG | 0640u);
       EXPECT_EQ(status.owner, user.uid);
       EXPECT_EQ(status.group, user.gid);
     }},
    {"a new table gets the mode of any new file", true, false,
     [](const fs::path&, const ordinary_user&) {}, nullptr,
     [](const fs::path& d, const std::string& table) {
       EXPECT_EQ(read_file(d / "Zapis.txt"), table);
       EXPECT_EQ(status_of(d / "Zapis.txt").mode, S_IFREG | (0666u & ~umask_now()));
     }},
    {"a link to a file in a subdirectory: the file replaced, the link kept", true, false,
     [](const fs::path& d, const ordinary_user&) {
       fs::create_directory(d / "sub");
       write_file(d / "sub" / "real.txt", earlier_table);
       link_to(d, "sub/real.txt");
     },
     nullptr,
     [](const fs::path& d, const std::string& table) {
       holds_only(d, "Zapis.txt sub sub/real.txt");
       EXPECT_EQ(link_text(d / "Zapis.txt"), "sub/real.txt");
       EXPECT_EQ(read_file(d / "sub" / "real.txt"), table);
     }},
    {"a chain of links, one of them relative to its own directory", true, false,
     [](const fs::path& d, const ordinary_user&) {
       fs::create_directory(d / "sub");
       write_file(d / "sub" / "real.txt", earlier_table);
       link_to(d, "real.txt", "sub/next");
       link_to(d, (d / "sub" / "next").c_str(), "first");
       link_to(d, "first");
     },
     nullptr,
     [](const fs::path& d, const std::string& table) {
       holds_only(d, "Zapis.txt first sub sub/next sub/real.txt");
       EXPECT_EQ(link_text(d / "Zapis.txt"), "first");
       EXPECT_EQ(link_text(d / "sub" / "next"), "real.txt");
       EXPECT_EQ(read_file(d / "sub" / "real.txt"), table);
     }},
    {"a dangling link: its target created, as opening it would", true, false,
     [](const fs::path& d, const ordinary_user&) {
       fs::create_directory(d / "sub");
       link_to(d, "sub/new.txt");
     },
     nullptr,
     [](const fs::path& d, const std::string& table) {
       holds_only(d, "Zapis.txt sub sub/new.txt");
       EXPECT_EQ(link_text(d / "Zapis.txt"), "sub/new.txt");
       EXPECT_EQ(read_file(d / "sub" / "new.txt"), table);
     }},
    {"a dangling link into a directory that does not exist", true, false,
     [](const fs::path& d, const ordinary_user&) { link_to(d, "missing/new.txt"); },
     "нет такого каталога",
     [](const fs::path& d, const std::string&) {
       holds_only(d, "Zapis.txt");
       EXPECT_EQ(link_text(d / "Zapis.txt"), "missing/new.txt");
     }},
    {"links that lead round in a circle", true, false,
     [](const fs::path& d, const ordinary_user&) {
       link_to(d, "other");
       link_to(d, "Zapis.txt", "other");
     },
     "слишком много символических ссылок",
     [](const fs::path& d, const std::string&) { holds_only(d, "Zapis.txt other"); }},
    {"a link to /dev/null: the table goes there, the device stays", true, false,
     [](const fs::path& d, const ordinary_user&) { link_to(d, "/dev/null"); }, nullptr,
     [](const fs::path& d, const std::string&) {
       holds_only(d, "Zapis.txt");
       EXPECT_EQ(link_text(d / "Zapis.txt"), "/dev/null");
       EXPECT_TRUE(S_ISCHR(status_of("/dev/null").mode));
     }},
    {"a FIFO: the table streams into it, the FIFO stays", true, false,
     [](const fs::path& d, const ordinary_user&) {
       ASSERT_EQ(mkfifo((d / "Zapis.txt").c_str(), 0666), 0);
     },
     nullptr,
     [](const fs::path& d, const std::string&) {
       holds_only(d, "Zapis.txt");
       EXPECT_TRUE(S_ISFIFO(status_of(d / "Zapis.txt").mode));
     },
     true},
    {"a hard link: the name gets the new table, the other name keeps the old", true, false,
     [](const fs::path& d, const ordinary_user&) {
       write_file(d / "Zapis.txt", earlier_table);
       fs::create_hard_link(d / "Zapis.txt", d / "other.txt");
     },
     nullptr,
     [](const fs::path& d, const std::string& table) {
       holds_only(d, "Zapis.txt other.txt");
       EXPECT_EQ(read_file(d / "Zapis.txt"), table);
       EXPECT_EQ(read_file(d / "other.txt"), earlier_table);
     }},
    {"a link into a directory the user may not write", true, false,
     [](const fs::path& d, const ordinary_user&) {
       fs::create_directory(d / "locked");
       write_file(d / "locked" / "real.txt", earlier_table);
       fs::permissions(d / "locked" / "real.txt", fs::perms(0666));
       link_to(d, "locked/real.txt");
     },
     "нет прав доступа",
     [](const fs::path& d, const std::string&) {
       holds_only(d, "Zapis.txt locked locked/real.txt");
       EXPECT_EQ(read_file(d / "locked" / "real.txt"), earlier_table);
     }},
    {"another user's table in a sticky directory (as /tmp is): writable, yet no rename may "
     "replace it",
     true, false,
     [](const fs::path& d, const ordinary_user&) {
       fs::create_directory(d / "locked");
       fs::permissions(d / "locked", fs::perms(01777));
       write_file(d / "locked" / "real.txt", earlier_table);
       fs::permissions(d / "locked" / "real.txt", fs::perms(0666));
       link_to(d, "locked/real.txt");
     },
     "нет прав доступа",
     [](const fs::path& d, const std::string&) {
       holds_only(d, "Zapis.txt locked locked/real.txt");
       EXPECT_EQ(read_file(d / "locked" / "real.txt"), earlier_table);
     }},
};

// Runs each case with both programs. A refusal is checked with a table of
// 8.9 or 23 MB under a file size limit of 4 kB, which the prompts and the
// message keep to: a program that wrote the first block of its table
// before refusing would say the file was too large instead.
TEST(Names, EachNameKeepsWhatItWasOrIsRefusedBeforeTheFirstRow) {
  const ordinary_user user;
  int skipped = 0;
  for (const std::string& program : {verlet, compare}) {
    const std::string table = table_of(program);
    for (const name_case& c : cases) {
      if ((c.ordinary || c.root_only) && !user.found()) {
        ++skipped;
        continue;
      }
      SCOPED_TRACE(program + ": " + c.what);
      scratch_directory directory;
      const fs::path& d = directory.path();
      c.make(d, user);
      if (c.ordinary) {
        // The user's directory, but for one that stays root's (locked).
        give_to(d, user);
        for (const auto& entry : fs::recursive_directory_iterator(d))
          if (entry.path().filename() != "locked" &&
              entry.path().parent_path().filename() != "locked")
            give_to(entry.path(), user);
      }
      run_options options;
      if (c.reason != nullptr) options.file_size_limit = 4096;
      options.before_start = [&c, &user] {
        if (c.ordinary) user.become();
      };
      std::string streamed;
      if (c.streamed)
        options.while_running = [&streamed](pid_t, const fs::path& where) {
          streamed = read_file(where / "Zapis.txt");
        };
      const auto result =
          run_program(program, d, c.reason == nullptr ? launch : long_launch, options);
      if (c.reason == nullptr) {
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
      } else {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, cp1251(cannot_create + c.reason + "\n"));
      }
      if (c.streamed) {
        EXPECT_EQ(streamed, table);
      }
      c.check(d, table);
    }
  }
  if (skipped > 0)
    GTEST_SKIP() << skipped << " runs left out, as the user nobody or as root: " << user.missing;
}

// An append-only file (chattr +a) may be written at its end, but no rename
// may replace it: refused before the first row, the file as it was.
bool set_file_flags(const fs::path& path, int flags) {
  const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (file < 0) return false;
  const bool set = ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
  close(file);
  return set;
}

TEST(Names, AnAppendOnlyTableIsRefusedBeforeTheFirstRow) {
  for (const std::string& program : {verlet, compare}) {
    SCOPED_TRACE(program);
    scratch_directory directory;
    const fs::path table = directory / "Zapis.txt";
    write_file(table, earlier_table);
    if (!set_file_flags(table, FS_APPEND_FL))
      GTEST_SKIP() << "cannot make a file append-only here (needs root and ext4 or the like)";
    run_options options;
    options.file_size_limit = 4096;
    const auto result = run_program(program, directory.path(), long_launch, options);
    set_file_flags(table, 0);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, cp1251(cannot_create + "нет прав доступа\n"));
    EXPECT_EQ(read_file(table), earlier_table);
    EXPECT_EQ(directory.listing(), "Zapis.txt");
  }
}

}  // namespace
