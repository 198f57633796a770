// Interim build entry: the analysis and the scheduler replace it.
#include "analysis/make.h"

int analyse_targets(int, const char* const*, int) { return 0; }
