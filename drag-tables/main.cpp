/*
 * Passes the command line unchanged to companion_main, whose result becomes the exit status.
 */
#include "commands.h"

int main(int argc, char** argv) { return drag::companion::companion_main(argc, argv); }
