/*
 * Hands the whole run to the converse template, instantiated for the type fly, and returns its
 * result as the exit status.
 */
#include "console/dialogue.h"
#include "fly.h"

int main() { return drag::converse<drag::fly>(); }
