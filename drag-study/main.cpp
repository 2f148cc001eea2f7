// drag-study, kept for one release under its old name: drag-tables study.
#include <vector>

#include "commands.h"

int main(int argc, char** argv) {
  std::vector<char*> arguments{argv[0], const_cast<char*>("study")};
  arguments.insert(arguments.end(), argv + 1, argv + argc);
  arguments.push_back(nullptr);
  return drag::companion::companion_main(static_cast<int>(arguments.size() - 1), arguments.data());
}
