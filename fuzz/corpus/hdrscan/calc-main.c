^[ 	]*#[ 	]*include[ 	]*[<"]([^">]*)[">]
/* calc reads expressions from its input, one per line, and prints their values. */
#include <stdio.h>
#include <string.h>

#include "version.h"

int yyparse(void);

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "--version") == 0) {
        printf("calc %s\n", CALC_VERSION);
        return 0;
    }
    return yyparse() == 0 ? 0 : 1;
}
