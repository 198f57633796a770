^[ 	]*#[ 	]*include[ 	]*[<"]([^">]*)[">]
/* The calculator library: arithmetic that reports its errors, and printing results. */
#ifndef CALC_CALC_H
#define CALC_CALC_H

#include "value.h"

calc_value calc_add(calc_value a, calc_value b);
calc_value calc_sub(calc_value a, calc_value b);
calc_value calc_mul(calc_value a, calc_value b);

/* Division by zero prints a message and gives 0. */
calc_value calc_div(calc_value a, calc_value b);

void calc_print(calc_value v);

#endif
