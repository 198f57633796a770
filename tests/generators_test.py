#!/usr/bin/env python3
"""Two grammars and two scanners in one directory, built for real with bison and flex at
-j8, several times from clean: yacc writes y.tab.c and y.tab.h and lex writes lex.yy.c in
the directory orvy runs in, so two runs of one tool at once would take each other's files.

    python3 tests/generators_test.py --orvy BUILD/orvy

Each run of a tool goes through a guard that fails when another run of the same tool is
still going; each generated source must hold its own grammar or scanner, and both
programs must work. Exit status 0 when every check passed, 1 otherwise, 77 when bison or
flex is missing.
"""

import os
import shutil
import subprocess
import tempfile

from realbuild import check, main, run_orvy, write_tree

ROUNDS = 5

# The guard's lock is a directory: mkdir either makes it or fails, in one step.
GUARD = """#!/bin/sh
lock=$1.running
shift
mkdir "$lock" 2>/dev/null || { echo "overlapping runs: $*" >&2; exit 1; }
"$@"
status=$?
rmdir "$lock"
exit $status
"""

TREE = {
    "guard": GUARD,
    "Kivfile": """UseModule yacc ;
YACC = sh guard yacc bison -y ;
LEX = sh guard lex flex ;
Main calc : calc.y scan.l calcmain.c ;
Main cfg : cfg.y cfglex.l cfgmain.c ;
""",
    "calc.y": """%{
#include <stdio.h>
int yylex(void);
void yyerror(const char *s) { fprintf(stderr, "%s\\n", s); }
%}
%token CALCNUM
%%
input : sum '\\n' { printf("%d\\n", $1); } ;
sum : sum '+' CALCNUM { $$ = $1 + $3; } | CALCNUM ;
%%
""",
    "scan.l": """%option noyywrap nounput noinput
%{
#include <stdlib.h>
#include "calc.h"
%}
%%
[0-9]+ { yylval = atoi(yytext); return CALCNUM; }
[ \\t] ;
.|\\n { return yytext[0]; }
%%
""",
    "calcmain.c": "int yyparse(void);\nint main(void) { return yyparse(); }\n",
    "cfg.y": """%{
#include <stdio.h>
int yylex(void);
void yyerror(const char *s) { fprintf(stderr, "%s\\n", s); }
%}
%token CFGWORD
%%
input : words '\\n' { printf("%d words\\n", $1); } ;
words : words CFGWORD { $$ = $1 + 1; } | CFGWORD { $$ = 1; } ;
%%
""",
    "cfglex.l": """%option noyywrap nounput noinput
%{
#include "cfg.h"
%}
%%
[a-z]+ { return CFGWORD; }
[ \\t] ;
.|\\n { return yytext[0]; }
%%
""",
    "cfgmain.c": "int yyparse(void);\nint main(void) { return yyparse(); }\n",
}

# A word that only the named generated file holds when it came from the right source.
OWN = {
    "calc.c": "CALCNUM", "calc.h": "CALCNUM", "cfg.c": "CFGWORD", "cfg.h": "CFGWORD",
    "scan.c": "CALCNUM", "cfglex.c": "CFGWORD",
}
FOREIGN = {"calc.c": "CFGWORD", "calc.h": "CFGWORD", "cfg.c": "CALCNUM", "cfg.h": "CALCNUM",
           "scan.c": "CFGWORD", "cfglex.c": "CALCNUM"}


def program(root, name, text):
    if not os.path.exists(os.path.join(root, name)):
        return None
    r = subprocess.run([os.path.join(root, name)], input=text, capture_output=True,
                       text=True, timeout=30)
    return r.stdout


def test(orvy):
    root = tempfile.mkdtemp(prefix="orvy-gen-")
    try:
        write_tree(root, TREE)
        for n in range(1, ROUNDS + 1):
            r = run_orvy(orvy, root, "-c", "-j8")
            check(r.returncode == 0, "round %d: the build succeeds" % n)
            for name, word in OWN.items():
                path = os.path.join(root, name)
                text = open(path).read() if os.path.exists(path) else ""
                check(word in text and FOREIGN[name] not in text,
                      "round %d: %s is its own source's" % (n, name))
            check(program(root, "calc", "1 + 2 + 39\n") == "42\n", "round %d: calc" % n)
            check(program(root, "cfg", "a bc d\n") == "3 words\n", "round %d: cfg" % n)
            r = run_orvy(orvy, root, "-c", "clean")
            # The build log and its lock are orvy's own record of the tree, not build output.
            left = sorted(set(os.listdir(root)) - set(TREE) - {".orvylog", ".orvylog.lock", ".orvylog.eval", ".orvylog.scan"})
            check(r.returncode == 0 and not left, "round %d: clean leaves %s" % (n, left))
    finally:
        shutil.rmtree(root)


if __name__ == "__main__":
    main(test, tools=("bison", "flex"))
