/*
 * Runs the converse dialogue template on functia and returns its result as exit status.
 */
#include "functia.h"
#include "program/program.h"

int main() { return drag::converse<drag::functia>(); }
