// The texts themselves: each literal is the Russian its comment gives, the
// code page's conversion to UTF-8, the failure reasons and the line that
// refuses a table too large for its disk.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <set>
#include <string>

#include "console/cp1251.h"
#include "console/failure_text.h"
#include "console/messages.h"
#include "console/progress.h"
#include "texts.h"

namespace {

using testing_support::cp1251;
using testing_support::read_file;
using testing_support::russian_comment;

namespace text = drag::text;

// Every Russian text of messages.h, by the line its comment stands above.
const struct {
  const char* anchor;
  const char* literal;
} russian_texts[] = {
    {"inline constexpr char ask_speed[]", text::ask_speed},
    {"inline constexpr char ask_angle[]", text::ask_angle},
    {"inline constexpr char ask_step[]", text::ask_step},
    {"inline constexpr char unreadable_speed[]", text::unreadable_speed},
    {"inline constexpr char unreadable_angle[]", text::unreadable_angle},
    {"inline constexpr char unreadable_step[]", text::unreadable_step},
    {"inline constexpr char ended_before_speed[]", text::ended_before_speed},
    {"inline constexpr char ended_before_angle[]", text::ended_before_angle},
    {"inline constexpr char ended_before_step[]", text::ended_before_step},
    {"inline constexpr char decimal_comma_hint[]", text::decimal_comma_hint},
    {"inline constexpr char no_break_space_hint[]", text::no_break_space_hint},
    {"inline constexpr char byte_order_mark_hint[]", text::byte_order_mark_hint},
    {"inline constexpr char zero_step[]", text::zero_step},
    {"inline constexpr char never_ends[]", text::never_ends},
    {"inline constexpr char too_many_rows[]", text::too_many_rows},
    {"inline constexpr char speed_not_finite[]", text::speed_not_finite},
    {"inline constexpr char step_not_finite[]", text::step_not_finite},
    {"inline constexpr char table_written[]", text::table_written},
    {"inline constexpr char press_enter_to_close[]", text::press_enter_to_close},
    {"inline constexpr char cannot_create[]", text::cannot_create},
    {"inline constexpr char cannot_write[]", text::cannot_write},
    {"inline constexpr char disk_full[]", text::reason::disk_full},
    {"inline constexpr char no_permission[]", text::reason::no_permission},
    {"inline constexpr char read_only[]", text::reason::read_only},
    {"inline constexpr char no_directory[]", text::reason::no_directory},
    {"inline constexpr char too_large[]", text::reason::too_large},
    {"inline constexpr char quota_exceeded[]", text::reason::quota_exceeded},
    {"inline constexpr char input_output[]", text::reason::input_output},
    {"inline constexpr char name_too_long[]", text::reason::name_too_long},
    {"inline constexpr char no_memory[]", text::no_memory},
    {"inline constexpr char table_too_large[]", text::table_too_large},
    {"inline constexpr char megabytes[]", text::megabytes},
    {"inline constexpr char gigabytes[]", text::gigabytes},
    {"inline constexpr char rows_written[]", text::rows_written},
    {"inline constexpr char share_written[]", text::share_written},
    {"inline constexpr char rows_of[]", text::rows_of},
    {"inline constexpr char time_left[]", text::time_left},
    {"inline constexpr char hours[]", text::hours},
    {"inline constexpr char minutes[]", text::minutes},
    {"inline constexpr char seconds[]", text::seconds},
    {"inline constexpr char is_directory[]", text::reason::is_directory},
    {"inline constexpr char link_loop[]", text::reason::link_loop},
    {"inline constexpr char in_use[]", text::reason::in_use},
    {"inline constexpr char no_inodes[]", text::reason::no_inodes},
    {"inline constexpr char is_mount_point[]", text::reason::is_mount_point},
    {"inline constexpr char is_block_device[]", text::reason::is_block_device},
    {"inline constexpr char is_socket[]", text::reason::is_socket},
    {"inline constexpr char no_device[]", text::reason::no_device},
    {"inline constexpr char other_owner[]", text::reason::other_owner},
    {"inline constexpr char other_group[]", text::reason::other_group},
    {"inline constexpr char reader_gone[]", text::reason::reader_gone},
    {"inline constexpr char busy[]", text::reason::busy},
    {"inline constexpr char out_of_memory[]", text::reason::out_of_memory},
    {"inline constexpr char too_many_files[]", text::reason::too_many_files},
    {"inline constexpr char not_supported[]", text::reason::not_supported},
    {"inline constexpr char exists[]", text::reason::exists},
    {"inline constexpr char system_error[]", text::reason::system_error},
    {"inline constexpr char size_at_least[]", text::size_at_least},
    {"inline constexpr char size_more_than[]", text::size_more_than},
    {"inline constexpr char terabytes[]", text::terabytes},
    {"inline constexpr char petabytes[]", text::petabytes},
};

// The comment is what a reader takes the bytes for, and what a terminal in
// UTF-8 shows. Where the comment names the parts that follow the literal,
// as in "... файл таблицы <name>: <reason>", the literal is what comes
// before them; a literal that holds such names itself is the whole comment.
TEST(Messages, EveryLiteralIsTheRussianOfItsComment) {
  const std::string messages = read_file(DRAG_MESSAGES_HEADER);
  for (const auto& t : russian_texts) {
    SCOPED_TRACE(t.anchor);
    std::string russian = russian_comment(messages, t.anchor);
    ASSERT_NE(russian, "") << "no Russian comment above it";
    const std::string literal = t.literal;
    if (literal.find('<') == std::string::npos) russian = russian.substr(0, russian.find('<'));
    EXPECT_EQ(literal, cp1251(russian));
  }
  // A literal added without a row above would go unchecked.
  std::set<std::string> checked;
  for (const auto& t : russian_texts) checked.insert(t.anchor);
  const std::string declaration = "\ninline constexpr char ";
  for (std::size_t at = messages.find(declaration); at != std::string::npos;
       at = messages.find(declaration, at + 1)) {
    const std::string anchor = messages.substr(at + 1, messages.find("[]", at) + 1 - at);
    EXPECT_EQ(checked.count(anchor), 1u) << anchor << " is not in the table of texts";
  }
}

// Each byte against the C library's own conversion of the code page.
TEST(CodePage, EveryByteConvertsToUtf8AsIconvConvertsIt) {
  iconv_t convert = iconv_open("UTF-8", "CP1251");
  ASSERT_NE(convert, reinterpret_cast<iconv_t>(-1));
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    char in_byte = static_cast<char>(byte);
    char out_bytes[8];
    char* in_p = &in_byte;
    char* out_p = out_bytes;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out_bytes;
    const bool converted = iconv(convert, &in_p, &in_left, &out_p, &out_left) != std::size_t(-1);
    // 0x98 has no character in the code page; iconv refuses it.
    const std::string expected =
        converted ? std::string(out_bytes, sizeof out_bytes - out_left) : "\xEF\xBF\xBD";
    EXPECT_EQ(converted, byte != 0x98);
    std::string utf8;
    drag::append_utf8(utf8, std::string(1, in_byte));
    EXPECT_EQ(utf8, expected);
  }
  iconv_close(convert);
}

