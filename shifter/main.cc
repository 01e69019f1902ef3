// Quendel takes no arguments and prints nothing; see runShifter.
#include "shifter/shifter.h"

int main() { return quendel::runShifter("/", "."); }
