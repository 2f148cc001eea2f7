/*
 * Passes the study command's arguments on and returns its exit status unchanged.
 */
#include "commands.h"
#include "study/study_program.h"

namespace drag::companion {

int study_command(const arguments& args) { return study::study_main(args); }

}  // namespace drag::companion
