/* The calculator's grammar: one expression per line, printed when the line ends. */
%{
#include <stdio.h>

#include "calc.h"

int yylex(void);
static void yyerror(const char *message);
%}

%token NUMBER

%left '+' '-'
%left '*' '/'
%right UMINUS

%%

lines
    : /* nothing */
    | lines line
    ;

line
    : '\n'
    | expr '\n'             { calc_print($1); }
    | error '\n'            { yyerrok; }
    ;

expr
    : NUMBER
    | expr '+' expr         { $$ = calc_add($1, $3); }
    | expr '-' expr         { $$ = calc_sub($1, $3); }
    | expr '*' expr         { $$ = calc_mul($1, $3); }
    | expr '/' expr         { $$ = calc_div($1, $3); }
    | '-' expr %prec UMINUS { $$ = calc_sub(0, $2); }
    | '(' expr ')'          { $$ = $2; }
    ;

%%

static void yyerror(const char *message)
{
    fprintf(stderr, "calc: %s\n", message);
}