TEST(FailureText, EachKindHasItsRussianReasonAndOtherKeepsTheSystemsWords) {
  using drag::file_failure;
  const struct {
    file_failure kind;
    const char* russian;
  } reasons[] = {
      {file_failure::disk_full, "на диске нет места"},
      {file_failure::no_permission, "нет прав доступа"},
      {file_failure::read_only, "файловая система доступна только для чтения"},
      {file_failure::no_directory, "нет такого каталога"},
      {file_failure::too_large, "файл слишком велик"},
      {file_failure::quota_exceeded, "превышена дисковая квота"},
      {file_failure::input_output, "ошибка ввода-вывода"},
      {file_failure::name_too_long, "слишком длинное имя файла"},
      {file_failure::is_directory, "это каталог"},
      {file_failure::link_loop, "слишком много символических ссылок"},
      {file_failure::in_use, "файл открыт в другой программе"},
      {file_failure::no_inodes,
       "на диске не осталось места для новых файлов (кончились индексные дескрипторы)"},
      {file_failure::is_mount_point, "это точка монтирования"},
      {file_failure::is_block_device, "это блочное устройство"},
      {file_failure::is_socket, "это сокет"},
      {file_failure::no_device, "устройство недоступно"},
      {file_failure::other_owner, "файл принадлежит другому пользователю"},
      {file_failure::other_group, "файл принадлежит группе, в которую вы не входите"},
      {file_failure::reader_gone, "программа, читавшая таблицу, закрыла канал"},
      {file_failure::busy, "файл занят"},
      {file_failure::out_of_memory, "не хватает памяти"},
      {file_failure::too_many_files, "открыто слишком много файлов"},
      {file_failure::not_supported, "операция не поддерживается"},
      {file_failure::exists, "файл уже существует"},
  };
  std::set<file_failure> covered;
  for (const auto& r : reasons) {
    SCOPED_TRACE(r.russian);
    // The system's words are for `other` alone.
    EXPECT_EQ(text::failure_reason({r.kind, "Something else", 5}), cp1251(r.russian));
    covered.insert(r.kind);
  }
  // A reason with no words of the programs' own: the system's, in a
  // Russian frame with its number.
  EXPECT_EQ(text::failure_reason({file_failure::other, "Stale file handle", 116}),
            cp1251("ошибка системы 116 (Stale file handle)"));
  // Every kind but none and other has a row above.
  for (int kind = static_cast<int>(file_failure::none) + 1;
       kind < static_cast<int>(file_failure::other); ++kind)
    EXPECT_EQ(covered.count(static_cast<file_failure>(kind)), 1u) << "kind " << kind;
}

