/* The grammar of the Kiv language. The parser is an LALR(1) table with default reductions:
   it reads a token only when it cannot go on without one, which fixes when the scanner mode
   switches below take effect relative to the neighbouring tokens. */

%code top {
// Generated from language/grammar.y; edit that file, not this one.
}

%code requires {
#include "language/parse.h"

// One entry of the value stack: the token read (kind and text), the node built and a number
// (assignment mode or action flags). Plain data, so the stacks may be copied when they grow.
struct ParseValue {
    int type;
    const char* string;
    ParseNode* parse;
    int number;
};
#define YYSTYPE ParseValue
#define YYSTYPE_IS_TRIVIAL 1
#define YYSTYPE_IS_DECLARED 1
}

%code {
#include <climits>
#include <cstdlib>
#include <cstring>

#include "language/eval.h"
#include "language/scanner.h"

// The stacks start with room for 200 entries and double up to 10000; past that the parse
// stops with "yacc stack overflow".
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

static int yylex();
static void yyerror(const char* message);

// The tree of the run of statements parsed last; handed to the caller of parse_statements.
static ParseNode* parsed_tree;

static ParseNode* node(EvalFn evaluate, ParseNode* left, ParseNode* right, ParseNode* third)
{
    return parse_node_new(evaluate, left, right, third, nullptr, nullptr, 0);
}

static ParseNode* empty() { return node(eval_empty, nullptr, nullptr, nullptr); }

static ParseNode* condition(int op, ParseNode* left, ParseNode* right)
{
    return parse_node_new(eval_condition, left, right, nullptr, nullptr, nullptr, op);
}

// The maxline value: decimal, leading blanks and a sign allowed, no digits giving 0. Huge
// values saturate instead of overflowing; the product wraps like the flag word it joins.
static int maxline_flags(const char* text)
{
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        value = INT_MAX;
    if (value < INT_MIN)
        value = INT_MIN;
    return static_cast<int>(static_cast<unsigned>(value) * 64u);
}
}

/* The scanner's token codes are used as they are. */
%token BANG 257 "!"
%token BANG_EQUALS 258 "!="
%token AMPER 259 "&"
%token AMPERAMPER 260 "&&"
%token LPAREN 261 "("
%token RPAREN 262 ")"
%token PLUS_EQUALS 263 "+="
%token COLON 264 ":"
%token SEMIC 265 ";"
%token LANGLE 266 "<"
%token LANGLE_EQUALS 267 "<="
%token EQUALS 268 "="
%token RANGLE 269 ">"
%token RANGLE_EQUALS 270 ">="
%token QUESTION_EQUALS 271 "?="
%token LBRACKET 272 "["
%token RBRACKET 273 "]"
%token ACTIONS 274 "actions"
%token BIND 275 "bind"
%token BREAK 276 "break"
%token CASE 277 "case"
%token CONTINUE 278 "continue"
%token DEFAULT 279 "default"
%token ELSE 280 "else"
%token EXISTING 281 "existing"
%token FOR 282 "for"
%token IF 283 "if"
%token IGNORE 284 "ignore"
%token IN 285 "in"
%token INCLUDE 286 "include"
%token LOCAL 287 "local"
%token MAXLINE 288 "maxline"
%token ON 289 "on"
%token PIECEMEAL 290 "piecemeal"
%token QUIETLY 291 "quietly"
%token RETURN 292 "return"
%token RULE 293 "rule"
%token SWITCH 294 "switch"
%token TOGETHER 295 "together"
%token UPDATED 296 "updated"
%token WHILE 297 "while"
%token LBRACE 298 "{"
%token BAR 299 "|"
%token BARBAR 300 "||"
%token RBRACE 301 "}"
%token ARG 302
%token STRING 303

/* Condition operators, loosest first. "!" binds tightest, so "! a = b" compares "! a". */
%left BAR BARBAR
%left AMPER AMPERAMPER
%left EQUALS BANG_EQUALS
%left LANGLE LANGLE_EQUALS RANGLE RANGLE_EQUALS
%precedence BANG

/* Every other choice is decided by one token of lookahead. */
%expect 0

/* Trees left on the stacks by a syntax error or an overflow are released. */
%destructor { if ($$.parse) parse_release($$.parse); }
    block statements statement condition cases params arglists list words word bracket_call
    bind_clause

%start file

%%

file
    : %empty                { $$.parse = nullptr; parsed_tree = nullptr; }
    | statements            { parsed_tree = $1.parse; $$.parse = nullptr; }
    ;

