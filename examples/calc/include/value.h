/* The type calc computes with. The parser's semantic values are int, the yacc default,
   so this must stay int. */
#ifndef CALC_VALUE_H
#define CALC_VALUE_H

typedef int calc_value;

#endif
