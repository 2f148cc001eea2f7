/*
 * Checks that a destination can be written, writes bytes to it and puts gnuplot's drawings there.
 * The functions return an empty string on success and otherwise a message ready to show. draw
 * collects the whole picture in memory and calls write_safely only after gnuplot has succeeded, so
 * a failed run leaves the destination as it was.
 */
#include "pictures.h"

#include <filesystem>

#include "platform.h"
#include "table/table_file.h"
#include "words.h"

namespace drag::companion {

std::string folder_missing(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(name).parent_path();
  // With an error code is_directory does not throw; a folder that cannot be examined counts as
  // missing.
  std::error_code ignored;
  if (folder.empty() || std::filesystem::is_directory(folder, ignored)) return "";
  return say({"there is no folder %1 for %2", "нет папки %1 для %2"}, {folder.string(), name});
}

std::string unwritable(const std::string& name) {
  if (std::string missing = folder_missing(name); !missing.empty()) return missing;
  table_file file;
  if (!file.locate(name.c_str()))
    return say({"cannot create %1: %2", "не удалось создать %1: %2"},
               {name, failure_words(file.error())});
  return "";
}

std::string write_safely(const std::string& name, const std::string& bytes) {
  table_file file;
  if (!file.open(name.c_str()))
    return say({"cannot create %1: %2", "не удалось создать %1: %2"},
               {name, failure_words(file.error())});
  if (!file.write(bytes.data(), bytes.size(), 0) || !file.commit())
    return say({"cannot write %1: %2", "не удалось записать %1: %2"},
               {name, failure_words(file.error())});
  return "";
}

std::string draw(const std::string& script, const std::string& picture) {
  const std::string gnuplot = platform::find_gnuplot();
  if (gnuplot.empty()) return say(platform::how_to_get_gnuplot());
  const platform::gnuplot_result drawn = platform::run_gnuplot(gnuplot, script);
  // Exit status 0 with no output is a failure too, or an empty picture would replace the earlier
  // one.
  if (!drawn.succeeded || drawn.output.empty()) {
    std::string why = drawn.errors;
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
    if (!drawn.started) why = say({"it did not start", "он не запустился"});
    return say({"gnuplot could not draw %1: %2", "gnuplot не смог нарисовать %1: %2"},
               {picture, why});
  }
  return write_safely(picture, drawn.output);
}

}  // namespace drag::companion
