^[ 	]*#[ 	]*include[ 	]*[<"]([^">]*)[">]
#include <stdio.h>

#include "calc.h"

calc_value calc_add(calc_value a, calc_value b) { return a + b; }
calc_value calc_sub(calc_value a, calc_value b) { return a - b; }
calc_value calc_mul(calc_value a, calc_value b) { return a * b; }

calc_value calc_div(calc_value a, calc_value b)
{
    if (b == 0) {
        fprintf(stderr, "calc: division by zero\n");
        return 0;
    }
    return a / b;
}
