// The program's version, shown by -v and given to rule files as KIVVERSION. A macro, so
// that "KIVVERSION=" ORVY_VERSION joins into one literal in the platforms' static tables.
#pragma once

#define ORVY_VERSION "2.5x"