block
    : %empty                { $$.parse = empty(); }
    | statements
    ;

statements
    : statement
    | statement statements  { $$.parse = node(eval_sequence, $1.parse, $2.parse, nullptr); }
    | LOCAL list SEMIC block
        { $$.parse = node(eval_local, $2.parse, empty(), $4.parse); }
    | LOCAL list EQUALS list SEMIC block
        { $$.parse = node(eval_local, $2.parse, $4.parse, $6.parse); }
    ;

statement
    : LBRACE block RBRACE   { $$.parse = $2.parse; }
    | INCLUDE list SEMIC    { $$.parse = node(eval_include, $2.parse, nullptr, nullptr); }
    | word arglists SEMIC   { $$.parse = node(eval_rule_call, $1.parse, $2.parse, nullptr); }
    | word assign list SEMIC
        {
            $$.parse = node(eval_assign, $1.parse, $3.parse, nullptr);
            $$.parse->number = $2.number;
        }
    | word ON list assign list SEMIC
        {
            $$.parse = node(eval_assign_on_targets, $1.parse, $3.parse, $5.parse);
            $$.parse->number = $4.number;
        }
    | BREAK list SEMIC
        { $$.parse = parse_node_new(eval_jump, $2.parse, nullptr, nullptr, nullptr, nullptr, JUMP_BREAK); }
    | CONTINUE list SEMIC
        { $$.parse = parse_node_new(eval_jump, $2.parse, nullptr, nullptr, nullptr, nullptr, JUMP_CONTINUE); }
    | RETURN list SEMIC
        { $$.parse = parse_node_new(eval_jump, $2.parse, nullptr, nullptr, nullptr, nullptr, JUMP_RETURN); }
    | FOR ARG IN list LBRACE block RBRACE
        { $$.parse = parse_node_new(eval_for, $4.parse, $6.parse, nullptr, $2.string, nullptr, 0); }
    | SWITCH list LBRACE cases RBRACE
        { $$.parse = node(eval_switch, $2.parse, $4.parse, nullptr); }
    | IF condition LBRACE block RBRACE
        { $$.parse = node(eval_if, $2.parse, $4.parse, empty()); }
    | IF condition LBRACE block RBRACE ELSE statement
        { $$.parse = node(eval_if, $2.parse, $4.parse, $7.parse); }
    | WHILE condition LBRACE block RBRACE
        { $$.parse = node(eval_while, $2.parse, $4.parse, nullptr); }
    | RULE ARG params LBRACE block RBRACE
        { $$.parse = parse_node_new(eval_rule_definition, $3.parse, $5.parse, nullptr, $2.string, nullptr, 0); }
    | ON word statement     { $$.parse = node(eval_on, $2.parse, $3.parse, nullptr); }
    | ACTIONS flags ARG bind_clause LBRACE
        { scan_action_of($3.string); $$.parse = nullptr; }
      STRING
        { set_scan_mode(normal_mode); $$.parse = nullptr; }
      RBRACE
        {
            $$.parse = parse_node_new(eval_actions_definition, $4.parse, nullptr, nullptr,
                                      $3.string, $7.string, $2.number);
        }
    ;

assign
    : EQUALS                { $$.parse = nullptr; $$.number = 0; }
    | PLUS_EQUALS           { $$.parse = nullptr; $$.number = 1; }
    | QUESTION_EQUALS       { $$.parse = nullptr; $$.number = 2; }
    | DEFAULT EQUALS        { $$.parse = nullptr; $$.number = 2; }
    ;

condition
    : word                  { $$.parse = condition(COND_NONEMPTY, $1.parse, empty()); }
    | condition EQUALS condition          { $$.parse = condition(COND_EQUAL, $1.parse, $3.parse); }
    | condition BANG_EQUALS condition     { $$.parse = condition(COND_NOT_EQUAL, $1.parse, $3.parse); }
    | condition LANGLE condition          { $$.parse = condition(COND_LESS, $1.parse, $3.parse); }
    | condition LANGLE_EQUALS condition   { $$.parse = condition(COND_LESS_EQUAL, $1.parse, $3.parse); }
    | condition RANGLE condition          { $$.parse = condition(COND_MORE, $1.parse, $3.parse); }
    | condition RANGLE_EQUALS condition   { $$.parse = condition(COND_MORE_EQUAL, $1.parse, $3.parse); }
    | condition AMPER condition           { $$.parse = condition(COND_AND, $1.parse, $3.parse); }
    | condition AMPERAMPER condition      { $$.parse = condition(COND_AND, $1.parse, $3.parse); }
    | condition BAR condition             { $$.parse = condition(COND_OR, $1.parse, $3.parse); }
    | condition BARBAR condition          { $$.parse = condition(COND_OR, $1.parse, $3.parse); }
    | word IN list                        { $$.parse = condition(COND_IN, $1.parse, $3.parse); }
    | BANG condition                      { $$.parse = condition(COND_NOT, $2.parse, empty()); }
    | LPAREN condition RPAREN             { $$.parse = $2.parse; }
    ;