// Each size in the largest binary unit it reaches (megabytes below a
// megabyte), an exact size rounded up and a bound and the room down, each
// to a tenth, or finer where a tenth would not tell them apart.
TEST(FailureText, TheRefusalGivesBothSizesReadablyAndTrue) {
  using drag::text::size_claim;
  constexpr double MiB = 1 << 20;
  constexpr double GiB = 1 << 30;
  constexpr double TiB = GiB * 1024;
  const auto line = [](const char* size, const char* room) {
    return cp1251(std::string("Ошибка: таблица займёт ") + size + ", а на диске свободно " + room +
                  ". Задайте шаг побольше");
  };
  const struct {
    double needed;
    std::uint64_t room;
    size_claim claim;
    std::string expected;
    const char* what;
  } cases[] = {
      {5.2 * MiB + 1, 4 * (1u << 20) + 1, size_claim::exact, line("5.3 МБ", "4.0 МБ"),
       "the size rounded up, the room down"},
      {5 * MiB + 1, 5 * (1u << 20) - 1, size_claim::exact, line("5.1 МБ", "4.9 МБ"),
       "a byte apart, rounded apart"},
      {5.04 * MiB, static_cast<std::uint64_t>(5.01 * MiB) + 100, size_claim::at_least,
       line("не меньше 5.04 МБ", "5.01 МБ"),
       "a lower bound rounded down, true as it stands, with the decimals that tell it apart"},
      {GiB - 1, 0, size_claim::exact, line("1024.0 МБ", "0.0 МБ"), "below a gigabyte, megabytes"},
      {23.45 * GiB, std::uint64_t{2} << 30, size_claim::exact, line("23.5 ГБ", "2.0 ГБ"),
       "from a gigabyte on, gigabytes"},
      {2.5 * TiB, std::uint64_t{100} << 30, size_claim::exact, line("2.5 ТБ", "100.0 ГБ"),
       "terabytes beside gigabytes, each in its own unit"},
      // 2^63 rows and the header, of 162 bytes each: 81·2^64 bytes once
      // rounded to a double, no overflow.
      {(0x1p63 + 1) * 162, std::uint64_t{53} << 30, size_claim::more_than,
       line("больше 1327104.0 ПБ", "53.0 ГБ"), "a row count past the step counter's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text::table_too_large_line(c.needed, c.room, c.claim), c.expected);
  }
}

TEST(ProgressText, SaysRowsBytesAndWhatIsLeftWhereTheCountIsKnown) {
  constexpr double MiB = 1 << 20;
  const struct {
    std::uint64_t rows;
    double expected_rows;
    double bytes;
    double seconds_left;
    const char* russian;
  } cases[] = {
      {123456, 1443076, 19.05 * MiB, 3.2,
       "Записано строк: 123456 из 1443076 (8%), 19.0 МБ, осталось 4 с"},
      {1443075, 1443076, 223 * MiB, 0.01,
       "Записано строк: 1443075 из 1443076 (99%), 223.0 МБ, осталось 1 с"},
      {7, 1e9, 0.5 * MiB, 200, "Записано строк: 7 из 1000000000 (0%), 0.5 МБ, осталось 3 мин 20 с"},
      {7, 1e9, 3000 * MiB, 3725,
       "Записано строк: 7 из 1000000000 (0%), 2.9 ГБ, осталось 1 ч 02 мин"},
      {12882768, 0, 761.85 * MiB, -1, "Записано строк: 12882768, 761.8 МБ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.russian);
    EXPECT_EQ(drag::text::progress(c.rows, c.expected_rows, static_cast<std::uint64_t>(c.bytes),
                                   c.seconds_left),
              cp1251(c.russian));
  }
}

// On a narrow terminal the line gives up the bytes first, then the counts,
// then the time left, then the word before the share, so that it fits in
// the room the terminal has: the longest form that fits, each character a
// byte of the code page.
TEST(ProgressText, ShortensToTheRoomTheTerminalHas) {
  constexpr double MiB = 1 << 20;
  const struct {
    std::uint64_t rows;
    double expected_rows;
    double seconds_left;
    std::size_t room;
    const char* russian;
  } cases[] = {
      // Each form at its own length, and one character short of it.
      {6832127, 14430743, 1.5, 63,
       "Записано строк: 6832127 из 14430743 (47%), 1.0 ГБ, осталось 2 с"},
      {6832127, 14430743, 1.5, 62, "Записано строк: 6832127 из 14430743 (47%), осталось 2 с"},
      {6832127, 14430743, 1.5, 55, "Записано строк: 6832127 из 14430743 (47%), осталось 2 с"},
      {6832127, 14430743, 1.5, 54, "Записано 47%, осталось 2 с"},
      {6832127, 14430743, 3725, 33, "Записано 47%, осталось 1 ч 02 мин"},
      {6832127, 14430743, 3725, 32, "47%, осталось 1 ч 02 мин"},
      {6832127, 14430743, 3725, 24, "47%, осталось 1 ч 02 мин"},
      {6832127, 14430743, 3725, 23, "Записано 47%"},
      {6832127, 14430743, 3725, 11, "47%"},
      {6832127, 14430743, 3725, 3, "47%"},
      {6832127, 14430743, 3725, 2, "47"},
      {6832127, 14430743, 3725, 0, ""},
      // Before the time left can be told, the same without it.
      {0, 14430743, -1, 34, "Записано строк: 0 из 14430743 (0%)"},
      {0, 14430743, -1, 33, "Записано 0%"},
      // drag-verlet, whose row count is not known: the count, then its
      // digits alone.
      {12882768, 0, -1, 32, "Записано строк: 12882768, 1.0 ГБ"},
      {12882768, 0, -1, 31, "Записано строк: 12882768"},
      {12882768, 0, -1, 23, "12882768"},
      {12882768, 0, -1, 5, "12882"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.room) + " characters: " + c.russian);
    const std::string line =
        drag::text::progress(c.rows, c.expected_rows, 1024 * MiB, c.seconds_left, c.room);
    EXPECT_EQ(line, cp1251(c.russian));
    EXPECT_LE(line.size(), c.room);
  }
}

// Another run's line, whose parts the progress line does not know: its
// last parts go first, then its end.
TEST(ProgressText, AnotherRunsLineLosesItsLastPartsFirst) {
  const std::string line = "drag-study: 52% of 123456789 integration steps, 12 s left";
  const struct {
    std::size_t room;
    std::string fitted;
  } cases[] = {
      {line.size(), line},
      {line.size() - 1, "drag-study: 52% of 123456789 integration steps"},
      {46, "drag-study: 52% of 123456789 integration steps"},
      {45, "drag-study: 52% of 123456789 integration step"},
      {0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    EXPECT_EQ(drag::text::fitted(line, c.room), c.fitted);
  }
}

}  // namespace
