// The English of the messages in messages.h that the table's frame writes,
// for a program that speaks English (language.h), and of the dialogue's,
// for the page (web/), whose English switch shows them beside its fields;
// the programs themselves only ever write the Russian ones. Plain ASCII,
// the same bytes in code page 1251 and in UTF-8. Each has the name of its
// Russian counterpart.
#pragma once

namespace drag::text::english {

// The dialogue's prompts and refusals.
inline constexpr char ask_speed[] = "Give the launch speed of the body in m/s: Vo=";
// The compiler joins the adjacent pieces into one text, so the blank between two pieces has to
// stand inside one of them.
inline constexpr char ask_angle[] =
    "Give the angle at which the body is thrown, in degrees (the angle should lie between 0 and "
    "90): a=";
inline constexpr char ask_step[] = "Give the step (the step should be very small): step=";
// The full stop is asked for because number_in reads under the classic locale, whatever the user's
// own: 10.5 is taken and 10,5 is refused.
inline constexpr char unreadable_speed[] =
    "Error: the launch speed could not be read. A number written with a full stop is expected, "
    "for example 10.5";
inline constexpr char unreadable_angle[] =
    "Error: the angle could not be read. A number written with a full stop is expected, for "
    "example 45";
inline constexpr char unreadable_step[] =
    "Error: the step could not be read. A number written with a full stop is expected, for "
    "example 0.01";
// read_typed_number tells this case from an unreadable number: it reports kind::ended when only
// white space is left before the end of the input.
inline constexpr char ended_before_speed[] = "Error: the input ended before the launch speed";
inline constexpr char ended_before_angle[] = "Error: the input ended before the angle";
inline constexpr char ended_before_step[] = "Error: the input ended before the step";
// For a typed 10,5 the refusal carries "10,5" as typed and "10.5" as with_point, the two values
// these placeholders are named after.
inline constexpr char decimal_comma_hint[] =
    "<typed> is not accepted: type <point>, with a full stop in place of the comma";
// The reader gives one hint for both encodings of this character, the single byte A0 and the pair
// C2 A0.
inline constexpr char no_break_space_hint[] =
    "a no-break space is not accepted: numbers are separated by an ordinary space, and the "
    "digits of one number are written together";
// read_typed_number skips a mark only when its caller says that the input starts there; a whole
// mark met later gives this hint, and a part of one gives none.
inline constexpr char byte_order_mark_hint[] =
    "a byte order mark (BOM) is accepted only at the start of the input";

// A tiny step such as 1e-400 does not count as zero: number_in refuses it as unreadable. Only a
// number whose digits before the exponent are all zeros is read as 0.
inline constexpr char zero_step[] =
    "Error: the step is zero, and the table would never end. Give a step greater than zero";
inline constexpr char table_written[] =
    "The table was written to the file <name> in the folder <folder>";
inline constexpr char press_enter_to_close[] = "Press Enter to close the window";
// <name>: the file's name; <reason>: why.
inline constexpr char cannot_create[] = "Error: cannot create the table's file <name>: <reason>";
// Has the same two placeholders as cannot_create, since file_failure_line fills in either text in
// the same way.
inline constexpr char cannot_write[] = "Error: cannot write the table to the file <name>: <reason>";
inline constexpr char no_memory[] = "Error: there is not enough memory to write the table";
// Near a height of 100, neighbouring doubles are about 1.4e-14 apart, so adding a change smaller
// than half of that gives the same height again.
inline constexpr char never_ends[] =
    "Error: the step is so small that gravity is lost when the height is rounded: the body will "
    "not come down, and the table would never end. Give a larger step";
// The figure is 2^63 - 1, the largest signed 64-bit integer. It is spelled out in the text, so it
// does not follow a change of the counter's type.
inline constexpr char too_many_rows[] =
    "Error: the step is so small that the table would never end: it would have more than "
    "9223372036854775807 rows. Give a larger step";
inline constexpr char speed_not_finite[] =
    "Error: the speed is so large that the table would hold infinities (inf) or undefined values "
    "(nan). Give a smaller speed";
inline constexpr char step_not_finite[] =
    "Error: the step is so large that the table would hold infinities (inf) or undefined values "
    "(nan). Give a smaller step";
// <size> may arrive with its claim in front, so the sentence has to read well both as "would take
// 23.5 GB" and as "would take at least 83.4 GB".
inline constexpr char table_too_large[] =
    "Error: the table would take <size>, and the disk has <room> free. Give a larger step";
// No blank at the end: table_too_large_line adds the one before the figure.
inline constexpr char size_at_least[] = "at least";
inline constexpr char size_more_than[] = "more than";
// These stand for powers of two, as the units table in failure_text.cpp pairs them: MB with 2^20
// bytes, up to PB with 2^50.
inline constexpr char megabytes[] = "MB";
inline constexpr char gigabytes[] = "GB";
inline constexpr char terabytes[] = "TB";
inline constexpr char petabytes[] = "PB";
inline constexpr char rows_written[] = "Rows written:";
// Begins the shorter progress line for a narrow terminal, as in "Written 8%, 4 s left", where the
// row counts do not fit.
inline constexpr char share_written[] = "Written";
inline constexpr char rows_of[] = "of";
// Follows the time: "4 s left".
inline constexpr char time_left[] = "left";
// duration_text leaves out the seconds from one hour on and pads the minutes to two digits: 3900
// seconds give "1 h 05 min".
inline constexpr char hours[] = "h";
inline constexpr char minutes[] = "min";
inline constexpr char seconds[] = "s";

namespace reason {
// The reasons follow a colon inside another sentence, hence the small first letter and no full
// stop. failure_reason pairs each with its Russian namesake, so a new one needs a case there to be
// used.
inline constexpr char disk_full[] = "no space left on the disk";
inline constexpr char no_permission[] = "permission denied";
inline constexpr char read_only[] = "the file system is read-only";
inline constexpr char no_directory[] = "no such directory";
inline constexpr char too_large[] = "the file is too large";
inline constexpr char quota_exceeded[] = "disk quota exceeded";
inline constexpr char input_output[] = "input/output error";
inline constexpr char name_too_long[] = "the file name is too long";
inline constexpr char is_directory[] = "it is a directory";
inline constexpr char link_loop[] = "too many symbolic links";
inline constexpr char in_use[] = "the file is open in another program";
// Kept apart from disk_full because a disk can have free bytes and still be unable to hold one
// more file.
inline constexpr char no_inodes[] = "no room on the disk for new files (its inodes are used up)";
inline constexpr char is_mount_point[] = "it is a mount point";
inline constexpr char is_block_device[] = "it is a block device";
inline constexpr char is_socket[] = "it is a socket";
inline constexpr char no_device[] = "the device is not available";
inline constexpr char other_owner[] = "the file belongs to another user";
inline constexpr char other_group[] = "the file belongs to a group you are not in";
inline constexpr char reader_gone[] = "the program reading the table has closed the pipe";
inline constexpr char busy[] = "the file is busy";
inline constexpr char out_of_memory[] = "out of memory";
inline constexpr char too_many_files[] = "too many open files";
inline constexpr char not_supported[] = "the operation is not supported";
inline constexpr char exists[] = "the file already exists";
// A reason the programs have no words of their own for: the system's
// number for it (<code>) and its own words (<words>).
inline constexpr char system_error[] = "system error <code> (<words>)";
}  // namespace reason

}  // namespace drag::text::english