cases
    : %empty                { $$.parse = nullptr; }
    | CASE ARG COLON block cases
        {
            ParseNode* one = parse_node_new(nullptr, $4.parse, nullptr, nullptr, $2.string, nullptr, 0);
            $$.parse = node(nullptr, one, $5.parse, nullptr);
        }
    ;

params
    : %empty                { $$.parse = nullptr; }
    | ARG COLON params
        { $$.parse = parse_node_new(nullptr, $3.parse, nullptr, nullptr, $1.string, nullptr, 0); }
    | ARG
        { $$.parse = parse_node_new(nullptr, nullptr, nullptr, nullptr, $1.string, nullptr, 0); }
    ;

arglists
    : list                  { $$.parse = node(nullptr, nullptr, $1.parse, nullptr); }
    | list COLON arglists   { $$.parse = node(nullptr, $3.parse, $1.parse, nullptr); }
    ;

/* The token that ends a list has already been read in list mode when normal mode returns. */
list
    : words                 { $$.parse = $1.parse; set_scan_mode(normal_mode); }
    ;

words
    : %empty                { set_scan_mode(list_mode); $$.parse = empty(); }
    | words word            { $$.parse = node(eval_join, $1.parse, $2.parse, nullptr); }
    ;

word
    : ARG
        { $$.parse = parse_node_new(eval_word, nullptr, nullptr, nullptr, $1.string, nullptr, 0); }
    | LBRACKET
        { set_scan_mode(normal_mode); $$.parse = nullptr; }
      bracket_call RBRACKET
        { $$.parse = $3.parse; }
    ;

bracket_call
    : word arglists         { $$.parse = node(eval_rule_call, $1.parse, $2.parse, nullptr); }
    | ON word word arglists
        { $$.parse = node(eval_on, $2.parse, node(eval_rule_call, $3.parse, $4.parse, nullptr), nullptr); }
    | ON word RETURN list   { $$.parse = node(eval_on, $2.parse, $4.parse, nullptr); }
    ;

flags
    : %empty                { $$.parse = nullptr; $$.number = 0; }
    | flags flag            { $$.parse = nullptr; $$.number = $1.number | $2.number; }
    ;

flag
    : UPDATED               { $$.parse = nullptr; $$.number = 0x01; }
    | TOGETHER              { $$.parse = nullptr; $$.number = 0x02; }
    | IGNORE                { $$.parse = nullptr; $$.number = 0x04; }
    | QUIETLY               { $$.parse = nullptr; $$.number = 0x08; }
    | PIECEMEAL             { $$.parse = nullptr; $$.number = 0x10; }
    | EXISTING              { $$.parse = nullptr; $$.number = 0x20; }
    | MAXLINE ARG           { $$.parse = nullptr; $$.number = maxline_flags($2.string); }
    ;

bind_clause
    : %empty                { $$.parse = empty(); }
    | BIND list             { $$.parse = $2.parse; }
    ;

%%

static int yylex()
{
    int kind = next_token();
    const Token& t = current_token();
    yylval.type = t.kind;
    yylval.string = t.string;
    yylval.parse = nullptr;
    yylval.number = 0;
    return kind == TOKEN_EOF ? YYEOF : kind;
}

// Bison says "memory exhausted" when the stacks reach their limit; the language's message
// for that is "yacc stack overflow".
static void yyerror(const char* message)
{
    if (std::strcmp(message, "memory exhausted") == 0)
        message = "yacc stack overflow";
    report_error(message);
}

bool parse_statements(ParseNode** tree)
{
    parsed_tree = nullptr;
    int failed = yyparse();
    // With default reductions the whole file may already be reduced when the token after it
    // turns out to be an error ("a ; ="): its tree is then dropped here.
    if (failed && parsed_tree)
        parse_release(parsed_tree);
    *tree = failed ? nullptr : parsed_tree;
    parsed_tree = nullptr;
    return failed == 0;
}
