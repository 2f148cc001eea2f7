/*
 * Passes the command line on to study_main unchanged and returns its result as the exit status.
 */
#include "study_program.h"

int main(int argc, char** argv) { return drag::study::study_main(argc, argv); }
