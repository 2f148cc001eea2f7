#include "console/dialogue.h"
#include "functia.h"

int main() { return drag::converse<drag::functia>(); }
