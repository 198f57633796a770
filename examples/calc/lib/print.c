/*
 * Writes one value to standard output in decimal, with a newline.
 */
#include <stdio.h>

#include "calc.h"

void calc_print(calc_value v)
{
    printf("%d\n", v);
}
