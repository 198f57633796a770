/* The tokens of the calculator: numbers, operators, parentheses and line ends. */
#include <ctype.h>
#include <stdio.h>

#include "parse.h"

int yylex(void)
{
    int c = getchar();
    while (c == ' ' || c == '\t')
        c = getchar();
    if (c == EOF)
        return 0;
    if (isdigit(c)) {
        int v = 0;
        while (isdigit(c)) {
            v = v * 10 + (c - '0');
            c = getchar();
        }
        ungetc(c, stdin);
        yylval = v;
        return NUMBER;
    }
    return c;
}
