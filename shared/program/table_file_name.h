// The name of the table's file, in the working directory.
#pragma once

namespace drag {

// The table's file. The dialogue once handed the table writer the name
// "координаты.txt" in code page 1251, which the writer ignored for this one:
// this is where the table has always been found, and the other cannot be
// read on systems whose file names are UTF-8.
inline constexpr char table_file_name[] = "Zapis.txt";

}  // namespace drag
