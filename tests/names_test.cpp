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
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>

#include "ordinary_user.h"
#include "program_fixture.h"

namespace {

using namespace program_fixture;
using testing_support::ordinary_user;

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
  // The ordinary user's run keeps the owners make() gave, rather than
  // everything in the directory given to the user.
  bool owners_as_made = false;
};

// What a FIFO's reader gets while `program` runs: read as it comes, without
// waiting for a writer, so that a program that never opens it ends the read
// as it ends.
std::string drained_while_running(pid_t program, const fs::path& fifo) {
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  std::string got;
  const auto ended = [program] {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == program;
  };
  for (char bytes[4096]; reader >= 0;) {
    const ssize_t size = read(reader, bytes, sizeof bytes);
    if (size > 0) {
      got.append(bytes, static_cast<std::size_t>(size));
    } else if (ended()) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (reader >= 0) close(reader);
  return got;
}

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

// An access control list as the kernel stores it in the extended attribute
// system.posix_acl_access (or _default): a version, then each entry's tag,
// permissions and user or group, in the order of their tags.
struct acl_entry {
  std::uint16_t tag;  // 0x01 owner, 0x02 a user, 0x04 group, 0x08 a group, 0x10 mask, 0x20 other
  std::uint16_t permissions;      // 4 read, 2 write, 1 execute
  std::uint32_t id = 0xFFFFFFFF;  // the user or group of a named entry
};

std::string acl_bytes(std::initializer_list<acl_entry> entries) {
  std::string bytes;
  const auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  put(2, 4);
  for (const acl_entry& entry : entries) {
    put(entry.tag, 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return bytes;
}

// user::rw-, user:nobody:rw-, group::r--, mask::rw-, other::r--: the user
// nobody may write, the owning group may not, though the mode's group bits
// (the mask) say rw.
std::string nobody_may_write() {
  return acl_bytes({{0x01, 6}, {0x02, 6, ordinary_user().uid}, {0x04, 4}, {0x10, 6}, {0x20, 4}});
}

void set_attribute(const fs::path& path, const char* name, const std::string& value) {
  ASSERT_EQ(setxattr(path.c_str(), name, value.data(), value.size(), 0), 0)
      << name << " on " << path << ": " << std::strerror(errno);
}

// The value of an extended attribute; "(none)" where there is none.
std::string attribute(const fs::path& path, const char* name) {
  char value[4096];
  const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

// The mode a file has after a write by `user` (root where not ordinary),
// as the kernel leaves it: a copy of `mode`, owned as `owner` is, written.
mode_t mode_after_a_write(const fs::path& d, mode_t mode, const file_status& owner, bool ordinary) {
  const fs::path copy = d.parent_path() / (d.filename().string() + ".written");
  write_file(copy, "x");
  EXPECT_EQ(lchown(copy.c_str(), owner.owner, owner.group), 0);
  EXPECT_EQ(chmod(copy.c_str(), mode), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (ordinary) ordinary_user().become();
    const int file = open(copy.c_str(), O_WRONLY);
    _exit(file >= 0 && write(file, "y", 1) == 1 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0) << "the write of the copy";
  const mode_t after = status_of(copy).mode & 07777;
  fs::remove(copy);
  return after;
}

// The user's earlier table of `mode`, in their directory; the set-ID bits
// after the owner is given, as a change of owner clears them.
std::function<void(const fs::path&, const ordinary_user&)> made_with_set_id(mode_t mode) {
  return [mode](const fs::path& d, const ordinary_user& user) {
    give_to(d, user);
    write_file(d / "Zapis.txt", earlier_table);
    give_to(d / "Zapis.txt", user);
    ASSERT_EQ(chmod((d / "Zapis.txt").c_str(), mode), 0);
  };
}

// The table written, of the mode a write into the earlier file (of
// `earlier` mode) would have left it, which is `expected`.
std::function<void(const fs::path&, const std::string&)> keeps_the_mode_a_write_leaves(
    mode_t earlier, bool ordinary, mode_t expected) {
  return [=](const fs::path& d, const std::string& table) {
    EXPECT_EQ(read_file(d / "Zapis.txt"), table);
    const file_status status = status_of(d / "Zapis.txt");
    EXPECT_EQ(status.mode & 07777, mode_after_a_write(d, earlier, status, ordinary));
    EXPECT_EQ(status.mode & 07777, expected);
  };
}

// A directory as /tmp is: sticky, and everyone may write it.
void make_sticky(const fs::path& directory) { fs::permissions(directory, fs::perms(01777)); }

// A user who is neither root nor the ordinary one, for a link planted by
// someone else: any number the system has no user for will do.
constexpr uid_t third_user = 65533;

void give_to_third_user(const fs::path& path) {
  ASSERT_EQ(lchown(path.c_str(), third_user, third_user), 0) << path;
}

// The protected file in a directory only root may enter, and the check
// that it is as it was and alone there.
void make_locked_file(const fs::path& d, const char* name = "important.txt") {
  fs::create_directory(d / "locked");
  fs::permissions(d / "locked", fs::perms(0700));
  if (name != nullptr) write_file(d / "locked" / name, earlier_table);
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
    // A replaced table keeps what a write into it would have kept: its
    // access control list exactly, its extended attributes, its mode less
    // the set-ID bits a write clears.
    {"a table's access control list and attributes are kept", true, false,
     [](const fs::path& d, const ordinary_user&) {
       write_file(d / "Zapis.txt", earlier_table);
       set_attribute(d / "Zapis.txt", "system.posix_acl_access", nobody_may_write());
       set_attribute(d / "Zapis.txt", "user.note", "the lesson of 3 May");
     },
     nullptr,
     [](const fs::path& d, const std::string& table) {
       EXPECT_EQ(read_file(d / "Zapis.txt"), table);
       EXPECT_EQ(attribute(d / "Zapis.txt", "system.posix_acl_access"), nobody_may_write());
       EXPECT_EQ(attribute(d / "Zapis.txt", "user.note"), "the lesson of 3 May");
       EXPECT_EQ(status_of(d / "Zapis.txt").mode, S_IFREG | 0664u) << "the mask as the group bits";
     }},
    {"root keeps another user's access control list and attributes", false, true,
     [](const fs::path& d, const ordinary_user& user) {
       write_file(d / "Zapis.txt", earlier_table);
       give_to(d / "Zapis.txt", user);
       set_attribute(d / "Zapis.txt", "system.posix_acl_access", nobody_may_write());
       set_attribute(d / "Zapis.txt", "user.note", "the lesson of 3 May");
       set_attribute(d / "Zapis.txt", "trusted.note", "root's own");
     },
     nullptr,
     [](const fs::path& d, const std::string& table) {
       EXPECT_EQ(read_file(d / "Zapis.txt"), table);
       EXPECT_EQ(attribute(d / "Zapis.txt", "system.posix_acl_access"), nobody_may_write());
       EXPECT_EQ(attribute(d / "Zapis.txt", "user.note"), "the lesson of 3 May");
       EXPECT_EQ(attribute(d / "Zapis.txt", "trusted.note"), "root's own");
       EXPECT_EQ(status_of(d / "Zapis.txt").owner, ordinary_user().uid);
     }},
    {"a list the directory's default gives new files is not added to a table that had none", false,
     true,
     [](const fs::path& d, const ordinary_user&) {
       write_file(d / "Zapis.txt", earlier_table);
       fs::permissions(d / "Zapis.txt", fs::perms(0640));
       set_attribute(
           d, "system.posix_acl_default",
           acl_bytes({{0x01, 7}, {0x02, 7, ordinary_user().uid}, {0x04, 5}, {0x10, 7}, {0x20, 5}}));
     },
     nullptr,
     [](const fs::path& d, const std::string& table) {
       EXPECT_EQ(read_file(d / "Zapis.txt"), table);
       EXPECT_EQ(attribute(d / "Zapis.txt", "system.posix_acl_access"), "(none)");
       EXPECT_EQ(status_of(d / "Zapis.txt").mode, S_IFREG | 0640u);
     }},
    {"a new table gets the list and mode the directory's default gives any new file", false, true,
     [](const fs::path& d, const ordinary_user&) {
       set_attribute(
           d, "system.posix_acl_default",
           acl_bytes({{0x01, 7}, {0x02, 7, ordinary_user().uid}, {0x04, 5}, {0x10, 7}, {0x20, 5}}));
       // What opening a new name for writing makes there, to compare with.
       close(open((d / "opened.txt").c_str(), O_WRONLY | O_CREAT, 0666));
     },
     nullptr,
     [](const fs::path& d, const std::string& table) {
       EXPECT_EQ(read_file(d / "Zapis.txt"), table);
       EXPECT_EQ(attribute(d / "Zapis.txt", "system.posix_acl_access"),
                 attribute(d / "opened.txt", "system.posix_acl_access"));
       EXPECT_NE(attribute(d / "Zapis.txt", "system.posix_acl_access"), "(none)");
       EXPECT_EQ(status_of(d / "Zapis.txt").mode, status_of(d / "opened.txt").mode);
     }},
    {"set-user-ID and set-group-ID go as a write by the user clears them", true, false,
     made_with_set_id(06775), nullptr, keeps_the_mode_a_write_leaves(06775, true, 0775), false,
     true},
    {"set-group-ID without the group's execute stays, as a write leaves it", true, false,
     made_with_set_id(02664), nullptr, keeps_the_mode_a_write_leaves(02664, true, 02664), false,
     true},
    {"root keeps both, as its writes do (CAP_FSETID)", false, true, made_with_set_id(06775),
     nullptr, keeps_the_mode_a_write_leaves(06775, false, 06775)},
    // The user may write another user's file, but a new table in its place
    // would be theirs, with the right to change its mode and access list
    // that a write never gives: refused (docs/behaviour.md says why).
    {"another user's file that the user may write", true, false,
     [](const fs::path& d, const ordinary_user& user) {
       give_to(d, user);
       write_file(d / "Zapis.txt", earlier_table);
       fs::permissions(d / "Zapis.txt", fs::perms(0666));
     },
     "файл принадлежит другому пользователю",
     [](const fs::path& d, const std::string&) {
       holds_only(d, "Zapis.txt");
       EXPECT_EQ(read_file(d / "Zapis.txt"), earlier_table);
       EXPECT_EQ(status_of(d / "Zapis.txt").owner, 0u);
     },
     false, true},
    {"the user's file of a group they are not in", true, false,
     [](const fs::path& d, const ordinary_user& user) {
       give_to(d, user);
       write_file(d / "Zapis.txt", earlier_table);
       ASSERT_EQ(lchown((d / "Zapis.txt").c_str(), user.uid, 0), 0);
       fs::permissions(d / "Zapis.txt", fs::perms(0640));
     },
     "файл принадлежит группе, в которую вы не входите",
     [](const fs::path& d, const std::string&) {
       holds_only(d, "Zapis.txt");
       EXPECT_EQ(read_file(d / "Zapis.txt"), earlier_table);
       EXPECT_EQ(status_of(d / "Zapis.txt").group, 0u);
     },
     false, true},
    {"an attribute of the user's that cannot be read, as of a file they may only write", true,
     false,
     [](const fs::path& d, const ordinary_user&) {
       write_file(d / "Zapis.txt", earlier_table);
       set_attribute(d / "Zapis.txt", "user.note", "the lesson of 3 May");
       fs::permissions(d / "Zapis.txt", fs::perms(0222));
     },
     "нет прав доступа",
     [](const fs::path& d, const std::string&) {
       holds_only(d, "Zapis.txt");
       fs::permissions(d / "Zapis.txt", fs::perms(0644));
       EXPECT_EQ(read_file(d / "Zapis.txt"), earlier_table);
       EXPECT_EQ(attribute(d / "Zapis.txt", "user.note"), "the lesson of 3 May");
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
    // In a sticky directory everyone may write, as /tmp, the protections of
    // links and files hold for everyone, root included, whatever the
    // system's settings: root's `> Zapis.txt` there would be refused with
    // them on, and a program is not to do what a shell may not.
    {"root does not follow another user's link in a sticky world-writable directory", false, true,
     [](const fs::path& d, const ordinary_user& user) {
       make_sticky(d);
       make_locked_file(d);
       link_to(d, "locked/important.txt");
       give_to(d / "Zapis.txt", user);
     },
     "нет прав доступа",
     [](const fs::path& d, const std::string&) {
       holds_only(d, "Zapis.txt locked locked/important.txt");
       EXPECT_EQ(read_file(d / "locked" / "important.txt"), earlier_table);
     }},
    {"root does not follow another user's dangling link there: nothing made where it leads", false,
     true,
     [](const fs::path& d, const ordinary_user& user) {
       make_sticky(d);
       make_locked_file(d, nullptr);
       link_to(d, "locked/new.txt");
       give_to(d / "Zapis.txt", user);
     },
     "нет прав доступа",
     [](const fs::path& d, const std::string&) { holds_only(d, "Zapis.txt locked"); }},
    {"root follows its own dangling link there: the file made where it leads", false, true,
     [](const fs::path& d, const ordinary_user&) {
       make_sticky(d);
       make_locked_file(d, nullptr);
       link_to(d, "locked/new.txt");
     },
     nullptr,
     [](const fs::path& d, const std::string& table) {
       holds_only(d, "Zapis.txt locked locked/new.txt");
       EXPECT_EQ(read_file(d / "locked" / "new.txt"), table);
     }},
    {"root follows the link of the directory's owner there", false, true,
     [](const fs::path& d, const ordinary_user& user) {
       make_sticky(d);
       give_to(d, user);
       make_locked_file(d);
       link_to(d, "locked/important.txt");
       give_to(d / "Zapis.txt", user);
     },
     nullptr,
     [](const fs::path& d, const std::string& table) {
       EXPECT_EQ(read_file(d / "locked" / "important.txt"), table);
       EXPECT_EQ(link_text(d / "Zapis.txt"), "locked/important.txt");
     }},
    {"root does not replace another user's file there", false, true,
     [](const fs::path& d, const ordinary_user& user) {
       make_sticky(d);
       write_file(d / "Zapis.txt", earlier_table);
       fs::permissions(d / "Zapis.txt", fs::perms(0666));
       give_to(d / "Zapis.txt", user);
     },
     "нет прав доступа",
     [](const fs::path& d, const std::string&) {
       holds_only(d, "Zapis.txt");
       EXPECT_EQ(read_file(d / "Zapis.txt"), earlier_table);
     }},
    {"root replaces the file of the directory's owner there, the owner kept", false, true,
     [](const fs::path& d, const ordinary_user& user) {
       make_sticky(d);
       give_to(d, user);
       write_file(d / "Zapis.txt", earlier_table);
       give_to(d / "Zapis.txt", user);
     },
     nullptr,
     [](const fs::path& d, const std::string& table) {
       EXPECT_EQ(read_file(d / "Zapis.txt"), table);
       EXPECT_EQ(status_of(d / "Zapis.txt").owner, ordinary_user().uid);
     }},
    {"a user does not follow a third user's link to their own file in a sticky directory", true,
     false,
     [](const fs::path& d, const ordinary_user& user) {
       make_sticky(d);
       write_file(d / "mine.txt", earlier_table);
       give_to(d / "mine.txt", user);
       link_to(d, "mine.txt");
       give_to_third_user(d / "Zapis.txt");
     },
     "нет прав доступа",
     [](const fs::path& d, const std::string&) {
       holds_only(d, "Zapis.txt mine.txt");
       EXPECT_EQ(read_file(d / "mine.txt"), earlier_table);
     },
     false, true},
    {"a user follows their own link there", true, false,
     [](const fs::path& d, const ordinary_user& user) {
       make_sticky(d);
       write_file(d / "mine.txt", earlier_table);
       give_to(d / "mine.txt", user);
       link_to(d, "mine.txt");
       give_to(d / "Zapis.txt", user);
     },
     nullptr,
     [](const fs::path& d, const std::string& table) {
       EXPECT_EQ(read_file(d / "mine.txt"), table);
       EXPECT_EQ(link_text(d / "Zapis.txt"), "mine.txt");
     },
     false, true},
    {"root does not write into another user's FIFO there (fs.protected_fifos)", false, true,
     [](const fs::path& d, const ordinary_user& user) {
       make_sticky(d);
       ASSERT_EQ(mkfifo((d / "Zapis.txt").c_str(), 0666), 0);
       give_to(d / "Zapis.txt", user);
     },
     "нет прав доступа",
     [](const fs::path& d, const std::string&) {
       holds_only(d, "Zapis.txt");
       EXPECT_TRUE(S_ISFIFO(status_of(d / "Zapis.txt").mode));
     },
     true},
    {"a link to a block device: refused, the disk untouched", false, true,
     [](const fs::path& d, const ordinary_user&) {
       // A number for local use, which no driver of the system's has.
       ASSERT_EQ(mknod((d / "disk").c_str(), S_IFBLK | 0600, makedev(240, 0)), 0);
       link_to(d, "disk");
     },
     "это блочное устройство",
     [](const fs::path& d, const std::string&) {
       holds_only(d, "Zapis.txt disk");
       EXPECT_TRUE(S_ISBLK(status_of(d / "disk").mode));
     }},
    {"a socket", true, false,
     [](const fs::path& d, const ordinary_user&) {
       const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (d / "Zapis.txt").c_str());
       ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
       close(listening);
     },
     "это сокет",
     [](const fs::path& d, const std::string&) {
       holds_only(d, "Zapis.txt");
       EXPECT_TRUE(S_ISSOCK(status_of(d / "Zapis.txt").mode));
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
      if (c.ordinary && !c.owners_as_made) {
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
        options.while_running = [&streamed](pid_t running, const fs::path& where) {
          streamed = drained_while_running(running, where / "Zapis.txt");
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
        EXPECT_EQ(streamed, c.reason == nullptr ? table : "");
      }
      c.check(d, table);
    }
  }
  if (skipped > 0)
    GTEST_SKIP() << skipped << " runs left out, as the user nobody or as root: " << user.missing;
}

// A magic link (what /dev/stdout, /dev/fd/N and /proc/self/fd/N are) is
// opened, as a shell's `> Zapis.txt` opens it, not read as a path: into a
// pipe, the table goes down the pipe; to a regular file, it replaces that
// file where the file has its name.
TEST(Names, AMagicLinkLeadsWhereItsDescriptorDoes) {
  const struct {
    const char* link;
    int descriptor;  // of the program's, that the link stands for
    bool pipe;       // a pipe, else the regular file real.txt open for reading
    const char* what;
  } magic_links[] = {
      {"/proc/self/fd/3", 3, true, "a descriptor's link to a pipe"},
      {"/dev/fd/3", 3, true, "the same through /dev/fd, a link into /proc"},
      {"/dev/stdout", 1, true, "standard output, a pipe: the prompts, then the table"},
      {"/proc/self/fd/3", 3, false, "a descriptor's link to a file: the file replaced"},
  };
  for (const std::string& program : {verlet, compare}) {
    const std::string table = table_of(program);
    for (const auto& c : magic_links) {
      SCOPED_TRACE(program + ": " + c.what);
      scratch_directory directory;
      const fs::path& d = directory.path();
      link_to(d, c.link);
      if (!c.pipe) write_file(d / "real.txt", earlier_table);
      int ends[2];
      ASSERT_EQ(pipe(ends), 0);
      run_options options;
      options.before_start = [&c, ends] {
        // Out of the way of the descriptor it is to be, and of the pipe's.
        const int given = fcntl(c.pipe ? ends[1] : open("real.txt", O_RDONLY), F_DUPFD, 10);
        close(ends[0]);
        close(ends[1]);
        if (given < 0 || dup2(given, c.descriptor) != c.descriptor) _exit(125);
        close(given);
      };
      std::string piped;
      options.while_running = [&piped, ends](pid_t, const fs::path&) {
        close(ends[1]);
        char bytes[4096];
        for (ssize_t got; (got = read(ends[0], bytes, sizeof bytes)) > 0;)
          piped.append(bytes, static_cast<std::size_t>(got));
      };
      const auto result = run_program(program, d, launch, options);
      close(ends[0]);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(link_text(d / "Zapis.txt"), c.link);
      if (c.pipe) {
        EXPECT_EQ(piped, (c.descriptor == 1 ? testing_support::prompts : "") + table);
        holds_only(d, "Zapis.txt");
      } else {
        EXPECT_EQ(read_file(d / "real.txt"), table);
        holds_only(d, "Zapis.txt real.txt");
      }
    }
  }
}

// Where there was no table as the run began, the new one takes the name at
// its end; a file that took the name meanwhile is replaced only where it
// is the user's own (another of their runs, the last to end winning), not
// where another user put it there unseen by the checks the name had.
TEST(Names, AFileThatTakesTheNameMeanwhileIsReplacedOnlyWhereItIsTheUsers) {
  const ordinary_user user;
  if (!user.found()) GTEST_SKIP() << user.missing;
  for (const bool users_own : {true, false}) {
    SCOPED_TRACE(users_own ? "the user's own table" : "another user's file");
    scratch_directory directory;
    const fs::path table = directory / "Zapis.txt";
    // As the new table is about to be linked to its name.
    const int status =
        testing_support::run_stopped_at(verlet, directory.path(), launch, {SYS_linkat}, [&](pid_t) {
          write_file(table, earlier_table);
          if (!users_own) give_to(table, user);
        });
    if (status == -1) GTEST_SKIP() << "the program cannot be traced to its link here";
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), users_own ? 0 : 1);
    EXPECT_EQ(read_file(table) == earlier_table, !users_own);
    EXPECT_EQ(directory.listing(), "Zapis.txt");
  }
}

// A file system mounted on Zapis.txt (a bind mount of a file) is no file
// that a rename may replace: refused before the first row, in a mount
// namespace of the program's own, the files on both sides as they were.
TEST(Names, ABindMountedTableIsRefusedBeforeTheFirstRow) {
  for (const std::string& program : {verlet, compare}) {
    SCOPED_TRACE(program);
    scratch_directory directory;
    const fs::path& d = directory.path();
    write_file(d / "Zapis.txt", earlier_table);
    write_file(d / "bound.txt", "the file mounted on it\n");
    run_options options;
    options.file_size_limit = 4096;
    options.before_start = [] {
      if (unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("bound.txt", "Zapis.txt", nullptr, MS_BIND, nullptr) != 0)
        _exit(125);
    };
    const auto result = run_program(program, d, long_launch, options);
    if (result.status == 125) GTEST_SKIP() << "no mount namespace of its own for the program here";
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, cp1251(cannot_create + "это точка монтирования\n"));
    EXPECT_EQ(read_file(d / "Zapis.txt"), earlier_table);
    EXPECT_EQ(read_file(d / "bound.txt"), "the file mounted on it\n");
    holds_only(d, "Zapis.txt bound.txt");
  }
}

// An append-only file or directory (chattr +a) may be added to, but no
// rename may take a name away there: a table that would have to replace
// one is refused before the first row, with nothing left beside it that
// no one could remove, and a new table in an append-only directory is
// written.
bool set_file_flags(const fs::path& path, int flags) {
  const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (file < 0) return false;
  const bool set = ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
  close(file);
  return set;
}

TEST(Names, WhatIsAppendOnlyIsFoundBeforeTheFirstRow) {
  const struct {
    bool earlier;            // an earlier table there
    bool file_flagged;       // the earlier table append-only
    bool directory_flagged;  // its directory append-only
    const char* reason;      // of the refusal; nullptr for a table written
    const char* what;
  } flagged[] = {
      {true, true, false, "нет прав доступа", "an append-only table"},
      {true, false, true, "нет прав доступа", "a table in an append-only directory"},
      {false, false, true, nullptr, "a new table in an append-only directory"},
  };
  for (const std::string& program : {verlet, compare}) {
    const std::string table = table_of(program);
    for (const auto& c : flagged) {
      SCOPED_TRACE(program + ": " + c.what);
      scratch_directory directory;
      const fs::path& d = directory.path();
      const fs::path file = d / "Zapis.txt";
      if (c.earlier) write_file(file, earlier_table);
      if ((c.file_flagged && !set_file_flags(file, FS_APPEND_FL)) ||
          (c.directory_flagged && !set_file_flags(d, FS_APPEND_FL)))
        GTEST_SKIP() << "cannot make a file append-only here (needs root and ext4 or the like)";
      run_options options;
      if (c.reason != nullptr) options.file_size_limit = 4096;
      const auto result = run_program(program, d, c.reason ? long_launch : launch, options);
      set_file_flags(d, 0);
      if (c.earlier) set_file_flags(file, 0);
      if (c.reason != nullptr) {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, cp1251(cannot_create + c.reason + "\n"));
        EXPECT_EQ(read_file(file), earlier_table);
      } else {
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(read_file(file), table);
      }
      EXPECT_EQ(directory.listing(), "Zapis.txt");
    }
  }
}

}  // namespace
