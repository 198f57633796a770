/* A Bison parser, made by GNU Bison 3.8.2.  */

/* Bison implementation for Yacc-like parsers in C

   Copyright (C) 1984, 1989-1990, 2000-2015, 2018-2021 Free Software Foundation,
   Inc.

   This program is free software: you can redistribute it and/or modify
   it under the terms of the GNU General Public License as published by
   the Free Software Foundation, either version 3 of the License, or
   (at your option) any later version.

   This program is distributed in the hope that it will be useful,
   but WITHOUT ANY WARRANTY; without even the implied warranty of
   MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the
   GNU General Public License for more details.

   You should have received a copy of the GNU General Public License
   along with this program.  If not, see <https://www.gnu.org/licenses/>.  */

/* As a special exception, you may create a larger work that contains
   part or all of the Bison parser skeleton and distribute that work
   under terms of your choice, so long as that work isn't itself a
   parser generator using the skeleton or a modified version thereof
   as a parser skeleton.  Alternatively, if you modify or redistribute
   the parser skeleton itself, you may (at your option) remove this
   special exception, which will cause the skeleton and the resulting
   Bison output files to be licensed under the GNU General Public
   License without this special exception.

   This special exception was added by the Free Software Foundation in
   version 2.2 of Bison.  */

/* C LALR(1) parser skeleton written by Richard Stallman, by
   simplifying the original so-called "semantic" parser.  */

/* DO NOT RELY ON FEATURES THAT ARE NOT DOCUMENTED in the manual,
   especially those whose name start with YY_ or yy_.  They are
   private implementation details that can be changed or removed.  */

/* All symbols defined below should begin with yy or YY, to avoid
   infringing on user name space.  This should be done even for local
   variables, as they might otherwise be expanded by user macros.
   There are some unavoidable exceptions within include files to
   define necessary library symbols; they are noted "INFRINGES ON
   USER NAME SPACE" below.  */

/* Identify Bison output, and Bison version.  */
#define YYBISON 30802

/* Bison version string.  */
#define YYBISON_VERSION "3.8.2"

/* Skeleton name.  */
#define YYSKELETON_NAME "yacc.c"

/* Pure parsers.  */
#define YYPURE 0

/* Push parsers.  */
#define YYPUSH 0

/* Pull parsers.  */
#define YYPULL 1

/* "%code top" blocks.  */

// Generated from language/grammar.y; edit that file, not this one.





# ifndef YY_CAST
#  ifdef __cplusplus
#   define YY_CAST(Type, Val) static_cast<Type> (Val)
#   define YY_REINTERPRET_CAST(Type, Val) reinterpret_cast<Type> (Val)
#  else
#   define YY_CAST(Type, Val) ((Type) (Val))
#   define YY_REINTERPRET_CAST(Type, Val) ((Type) (Val))
#  endif
# endif
# ifndef YY_NULLPTR
#  if defined __cplusplus
#   if 201103L <= __cplusplus
#    define YY_NULLPTR nullptr
#   else
#    define YY_NULLPTR 0
#   endif
#  else
#   define YY_NULLPTR ((void*)0)
#  endif
# endif


/* Debug traces.  */
#ifndef YYDEBUG
# define YYDEBUG 0
#endif
#if YYDEBUG
extern int yydebug;
#endif
/* "%code requires" blocks.  */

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


/* Token kinds.  */
#ifndef YYTOKENTYPE
# define YYTOKENTYPE
  enum yytokentype
  {
    YYEMPTY = -2,
    YYEOF = 0,                     /* "end of file"  */
    YYerror = 256,                 /* error  */
    YYUNDEF = 304,                 /* "invalid token"  */
    BANG = 257,                    /* "!"  */
    BANG_EQUALS = 258,             /* "!="  */
    AMPER = 259,                   /* "&"  */
    AMPERAMPER = 260,              /* "&&"  */
    LPAREN = 261,                  /* "("  */
    RPAREN = 262,                  /* ")"  */
    PLUS_EQUALS = 263,             /* "+="  */
    COLON = 264,                   /* ":"  */
    SEMIC = 265,                   /* ";"  */
    LANGLE = 266,                  /* "<"  */
    LANGLE_EQUALS = 267,           /* "<="  */
    EQUALS = 268,                  /* "="  */
    RANGLE = 269,                  /* ">"  */
    RANGLE_EQUALS = 270,           /* ">="  */
    QUESTION_EQUALS = 271,         /* "?="  */
    LBRACKET = 272,                /* "["  */
    RBRACKET = 273,                /* "]"  */
    ACTIONS = 274,                 /* "actions"  */
    BIND = 275,                    /* "bind"  */
    BREAK = 276,                   /* "break"  */
    CASE = 277,                    /* "case"  */
    CONTINUE = 278,                /* "continue"  */
    DEFAULT = 279,                 /* "default"  */
    ELSE = 280,                    /* "else"  */
    EXISTING = 281,                /* "existing"  */
    FOR = 282,                     /* "for"  */
    IF = 283,                      /* "if"  */
    IGNORE = 284,                  /* "ignore"  */
    IN = 285,                      /* "in"  */
    INCLUDE = 286,                 /* "include"  */
    LOCAL = 287,                   /* "local"  */
    MAXLINE = 288,                 /* "maxline"  */
    ON = 289,                      /* "on"  */
    PIECEMEAL = 290,               /* "piecemeal"  */
    QUIETLY = 291,                 /* "quietly"  */
    RETURN = 292,                  /* "return"  */
    RULE = 293,                    /* "rule"  */
    SWITCH = 294,                  /* "switch"  */
    TOGETHER = 295,                /* "together"  */
    UPDATED = 296,                 /* "updated"  */
    WHILE = 297,                   /* "while"  */
    LBRACE = 298,                  /* "{"  */
    BAR = 299,                     /* "|"  */
    BARBAR = 300,                  /* "||"  */
    RBRACE = 301,                  /* "}"  */
    ARG = 302,                     /* ARG  */
    STRING = 303                   /* STRING  */
  };
  typedef enum yytokentype yytoken_kind_t;
#endif

/* Value type.  */
#if ! defined YYSTYPE && ! defined YYSTYPE_IS_DECLARED
typedef int YYSTYPE;
# define YYSTYPE_IS_TRIVIAL 1
# define YYSTYPE_IS_DECLARED 1
#endif


extern YYSTYPE yylval;


int yyparse (void);



/* Symbol kind.  */
enum yysymbol_kind_t
{
  YYSYMBOL_YYEMPTY = -2,
  YYSYMBOL_YYEOF = 0,                      /* "end of file"  */
  YYSYMBOL_YYerror = 1,                    /* error  */
  YYSYMBOL_YYUNDEF = 2,                    /* "invalid token"  */
  YYSYMBOL_BANG = 3,                       /* "!"  */
  YYSYMBOL_BANG_EQUALS = 4,                /* "!="  */
  YYSYMBOL_AMPER = 5,                      /* "&"  */
  YYSYMBOL_AMPERAMPER = 6,                 /* "&&"  */
  YYSYMBOL_LPAREN = 7,                     /* "("  */
  YYSYMBOL_RPAREN = 8,                     /* ")"  */
  YYSYMBOL_PLUS_EQUALS = 9,                /* "+="  */
  YYSYMBOL_COLON = 10,                     /* ":"  */
  YYSYMBOL_SEMIC = 11,                     /* ";"  */
  YYSYMBOL_LANGLE = 12,                    /* "<"  */
  YYSYMBOL_LANGLE_EQUALS = 13,             /* "<="  */
  YYSYMBOL_EQUALS = 14,                    /* "="  */
  YYSYMBOL_RANGLE = 15,                    /* ">"  */
  YYSYMBOL_RANGLE_EQUALS = 16,             /* ">="  */
  YYSYMBOL_QUESTION_EQUALS = 17,           /* "?="  */
  YYSYMBOL_LBRACKET = 18,                  /* "["  */
  YYSYMBOL_RBRACKET = 19,                  /* "]"  */
  YYSYMBOL_ACTIONS = 20,                   /* "actions"  */
  YYSYMBOL_BIND = 21,                      /* "bind"  */
  YYSYMBOL_BREAK = 22,                     /* "break"  */
  YYSYMBOL_CASE = 23,                      /* "case"  */
  YYSYMBOL_CONTINUE = 24,                  /* "continue"  */
  YYSYMBOL_DEFAULT = 25,                   /* "default"  */
  YYSYMBOL_ELSE = 26,                      /* "else"  */
  YYSYMBOL_EXISTING = 27,                  /* "existing"  */
  YYSYMBOL_FOR = 28,                       /* "for"  */
  YYSYMBOL_IF = 29,                        /* "if"  */
  YYSYMBOL_IGNORE = 30,                    /* "ignore"  */
  YYSYMBOL_IN = 31,                        /* "in"  */
  YYSYMBOL_INCLUDE = 32,                   /* "include"  */
  YYSYMBOL_LOCAL = 33,                     /* "local"  */
  YYSYMBOL_MAXLINE = 34,                   /* "maxline"  */
  YYSYMBOL_ON = 35,                        /* "on"  */
  YYSYMBOL_PIECEMEAL = 36,                 /* "piecemeal"  */
  YYSYMBOL_QUIETLY = 37,                   /* "quietly"  */
  YYSYMBOL_RETURN = 38,                    /* "return"  */
  YYSYMBOL_RULE = 39,                      /* "rule"  */
  YYSYMBOL_SWITCH = 40,                    /* "switch"  */
  YYSYMBOL_TOGETHER = 41,                  /* "together"  */
  YYSYMBOL_UPDATED = 42,                   /* "updated"  */
  YYSYMBOL_WHILE = 43,                     /* "while"  */
  YYSYMBOL_LBRACE = 44,                    /* "{"  */
  YYSYMBOL_BAR = 45,                       /* "|"  */
  YYSYMBOL_BARBAR = 46,                    /* "||"  */
  YYSYMBOL_RBRACE = 47,                    /* "}"  */
  YYSYMBOL_ARG = 48,                       /* ARG  */
  YYSYMBOL_STRING = 49,                    /* STRING  */
  YYSYMBOL_YYACCEPT = 50,                  /* $accept  */
  YYSYMBOL_file = 51,                      /* file  */
  YYSYMBOL_block = 52,                     /* block  */
  YYSYMBOL_statements = 53,                /* statements  */
  YYSYMBOL_statement = 54,                 /* statement  */
  YYSYMBOL_55_1 = 55,                      /* @1  */
  YYSYMBOL_56_2 = 56,                      /* @2  */
  YYSYMBOL_assign = 57,                    /* assign  */
  YYSYMBOL_condition = 58,                 /* condition  */
  YYSYMBOL_cases = 59,                     /* cases  */
  YYSYMBOL_params = 60,                    /* params  */
  YYSYMBOL_arglists = 61,                  /* arglists  */
  YYSYMBOL_list = 62,                      /* list  */
  YYSYMBOL_words = 63,                     /* words  */
  YYSYMBOL_word = 64,                      /* word  */
  YYSYMBOL_65_3 = 65,                      /* @3  */
  YYSYMBOL_bracket_call = 66,              /* bracket_call  */
  YYSYMBOL_flags = 67,                     /* flags  */
  YYSYMBOL_flag = 68,                      /* flag  */
  YYSYMBOL_bind_clause = 69                /* bind_clause  */
};
typedef enum yysymbol_kind_t yysymbol_kind_t;



/* Unqualified %code blocks.  */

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


#ifdef short
# undef short
#endif

/* On compilers that do not define __PTRDIFF_MAX__ etc., make sure
   <limits.h> and (if available) <stdint.h> are included
   so that the code can choose integer types of a good width.  */

#ifndef __PTRDIFF_MAX__
# include <limits.h> /* INFRINGES ON USER NAME SPACE */
# if defined __STDC_VERSION__ && 199901 <= __STDC_VERSION__
#  include <stdint.h> /* INFRINGES ON USER NAME SPACE */
#  define YY_STDINT_H
# endif
#endif

/* Narrow types that promote to a signed type and that can represent a
   signed or unsigned integer of at least N bits.  In tables they can
   save space and decrease cache pressure.  Promoting to a signed type
   helps avoid bugs in integer arithmetic.  */

#ifdef __INT_LEAST8_MAX__
typedef __INT_LEAST8_TYPE__ yytype_int8;
#elif defined YY_STDINT_H
typedef int_least8_t yytype_int8;
#else
typedef signed char yytype_int8;
#endif

#ifdef __INT_LEAST16_MAX__
typedef __INT_LEAST16_TYPE__ yytype_int16;
#elif defined YY_STDINT_H
typedef int_least16_t yytype_int16;
#else
typedef short yytype_int16;
#endif

/* Work around bug in HP-UX 11.23, which defines these macros
   incorrectly for preprocessor constants.  This workaround can likely
   be removed in 2023, as HPE has promised support for HP-UX 11.23
   (aka HP-UX 11i v2) only through the end of 2022; see Table 2 of
   <https://h20195.www2.hpe.com/V2/getpdf.aspx/4AA4-7673ENW.pdf>.  */
#ifdef __hpux
# undef UINT_LEAST8_MAX
# undef UINT_LEAST16_MAX
# define UINT_LEAST8_MAX 255
# define UINT_LEAST16_MAX 65535
#endif

#if defined __UINT_LEAST8_MAX__ && __UINT_LEAST8_MAX__ <= __INT_MAX__
typedef __UINT_LEAST8_TYPE__ yytype_uint8;
#elif (!defined __UINT_LEAST8_MAX__ && defined YY_STDINT_H \
       && UINT_LEAST8_MAX <= INT_MAX)
typedef uint_least8_t yytype_uint8;
#elif !defined __UINT_LEAST8_MAX__ && UCHAR_MAX <= INT_MAX
typedef unsigned char yytype_uint8;
#else
typedef short yytype_uint8;
#endif

#if defined __UINT_LEAST16_MAX__ && __UINT_LEAST16_MAX__ <= __INT_MAX__
typedef __UINT_LEAST16_TYPE__ yytype_uint16;
#elif (!defined __UINT_LEAST16_MAX__ && defined YY_STDINT_H \
       && UINT_LEAST16_MAX <= INT_MAX)
typedef uint_least16_t yytype_uint16;
#elif !defined __UINT_LEAST16_MAX__ && USHRT_MAX <= INT_MAX
typedef unsigned short yytype_uint16;
#else
typedef int yytype_uint16;
#endif

#ifndef YYPTRDIFF_T
# if defined __PTRDIFF_TYPE__ && defined __PTRDIFF_MAX__
#  define YYPTRDIFF_T __PTRDIFF_TYPE__
#  define YYPTRDIFF_MAXIMUM __PTRDIFF_MAX__
# elif defined PTRDIFF_MAX
#  ifndef ptrdiff_t
#   include <stddef.h> /* INFRINGES ON USER NAME SPACE */
#  endif
#  define YYPTRDIFF_T ptrdiff_t
#  define YYPTRDIFF_MAXIMUM PTRDIFF_MAX
# else
#  define YYPTRDIFF_T long
#  define YYPTRDIFF_MAXIMUM LONG_MAX
# endif
#endif

#ifndef YYSIZE_T
# ifdef __SIZE_TYPE__
#  define YYSIZE_T __SIZE_TYPE__
# elif defined size_t
#  define YYSIZE_T size_t
# elif defined __STDC_VERSION__ && 199901 <= __STDC_VERSION__
#  include <stddef.h> /* INFRINGES ON USER NAME SPACE */
#  define YYSIZE_T size_t
# else
#  define YYSIZE_T unsigned
# endif
#endif

#define YYSIZE_MAXIMUM                                  \
  YY_CAST (YYPTRDIFF_T,                                 \
           (YYPTRDIFF_MAXIMUM < YY_CAST (YYSIZE_T, -1)  \
            ? YYPTRDIFF_MAXIMUM                         \
            : YY_CAST (YYSIZE_T, -1)))

#define YYSIZEOF(X) YY_CAST (YYPTRDIFF_T, sizeof (X))


/* Stored state numbers (used for stacks). */
typedef yytype_uint8 yy_state_t;

/* State numbers in computations.  */
typedef int yy_state_fast_t;

#ifndef YY_
# if defined YYENABLE_NLS && YYENABLE_NLS
#  if ENABLE_NLS
#   include <libintl.h> /* INFRINGES ON USER NAME SPACE */
#   define YY_(Msgid) dgettext ("bison-runtime", Msgid)
#  endif
# endif
# ifndef YY_
#  define YY_(Msgid) Msgid
# endif
#endif


#ifndef YY_ATTRIBUTE_PURE
# if defined __GNUC__ && 2 < __GNUC__ + (96 <= __GNUC_MINOR__)
#  define YY_ATTRIBUTE_PURE __attribute__ ((__pure__))
# else
#  define YY_ATTRIBUTE_PURE
# endif
#endif

#ifndef YY_ATTRIBUTE_UNUSED
# if defined __GNUC__ && 2 < __GNUC__ + (7 <= __GNUC_MINOR__)
#  define YY_ATTRIBUTE_UNUSED __attribute__ ((__unused__))
# else
#  define YY_ATTRIBUTE_UNUSED
# endif
#endif

/* Suppress unused-variable warnings by "using" E.  */
#if ! defined lint || defined __GNUC__
# define YY_USE(E) ((void) (E))
#else
# define YY_USE(E) /* empty */
#endif

/* Suppress an incorrect diagnostic about yylval being uninitialized.  */
#if defined __GNUC__ && ! defined __ICC && 406 <= __GNUC__ * 100 + __GNUC_MINOR__
# if __GNUC__ * 100 + __GNUC_MINOR__ < 407
#  define YY_IGNORE_MAYBE_UNINITIALIZED_BEGIN                           \
    _Pragma ("GCC diagnostic push")                                     \
    _Pragma ("GCC diagnostic ignored \"-Wuninitialized\"")
# else
#  define YY_IGNORE_MAYBE_UNINITIALIZED_BEGIN                           \
    _Pragma ("GCC diagnostic push")                                     \
    _Pragma ("GCC diagnostic ignored \"-Wuninitialized\"")              \
    _Pragma ("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
# endif
# define YY_IGNORE_MAYBE_UNINITIALIZED_END      \
    _Pragma ("GCC diagnostic pop")
#else
# define YY_INITIAL_VALUE(Value) Value
#endif
#ifndef YY_IGNORE_MAYBE_UNINITIALIZED_BEGIN
# define YY_IGNORE_MAYBE_UNINITIALIZED_BEGIN
# define YY_IGNORE_MAYBE_UNINITIALIZED_END
#endif
#ifndef YY_INITIAL_VALUE
# define YY_INITIAL_VALUE(Value) /* Nothing. */
#endif

#if defined __cplusplus && defined __GNUC__ && ! defined __ICC && 6 <= __GNUC__
# define YY_IGNORE_USELESS_CAST_BEGIN                          \
    _Pragma ("GCC diagnostic push")                            \
    _Pragma ("GCC diagnostic ignored \"-Wuseless-cast\"")
# define YY_IGNORE_USELESS_CAST_END            \
    _Pragma ("GCC diagnostic pop")
#endif
#ifndef YY_IGNORE_USELESS_CAST_BEGIN
# define YY_IGNORE_USELESS_CAST_BEGIN
# define YY_IGNORE_USELESS_CAST_END
#endif


#define YY_ASSERT(E) ((void) (0 && (E)))

#if !defined yyoverflow

/* The parser invokes alloca or malloc; define the necessary symbols.  */

# ifdef YYSTACK_USE_ALLOCA
#  if YYSTACK_USE_ALLOCA
#   ifdef __GNUC__
#    define YYSTACK_ALLOC __builtin_alloca
#   elif defined __BUILTIN_VA_ARG_INCR
#    include <alloca.h> /* INFRINGES ON USER NAME SPACE */
#   elif defined _AIX
#    define YYSTACK_ALLOC __alloca
#   elif defined _MSC_VER
#    include <malloc.h> /* INFRINGES ON USER NAME SPACE */
#    define alloca _alloca
#   else
#    define YYSTACK_ALLOC alloca
#    if ! defined _ALLOCA_H && ! defined EXIT_SUCCESS
#     include <stdlib.h> /* INFRINGES ON USER NAME SPACE */
      /* Use EXIT_SUCCESS as a witness for stdlib.h.  */
#     ifndef EXIT_SUCCESS
#      define EXIT_SUCCESS 0
#     endif
#    endif
#   endif
#  endif
# endif

# ifdef YYSTACK_ALLOC
   /* Pacify GCC's 'empty if-body' warning.  */
#  define YYSTACK_FREE(Ptr) do { /* empty */; } while (0)
#  ifndef YYSTACK_ALLOC_MAXIMUM
    /* The OS might guarantee only one guard page at the bottom of the stack,
       and a page size can be as small as 4096 bytes.  So we cannot safely
       invoke alloca (N) if N exceeds 4096.  Use a slightly smaller number
       to allow for a few compiler-allocated temporary stack slots.  */
#   define YYSTACK_ALLOC_MAXIMUM 4032 /* reasonable circa 2006 */
#  endif
# else
#  define YYSTACK_ALLOC YYMALLOC
#  define YYSTACK_FREE YYFREE
#  ifndef YYSTACK_ALLOC_MAXIMUM
#   define YYSTACK_ALLOC_MAXIMUM YYSIZE_MAXIMUM
#  endif
#  if (defined __cplusplus && ! defined EXIT_SUCCESS \
       && ! ((defined YYMALLOC || defined malloc) \
             && (defined YYFREE || defined free)))
#   include <stdlib.h> /* INFRINGES ON USER NAME SPACE */
#   ifndef EXIT_SUCCESS
#    define EXIT_SUCCESS 0
#   endif
#  endif
#  ifndef YYMALLOC
#   define YYMALLOC malloc
#   if ! defined malloc && ! defined EXIT_SUCCESS
void *malloc (YYSIZE_T); /* INFRINGES ON USER NAME SPACE */
#   endif
#  endif
#  ifndef YYFREE
#   define YYFREE free
#   if ! defined free && ! defined EXIT_SUCCESS
void free (void *); /* INFRINGES ON USER NAME SPACE */
#   endif
#  endif
# endif
#endif /* !defined yyoverflow */

#if (! defined yyoverflow \
     && (! defined __cplusplus \
         || (defined YYSTYPE_IS_TRIVIAL && YYSTYPE_IS_TRIVIAL)))

/* A type that is properly aligned for any stack member.  */
union yyalloc
{
  yy_state_t yyss_alloc;
  YYSTYPE yyvs_alloc;
};

/* The size of the maximum gap between one aligned stack and the next.  */
# define YYSTACK_GAP_MAXIMUM (YYSIZEOF (union yyalloc) - 1)

/* The size of an array large to enough to hold all stacks, each with
   N elements.  */
# define YYSTACK_BYTES(N) \
     ((N) * (YYSIZEOF (yy_state_t) + YYSIZEOF (YYSTYPE)) \
      + YYSTACK_GAP_MAXIMUM)

# define YYCOPY_NEEDED 1

/* Relocate STACK from its old location to the new one.  The
   local variables YYSIZE and YYSTACKSIZE give the old and new number of
   elements in the stack, and YYPTR gives the new location of the
   stack.  Advance YYPTR to a properly aligned location for the next
   stack.  */
# define YYSTACK_RELOCATE(Stack_alloc, Stack)                           \
    do                                                                  \
      {                                                                 \
        YYPTRDIFF_T yynewbytes;                                         \
        YYCOPY (&yyptr->Stack_alloc, Stack, yysize);                    \
        Stack = &yyptr->Stack_alloc;                                    \
        yynewbytes = yystacksize * YYSIZEOF (*Stack) + YYSTACK_GAP_MAXIMUM; \
        yyptr += yynewbytes / YYSIZEOF (*yyptr);                        \
      }                                                                 \
    while (0)

#endif

#if defined YYCOPY_NEEDED && YYCOPY_NEEDED
/* Copy COUNT objects from SRC to DST.  The source and destination do
   not overlap.  */
# ifndef YYCOPY
#  if defined __GNUC__ && 1 < __GNUC__
#   define YYCOPY(Dst, Src, Count) \
      __builtin_memcpy (Dst, Src, YY_CAST (YYSIZE_T, (Count)) * sizeof (*(Src)))
#  else
#   define YYCOPY(Dst, Src, Count)              \
      do                                        \
        {                                       \
          YYPTRDIFF_T yyi;                      \
          for (yyi = 0; yyi < (Count); yyi++)   \
            (Dst)[yyi] = (Src)[yyi];            \
        }                                       \
      while (0)
#  endif
# endif
#endif /* !YYCOPY_NEEDED */

/* YYFINAL -- State number of the termination state.  */
#define YYFINAL  39
/* YYLAST -- Last index in YYTABLE.  */
#define YYLAST   235

/* YYNTOKENS -- Number of terminals.  */
#define YYNTOKENS  50
/* YYNNTS -- Number of nonterminals.  */
#define YYNNTS  20
/* YYNRULES -- Number of rules.  */
#define YYNRULES  72
/* YYNSTATES -- Number of states.  */
#define YYNSTATES  153

/* YYMAXUTOK -- Last valid token kind.  */
#define YYMAXUTOK   304


/* YYTRANSLATE(TOKEN-NUM) -- Symbol number corresponding to TOKEN-NUM
   as returned by yylex, with out-of-bounds checking.  */
#define YYTRANSLATE(YYX)                                \
  (0 <= (YYX) && (YYX) <= YYMAXUTOK                     \
   ? YY_CAST (yysymbol_kind_t, yytranslate[YYX])        \
   : YYSYMBOL_YYUNDEF)

/* YYTRANSLATE[TOKEN-NUM] -- Symbol number corresponding to TOKEN-NUM
   as returned by yylex.  */
static const yytype_int8 yytranslate[] =
{
       0,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     2,     2,     2,     2,
       2,     2,     2,     2,     2,     2,     1,     3,     4,     5,
       6,     7,     8,     9,    10,    11,    12,    13,    14,    15,
      16,    17,    18,    19,    20,    21,    22,    23,    24,    25,
      26,    27,    28,    29,    30,    31,    32,    33,    34,    35,
      36,    37,    38,    39,    40,    41,    42,    43,    44,    45,
      46,    47,    48,    49,     2
};

#if YYDEBUG
/* YYRLINE[YYN] -- Source line where rule number YYN was defined.  */
static const yytype_int16 yyrline[] =
{
       0,   138,   138,   139,   143,   144,   148,   149,   150,   152,
     157,   158,   159,   160,   165,   170,   172,   174,   176,   178,
     180,   182,   184,   186,   188,   190,   192,   189,   201,   202,
     203,   204,   208,   209,   210,   211,   212,   213,   214,   215,
     216,   217,   218,   219,   220,   221,   225,   226,   234,   235,
     237,   242,   243,   248,   252,   253,   257,   260,   259,   266,
     267,   269,   273,   274,   278,   279,   280,   281,   282,   283,
     284,   288,   289
};
#endif

/** Accessing symbol of state STATE.  */
#define YY_ACCESSING_SYMBOL(State) YY_CAST (yysymbol_kind_t, yystos[State])

#if YYDEBUG || 0
/* The user-facing name of the symbol whose (internal) number is
   YYSYMBOL.  No bounds checking.  */
static const char *yysymbol_name (yysymbol_kind_t yysymbol) YY_ATTRIBUTE_UNUSED;

/* YYTNAME[SYMBOL-NUM] -- String name of the symbol SYMBOL-NUM.
   First, the terminals, then, starting at YYNTOKENS, nonterminals.  */
static const char *const yytname[] =
{
  "\"end of file\"", "error", "\"invalid token\"", "\"!\"", "\"!=\"",
  "\"&\"", "\"&&\"", "\"(\"", "\")\"", "\"+=\"", "\":\"", "\";\"", "\"<\"",
  "\"<=\"", "\"=\"", "\">\"", "\">=\"", "\"?=\"", "\"[\"", "\"]\"",
  "\"actions\"", "\"bind\"", "\"break\"", "\"case\"", "\"continue\"",
  "\"default\"", "\"else\"", "\"existing\"", "\"for\"", "\"if\"",
  "\"ignore\"", "\"in\"", "\"include\"", "\"local\"", "\"maxline\"",
  "\"on\"", "\"piecemeal\"", "\"quietly\"", "\"return\"", "\"rule\"",
  "\"switch\"", "\"together\"", "\"updated\"", "\"while\"", "\"{\"",
  "\"|\"", "\"||\"", "\"}\"", "ARG", "STRING", "$accept", "file", "block",
  "statements", "statement", "@1", "@2", "assign", "condition", "cases",
  "params", "arglists", "list", "words", "word", "@3", "bracket_call",
  "flags", "flag", "bind_clause", YY_NULLPTR
};

static const char *
yysymbol_name (yysymbol_kind_t yysymbol)
{
  return yytname[yysymbol];
}
#endif

#define YYPACT_NINF (-64)

#define yypact_value_is_default(Yyn) \
  ((Yyn) == YYPACT_NINF)

#define YYTABLE_NINF (-1)

#define yytable_value_is_error(Yyn) \
  0

/* YYPACT[STATE-NUM] -- Index in YYTABLE of the portion describing
   STATE-NUM.  */
static const yytype_int16 yypact[] =
{
     138,   -64,   -64,   -64,   -64,   -21,     8,   -64,   -64,     7,
     -64,   -15,   -64,     8,   138,   -64,    35,   -64,   138,   101,
     -14,   180,    30,     7,    36,    15,     8,     8,    24,    17,
      40,     5,   165,    42,     9,    22,   119,    25,   -64,   -64,
     -64,   -64,   -64,   -64,    57,   -64,   -64,    62,    64,     7,
     -64,    58,   -64,   -64,    37,   -64,   -64,   -64,   -64,    63,
     -64,   -64,   -64,   -64,   -64,   -64,   134,     8,     8,     8,
       8,     8,     8,     8,     8,   138,     8,     8,   -64,   -64,
     138,   -64,   -64,   -64,    68,    39,    65,   138,   -64,   -64,
     181,    75,   -64,   -64,     4,   -64,   -64,   -64,   -64,    45,
      46,   -64,    48,   139,   139,   -64,   -64,    48,   -64,   -64,
      44,   219,   219,   -64,   -64,    81,     9,   138,    47,    50,
      51,   -64,   -64,   -64,   -64,   -64,   -64,   -64,   138,    67,
     138,   -64,    60,   103,   -64,   -64,   100,   -64,   -64,    71,
      69,   165,   -64,   -64,   138,   -64,   -64,   -64,   -64,    65,
      74,   -64,   -64
};

/* YYDEFACT[STATE-NUM] -- Default reduction number in state STATE-NUM.
   Performed when YYTABLE does not specify something else to do.  Zero
   means the default is an error.  */
static const yytype_int8 yydefact[] =
{
       2,    57,    62,    54,    54,     0,     0,    54,    54,     0,
      54,     0,    54,     0,     4,    56,     0,     3,     6,    54,
       0,     0,     0,    53,     0,     0,     0,     0,     0,    32,
       0,     0,     0,     0,    48,     0,     0,     0,     5,     1,
       7,    29,    28,    30,     0,    54,    54,     0,    51,     0,
      54,     0,    69,    66,     0,    68,    67,    65,    64,    71,
      63,    15,    55,    16,    54,    44,     0,     0,     0,     0,
       0,     0,     0,     0,     0,     4,     0,     0,    54,    11,
       4,    54,    24,    17,    50,     0,    46,     4,    10,    31,
       0,     0,    12,    54,     0,    59,    58,    70,    54,     0,
       0,    45,    34,    39,    40,    35,    36,    33,    37,    38,
       0,    41,    42,    43,     8,     0,    48,     4,     0,     0,
       0,    54,    13,    52,    54,    54,    72,    25,     4,    20,
       4,    49,     0,     0,    19,    22,     0,    61,    60,     0,
       0,     0,     9,    23,     4,    14,    26,    18,    21,    46,
       0,    47,    27
};

/* YYPGOTO[NTERM-NUM].  */
static const yytype_int8 yypgoto[] =
{
     -64,   -64,   -63,    13,   -29,   -64,   -64,    55,    32,   -35,
      11,   -43,    -2,   -64,     0,   -64,   -64,   -64,   -64,   -64
};

/* YYDEFGOTO[NTERM-NUM].  */
static const yytype_uint8 yydefgoto[] =
{
       0,    16,    37,    38,    18,   139,   150,    46,    28,   119,
      85,    47,    48,    23,    29,    20,    51,    21,    60,    99
};

/* YYTABLE[YYPACT[STATE-NUM]] -- What to do in state STATE-NUM.  If
   positive, shift that token.  If negative, reduce the rule whose
   number is the opposite.  If YYTABLE_NINF, syntax error.  */
static const yytype_uint8 yytable[] =
{
      19,    22,    24,    82,     1,    30,    31,    95,    33,    32,
      35,    26,   110,    17,    19,    27,    80,   114,    19,    81,
      50,    49,     1,    62,   120,     1,     1,    25,    67,    68,
      69,    40,    19,    34,    15,    39,    70,    71,    72,    73,
      74,    61,   124,    90,    91,    36,    64,    63,    78,    94,
     123,    79,    15,    83,   132,    15,    15,    84,    65,    66,
      70,    71,   100,    73,    74,   140,    86,   142,    75,    76,
      77,    89,    88,    92,    93,    19,   113,    96,   116,   115,
      19,   149,   138,   117,    98,    97,   122,    19,   118,   127,
     128,   129,   130,   141,   125,   133,   126,   134,   135,   102,
     103,   104,   105,   106,   107,   108,   109,   143,   111,   112,
      41,   145,   148,   144,   151,    42,   147,    19,    43,   136,
     146,   152,   137,    67,    68,    69,    44,   131,    19,     0,
      19,    70,    71,    72,    73,    74,    45,     0,    67,    68,
      69,    19,   101,    67,    19,   121,    70,    71,    72,    73,
      74,    70,    71,    72,    73,    74,     1,     0,     2,     0,
       3,     0,     4,    87,    76,    77,     5,     6,     0,     0,
       7,     8,     0,     9,     0,     0,    10,    11,    12,    76,
      77,    13,    14,     1,     0,     2,    15,     3,     0,     4,
      41,     0,     0,     5,     6,    42,     0,     7,    43,     0,
       9,     0,     0,    10,    11,    12,    44,    52,    13,    14,
      53,     0,     0,    15,    54,     0,    55,    56,     0,     0,
       0,    57,    58,    67,    68,    69,     0,     0,    59,     0,
       0,    70,    71,    72,    73,    74
};

static const yytype_int16 yycheck[] =
{
       0,     3,     4,    32,    18,     7,     8,    50,    10,     9,
      12,     3,    75,     0,    14,     7,    11,    80,    18,    14,
      20,    35,    18,    23,    87,    18,    18,    48,     4,     5,
       6,    18,    32,    48,    48,     0,    12,    13,    14,    15,
      16,    11,    38,    45,    46,    13,    31,    11,    31,    49,
      93,    11,    48,    11,   117,    48,    48,    48,    26,    27,
      12,    13,    64,    15,    16,   128,    44,   130,    44,    45,
      46,    14,    47,    11,    10,    75,    78,    19,    10,    81,
      80,   144,   125,    44,    21,    48,    11,    87,    23,    44,
      44,    47,    11,    26,    94,    48,    98,    47,    47,    67,
      68,    69,    70,    71,    72,    73,    74,    47,    76,    77,
       9,    11,   141,    10,   149,    14,    47,   117,    17,   121,
      49,    47,   124,     4,     5,     6,    25,   116,   128,    -1,
     130,    12,    13,    14,    15,    16,    35,    -1,     4,     5,
       6,   141,     8,     4,   144,    90,    12,    13,    14,    15,
      16,    12,    13,    14,    15,    16,    18,    -1,    20,    -1,
      22,    -1,    24,    44,    45,    46,    28,    29,    -1,    -1,
      32,    33,    -1,    35,    -1,    -1,    38,    39,    40,    45,
      46,    43,    44,    18,    -1,    20,    48,    22,    -1,    24,
       9,    -1,    -1,    28,    29,    14,    -1,    32,    17,    -1,
      35,    -1,    -1,    38,    39,    40,    25,    27,    43,    44,
      30,    -1,    -1,    48,    34,    -1,    36,    37,    -1,    -1,
      -1,    41,    42,     4,     5,     6,    -1,    -1,    48,    -1,
      -1,    12,    13,    14,    15,    16
};

/* YYSTOS[STATE-NUM] -- The symbol kind of the accessing symbol of
   state STATE-NUM.  */
static const yytype_int8 yystos[] =
{
       0,    18,    20,    22,    24,    28,    29,    32,    33,    35,
      38,    39,    40,    43,    44,    48,    51,    53,    54,    64,
      65,    67,    62,    63,    62,    48,     3,     7,    58,    64,
      62,    62,    64,    62,    48,    62,    58,    52,    53,     0,
      53,     9,    14,    17,    25,    35,    57,    61,    62,    35,
      64,    66,    27,    30,    34,    36,    37,    41,    42,    48,
      68,    11,    64,    11,    31,    58,    58,     4,     5,     6,
      12,    13,    14,    15,    16,    44,    45,    46,    31,    11,
      11,    14,    54,    11,    48,    60,    44,    44,    47,    14,
      62,    62,    11,    10,    64,    61,    19,    48,    21,    69,
      62,     8,    58,    58,    58,    58,    58,    58,    58,    58,
      52,    58,    58,    62,    52,    62,    10,    44,    23,    59,
      52,    57,    11,    61,    38,    64,    62,    44,    44,    47,
      11,    60,    52,    48,    47,    47,    62,    62,    61,    55,
      52,    26,    52,    47,    10,    11,    49,    47,    54,    52,
      56,    59,    47
};

/* YYR1[RULE-NUM] -- Symbol kind of the left-hand side of rule RULE-NUM.  */
static const yytype_int8 yyr1[] =
{
       0,    50,    51,    51,    52,    52,    53,    53,    53,    53,
      54,    54,    54,    54,    54,    54,    54,    54,    54,    54,
      54,    54,    54,    54,    54,    55,    56,    54,    57,    57,
      57,    57,    58,    58,    58,    58,    58,    58,    58,    58,
      58,    58,    58,    58,    58,    58,    59,    59,    60,    60,
      60,    61,    61,    62,    63,    63,    64,    65,    64,    66,
      66,    66,    67,    67,    68,    68,    68,    68,    68,    68,
      68,    69,    69
};

/* YYR2[RULE-NUM] -- Number of symbols on the right-hand side of rule RULE-NUM.  */
static const yytype_int8 yyr2[] =
{
       0,     2,     0,     1,     0,     1,     1,     2,     4,     6,
       3,     3,     3,     4,     6,     3,     3,     3,     7,     5,
       5,     7,     5,     6,     3,     0,     0,     9,     1,     1,
       1,     2,     1,     3,     3,     3,     3,     3,     3,     3,
       3,     3,     3,     3,     2,     3,     0,     5,     0,     3,
       1,     1,     3,     1,     0,     2,     1,     0,     4,     2,
       4,     4,     0,     2,     1,     1,     1,     1,     1,     1,
       2,     0,     2
};


enum { YYENOMEM = -2 };

#define yyerrok         (yyerrstatus = 0)
#define yyclearin       (yychar = YYEMPTY)

#define YYACCEPT        goto yyacceptlab
#define YYABORT         goto yyabortlab
#define YYERROR         goto yyerrorlab
#define YYNOMEM         goto yyexhaustedlab


#define YYRECOVERING()  (!!yyerrstatus)

#define YYBACKUP(Token, Value)                                    \
  do                                                              \
    if (yychar == YYEMPTY)                                        \
      {                                                           \
        yychar = (Token);                                         \
        yylval = (Value);                                         \
        YYPOPSTACK (yylen);                                       \
        yystate = *yyssp;                                         \
        goto yybackup;                                            \
      }                                                           \
    else                                                          \
      {                                                           \
        yyerror (YY_("syntax error: cannot back up")); \
        YYERROR;                                                  \
      }                                                           \
  while (0)

/* Backward compatibility with an undocumented macro.
   Use YYerror or YYUNDEF. */
#define YYERRCODE YYUNDEF


/* Enable debugging if requested.  */
#if YYDEBUG

# ifndef YYFPRINTF
#  include <stdio.h> /* INFRINGES ON USER NAME SPACE */
#  define YYFPRINTF fprintf
# endif

# define YYDPRINTF(Args)                        \
do {                                            \
  if (yydebug)                                  \
    YYFPRINTF Args;                             \
} while (0)




# define YY_SYMBOL_PRINT(Title, Kind, Value, Location)                    \
do {                                                                      \
  if (yydebug)                                                            \
    {                                                                     \
      YYFPRINTF (stderr, "%s ", Title);                                   \
      yy_symbol_print (stderr,                                            \
                  Kind, Value); \
      YYFPRINTF (stderr, "\n");                                           \
    }                                                                     \
} while (0)


/*-----------------------------------.
| Print this symbol's value on YYO.  |
`-----------------------------------*/

static void
yy_symbol_value_print (FILE *yyo,
                       yysymbol_kind_t yykind, YYSTYPE const * const yyvaluep)
{
  FILE *yyoutput = yyo;
  YY_USE (yyoutput);
  if (!yyvaluep)
    return;
  YY_IGNORE_MAYBE_UNINITIALIZED_BEGIN
  YY_USE (yykind);
  YY_IGNORE_MAYBE_UNINITIALIZED_END
}


/*---------------------------.
| Print this symbol on YYO.  |
`---------------------------*/

static void
yy_symbol_print (FILE *yyo,
                 yysymbol_kind_t yykind, YYSTYPE const * const yyvaluep)
{
  YYFPRINTF (yyo, "%s %s (",
             yykind < YYNTOKENS ? "token" : "nterm", yysymbol_name (yykind));

  yy_symbol_value_print (yyo, yykind, yyvaluep);
  YYFPRINTF (yyo, ")");
}

/*------------------------------------------------------------------.
| yy_stack_print -- Print the state stack from its BOTTOM up to its |
| TOP (included).                                                   |
`------------------------------------------------------------------*/

static void
yy_stack_print (yy_state_t *yybottom, yy_state_t *yytop)
{
  YYFPRINTF (stderr, "Stack now");
  for (; yybottom <= yytop; yybottom++)
    {
      int yybot = *yybottom;
      YYFPRINTF (stderr, " %d", yybot);
    }
  YYFPRINTF (stderr, "\n");
}

# define YY_STACK_PRINT(Bottom, Top)                            \
do {                                                            \
  if (yydebug)                                                  \
    yy_stack_print ((Bottom), (Top));                           \
} while (0)


/*------------------------------------------------.
| Report that the YYRULE is going to be reduced.  |
`------------------------------------------------*/

static void
yy_reduce_print (yy_state_t *yyssp, YYSTYPE *yyvsp,
                 int yyrule)
{
  int yylno = yyrline[yyrule];
  int yynrhs = yyr2[yyrule];
  int yyi;
  YYFPRINTF (stderr, "Reducing stack by rule %d (line %d):\n",
             yyrule - 1, yylno);
  /* The symbols being reduced.  */
  for (yyi = 0; yyi < yynrhs; yyi++)
    {
      YYFPRINTF (stderr, "   $%d = ", yyi + 1);
      yy_symbol_print (stderr,
                       YY_ACCESSING_SYMBOL (+yyssp[yyi + 1 - yynrhs]),
                       &yyvsp[(yyi + 1) - (yynrhs)]);
      YYFPRINTF (stderr, "\n");
    }
}

# define YY_REDUCE_PRINT(Rule)          \
do {                                    \
  if (yydebug)                          \
    yy_reduce_print (yyssp, yyvsp, Rule); \
} while (0)

/* Nonzero means print parse trace.  It is left uninitialized so that
   multiple parsers can coexist.  */
int yydebug;
#else /* !YYDEBUG */
# define YYDPRINTF(Args) ((void) 0)
# define YY_SYMBOL_PRINT(Title, Kind, Value, Location)
# define YY_STACK_PRINT(Bottom, Top)
# define YY_REDUCE_PRINT(Rule)
#endif /* !YYDEBUG */


/* YYINITDEPTH -- initial size of the parser's stacks.  */
#ifndef YYINITDEPTH
# define YYINITDEPTH 200
#endif

/* YYMAXDEPTH -- maximum size the stacks can grow to (effective only
   if the built-in stack extension method is used).

   Do not make this value too large; the results are undefined if
   YYSTACK_ALLOC_MAXIMUM < YYSTACK_BYTES (YYMAXDEPTH)
   evaluated with infinite-precision integer arithmetic.  */

#ifndef YYMAXDEPTH
# define YYMAXDEPTH 10000
#endif






/*-----------------------------------------------.
| Release the memory associated to this symbol.  |
`-----------------------------------------------*/

static void
yydestruct (const char *yymsg,
            yysymbol_kind_t yykind, YYSTYPE *yyvaluep)
{
  YY_USE (yyvaluep);
  if (!yymsg)
    yymsg = "Deleting";
  YY_SYMBOL_PRINT (yymsg, yykind, yyvaluep, yylocationp);

  YY_IGNORE_MAYBE_UNINITIALIZED_BEGIN
  switch (yykind)
    {
    case YYSYMBOL_block: /* block  */
            { if ((*yyvaluep).parse) parse_release((*yyvaluep).parse); }
        break;

    case YYSYMBOL_statements: /* statements  */
            { if ((*yyvaluep).parse) parse_release((*yyvaluep).parse); }
        break;

    case YYSYMBOL_statement: /* statement  */
            { if ((*yyvaluep).parse) parse_release((*yyvaluep).parse); }
        break;

    case YYSYMBOL_condition: /* condition  */
            { if ((*yyvaluep).parse) parse_release((*yyvaluep).parse); }
        break;

    case YYSYMBOL_cases: /* cases  */
            { if ((*yyvaluep).parse) parse_release((*yyvaluep).parse); }
        break;

    case YYSYMBOL_params: /* params  */
            { if ((*yyvaluep).parse) parse_release((*yyvaluep).parse); }
        break;

    case YYSYMBOL_arglists: /* arglists  */
            { if ((*yyvaluep).parse) parse_release((*yyvaluep).parse); }
        break;

    case YYSYMBOL_list: /* list  */
            { if ((*yyvaluep).parse) parse_release((*yyvaluep).parse); }
        break;

    case YYSYMBOL_words: /* words  */
            { if ((*yyvaluep).parse) parse_release((*yyvaluep).parse); }
        break;

    case YYSYMBOL_word: /* word  */
            { if ((*yyvaluep).parse) parse_release((*yyvaluep).parse); }
        break;

    case YYSYMBOL_bracket_call: /* bracket_call  */
            { if ((*yyvaluep).parse) parse_release((*yyvaluep).parse); }
        break;

    case YYSYMBOL_bind_clause: /* bind_clause  */
            { if ((*yyvaluep).parse) parse_release((*yyvaluep).parse); }
        break;

      default:
        break;
    }
  YY_IGNORE_MAYBE_UNINITIALIZED_END
}


/* Lookahead token kind.  */
int yychar;

/* The semantic value of the lookahead symbol.  */
YYSTYPE yylval;
/* Number of syntax errors so far.  */
int yynerrs;




/*----------.
| yyparse.  |
`----------*/

int
yyparse (void)
{
    yy_state_fast_t yystate = 0;
    /* Number of tokens to shift before error messages enabled.  */
    int yyerrstatus = 0;

    /* Refer to the stacks through separate pointers, to allow yyoverflow
       to reallocate them elsewhere.  */

    /* Their size.  */
    YYPTRDIFF_T yystacksize = YYINITDEPTH;

    /* The state stack: array, bottom, top.  */
    yy_state_t yyssa[YYINITDEPTH];
    yy_state_t *yyss = yyssa;
    yy_state_t *yyssp = yyss;

    /* The semantic value stack: array, bottom, top.  */
    YYSTYPE yyvsa[YYINITDEPTH];
    YYSTYPE *yyvs = yyvsa;
    YYSTYPE *yyvsp = yyvs;

  int yyn;
  /* The return value of yyparse.  */
  int yyresult;
  /* Lookahead symbol kind.  */
  yysymbol_kind_t yytoken = YYSYMBOL_YYEMPTY;
  /* The variables used to return semantic value and location from the
     action routines.  */
  YYSTYPE yyval;



#define YYPOPSTACK(N)   (yyvsp -= (N), yyssp -= (N))

  /* The number of symbols on the RHS of the reduced rule.
     Keep to zero when no symbol should be popped.  */
  int yylen = 0;

  YYDPRINTF ((stderr, "Starting parse\n"));

  yychar = YYEMPTY; /* Cause a token to be read.  */

  goto yysetstate;


/*------------------------------------------------------------.
| yynewstate -- push a new state, which is found in yystate.  |
`------------------------------------------------------------*/
yynewstate:
  /* In all cases, when you get here, the value and location stacks
     have just been pushed.  So pushing a state here evens the stacks.  */
  yyssp++;


/*--------------------------------------------------------------------.
| yysetstate -- set current state (the top of the stack) to yystate.  |
`--------------------------------------------------------------------*/
yysetstate:
  YYDPRINTF ((stderr, "Entering state %d\n", yystate));
  YY_ASSERT (0 <= yystate && yystate < YYNSTATES);
  YY_IGNORE_USELESS_CAST_BEGIN
  *yyssp = YY_CAST (yy_state_t, yystate);
  YY_IGNORE_USELESS_CAST_END
  YY_STACK_PRINT (yyss, yyssp);

  if (yyss + yystacksize - 1 <= yyssp)
#if !defined yyoverflow && !defined YYSTACK_RELOCATE
    YYNOMEM;
#else
    {
      /* Get the current used size of the three stacks, in elements.  */
      YYPTRDIFF_T yysize = yyssp - yyss + 1;

# if defined yyoverflow
      {
        /* Give user a chance to reallocate the stack.  Use copies of
           these so that the &'s don't force the real ones into
           memory.  */
        yy_state_t *yyss1 = yyss;
        YYSTYPE *yyvs1 = yyvs;

        /* Each stack pointer address is followed by the size of the
           data in use in that stack, in bytes.  This used to be a
           conditional around just the two extra args, but that might
           be undefined if yyoverflow is a macro.  */
        yyoverflow (YY_("memory exhausted"),
                    &yyss1, yysize * YYSIZEOF (*yyssp),
                    &yyvs1, yysize * YYSIZEOF (*yyvsp),
                    &yystacksize);
        yyss = yyss1;
        yyvs = yyvs1;
      }
# else /* defined YYSTACK_RELOCATE */
      /* Extend the stack our own way.  */
      if (YYMAXDEPTH <= yystacksize)
        YYNOMEM;
      yystacksize *= 2;
      if (YYMAXDEPTH < yystacksize)
        yystacksize = YYMAXDEPTH;

      {
        yy_state_t *yyss1 = yyss;
        union yyalloc *yyptr =
          YY_CAST (union yyalloc *,
                   YYSTACK_ALLOC (YY_CAST (YYSIZE_T, YYSTACK_BYTES (yystacksize))));
        if (! yyptr)
          YYNOMEM;
        YYSTACK_RELOCATE (yyss_alloc, yyss);
        YYSTACK_RELOCATE (yyvs_alloc, yyvs);
#  undef YYSTACK_RELOCATE
        if (yyss1 != yyssa)
          YYSTACK_FREE (yyss1);
      }
# endif

      yyssp = yyss + yysize - 1;
      yyvsp = yyvs + yysize - 1;

      YY_IGNORE_USELESS_CAST_BEGIN
      YYDPRINTF ((stderr, "Stack size increased to %ld\n",
                  YY_CAST (long, yystacksize)));
      YY_IGNORE_USELESS_CAST_END

      if (yyss + yystacksize - 1 <= yyssp)
        YYABORT;
    }
#endif /* !defined yyoverflow && !defined YYSTACK_RELOCATE */


  if (yystate == YYFINAL)
    YYACCEPT;

  goto yybackup;


/*-----------.
| yybackup.  |
`-----------*/
yybackup:
  /* Do appropriate processing given the current state.  Read a
     lookahead token if we need one and don't already have one.  */

  /* First try to decide what to do without reference to lookahead token.  */
  yyn = yypact[yystate];
  if (yypact_value_is_default (yyn))
    goto yydefault;

  /* Not known => get a lookahead token if don't already have one.  */

  /* YYCHAR is either empty, or end-of-input, or a valid lookahead.  */
  if (yychar == YYEMPTY)
    {
      YYDPRINTF ((stderr, "Reading a token\n"));
      yychar = yylex ();
    }

  if (yychar <= YYEOF)
    {
      yychar = YYEOF;
      yytoken = YYSYMBOL_YYEOF;
      YYDPRINTF ((stderr, "Now at end of input.\n"));
    }
  else if (yychar == YYerror)
    {
      /* The scanner already issued an error message, process directly
         to error recovery.  But do not keep the error token as
         lookahead, it is too special and may lead us to an endless
         loop in error recovery. */
      yychar = YYUNDEF;
      yytoken = YYSYMBOL_YYerror;
      goto yyerrlab1;
    }
  else
    {
      yytoken = YYTRANSLATE (yychar);
      YY_SYMBOL_PRINT ("Next token is", yytoken, &yylval, &yylloc);
    }

  /* If the proper action on seeing token YYTOKEN is to reduce or to
     detect an error, take that action.  */
  yyn += yytoken;
  if (yyn < 0 || YYLAST < yyn || yycheck[yyn] != yytoken)
    goto yydefault;
  yyn = yytable[yyn];
  if (yyn <= 0)
    {
      if (yytable_value_is_error (yyn))
        goto yyerrlab;
      yyn = -yyn;
      goto yyreduce;
    }

  /* Count tokens shifted since error; after three, turn off error
     status.  */
  if (yyerrstatus)
    yyerrstatus--;

  /* Shift the lookahead token.  */
  YY_SYMBOL_PRINT ("Shifting", yytoken, &yylval, &yylloc);
  yystate = yyn;
  YY_IGNORE_MAYBE_UNINITIALIZED_BEGIN
  *++yyvsp = yylval;
  YY_IGNORE_MAYBE_UNINITIALIZED_END

  /* Discard the shifted token.  */
  yychar = YYEMPTY;
  goto yynewstate;


/*-----------------------------------------------------------.
| yydefault -- do the default action for the current state.  |
`-----------------------------------------------------------*/
yydefault:
  yyn = yydefact[yystate];
  if (yyn == 0)
    goto yyerrlab;
  goto yyreduce;


/*-----------------------------.
| yyreduce -- do a reduction.  |
`-----------------------------*/
yyreduce:
  /* yyn is the number of a rule to reduce with.  */
  yylen = yyr2[yyn];

  /* If YYLEN is nonzero, implement the default value of the action:
     '$$ = $1'.

     Otherwise, the following line sets YYVAL to garbage.
     This behavior is undocumented and Bison
     users should not rely upon it.  Assigning to YYVAL
     unconditionally makes the parser a bit smaller, and it avoids a
     GCC warning that YYVAL may be used uninitialized.  */
  yyval = yyvsp[1-yylen];


  YY_REDUCE_PRINT (yyn);
  switch (yyn)
    {
  case 2: /* file: %empty  */
                            { yyval.parse = nullptr; parsed_tree = nullptr; }
    break;

  case 3: /* file: statements  */
                            { parsed_tree = yyvsp[0].parse; yyval.parse = nullptr; }
    break;

  case 4: /* block: %empty  */
                            { yyval.parse = empty(); }
    break;

  case 7: /* statements: statement statements  */
                            { yyval.parse = node(eval_sequence, yyvsp[-1].parse, yyvsp[0].parse, nullptr); }
    break;

  case 8: /* statements: "local" list ";" block  */
        { yyval.parse = node(eval_local, yyvsp[-2].parse, empty(), yyvsp[0].parse); }
    break;

  case 9: /* statements: "local" list "=" list ";" block  */
        { yyval.parse = node(eval_local, yyvsp[-4].parse, yyvsp[-2].parse, yyvsp[0].parse); }
    break;

  case 10: /* statement: "{" block "}"  */
                            { yyval.parse = yyvsp[-1].parse; }
    break;

  case 11: /* statement: "include" list ";"  */
                            { yyval.parse = node(eval_include, yyvsp[-1].parse, nullptr, nullptr); }
    break;

  case 12: /* statement: word arglists ";"  */
                            { yyval.parse = node(eval_rule_call, yyvsp[-2].parse, yyvsp[-1].parse, nullptr); }
    break;

  case 13: /* statement: word assign list ";"  */
        {
            yyval.parse = node(eval_assign, yyvsp[-3].parse, yyvsp[-1].parse, nullptr);
            yyval.parse->number = yyvsp[-2].number;
        }
    break;

  case 14: /* statement: word "on" list assign list ";"  */
        {
            yyval.parse = node(eval_assign_on_targets, yyvsp[-5].parse, yyvsp[-3].parse, yyvsp[-1].parse);
            yyval.parse->number = yyvsp[-2].number;
        }
    break;

  case 15: /* statement: "break" list ";"  */
        { yyval.parse = parse_node_new(eval_jump, yyvsp[-1].parse, nullptr, nullptr, nullptr, nullptr, JUMP_BREAK); }
    break;

  case 16: /* statement: "continue" list ";"  */
        { yyval.parse = parse_node_new(eval_jump, yyvsp[-1].parse, nullptr, nullptr, nullptr, nullptr, JUMP_CONTINUE); }
    break;

  case 17: /* statement: "return" list ";"  */
        { yyval.parse = parse_node_new(eval_jump, yyvsp[-1].parse, nullptr, nullptr, nullptr, nullptr, JUMP_RETURN); }
    break;

  case 18: /* statement: "for" ARG "in" list "{" block "}"  */
        { yyval.parse = parse_node_new(eval_for, yyvsp[-3].parse, yyvsp[-1].parse, nullptr, yyvsp[-5].string, nullptr, 0); }
    break;

  case 19: /* statement: "switch" list "{" cases "}"  */
        { yyval.parse = node(eval_switch, yyvsp[-3].parse, yyvsp[-1].parse, nullptr); }
    break;

  case 20: /* statement: "if" condition "{" block "}"  */
        { yyval.parse = node(eval_if, yyvsp[-3].parse, yyvsp[-1].parse, empty()); }
    break;

  case 21: /* statement: "if" condition "{" block "}" "else" statement  */
        { yyval.parse = node(eval_if, yyvsp[-5].parse, yyvsp[-3].parse, yyvsp[0].parse); }
    break;

  case 22: /* statement: "while" condition "{" block "}"  */
        { yyval.parse = node(eval_while, yyvsp[-3].parse, yyvsp[-1].parse, nullptr); }
    break;

  case 23: /* statement: "rule" ARG params "{" block "}"  */
        { yyval.parse = parse_node_new(eval_rule_definition, yyvsp[-3].parse, yyvsp[-1].parse, nullptr, yyvsp[-4].string, nullptr, 0); }
    break;

  case 24: /* statement: "on" word statement  */
                            { yyval.parse = node(eval_on, yyvsp[-1].parse, yyvsp[0].parse, nullptr); }
    break;

  case 25: /* @1: %empty  */
        { scan_action_of(yyvsp[-2].string); yyval.parse = nullptr; }
    break;

  case 26: /* @2: %empty  */
        { set_scan_mode(normal_mode); yyval.parse = nullptr; }
    break;

  case 27: /* statement: "actions" flags ARG bind_clause "{" @1 STRING @2 "}"  */
        {
            yyval.parse = parse_node_new(eval_actions_definition, yyvsp[-5].parse, nullptr, nullptr,
                                      yyvsp[-6].string, yyvsp[-2].string, yyvsp[-7].number);
        }
    break;

  case 28: /* assign: "="  */
                            { yyval.parse = nullptr; yyval.number = 0; }
    break;

  case 29: /* assign: "+="  */
                            { yyval.parse = nullptr; yyval.number = 1; }
    break;

  case 30: /* assign: "?="  */
                            { yyval.parse = nullptr; yyval.number = 2; }
    break;

  case 31: /* assign: "default" "="  */
                            { yyval.parse = nullptr; yyval.number = 2; }
    break;

  case 32: /* condition: word  */
                            { yyval.parse = condition(COND_NONEMPTY, yyvsp[0].parse, empty()); }
    break;

  case 33: /* condition: condition "=" condition  */
                                          { yyval.parse = condition(COND_EQUAL, yyvsp[-2].parse, yyvsp[0].parse); }
    break;

  case 34: /* condition: condition "!=" condition  */
                                          { yyval.parse = condition(COND_NOT_EQUAL, yyvsp[-2].parse, yyvsp[0].parse); }
    break;

  case 35: /* condition: condition "<" condition  */
                                          { yyval.parse = condition(COND_LESS, yyvsp[-2].parse, yyvsp[0].parse); }
    break;

  case 36: /* condition: condition "<=" condition  */
                                          { yyval.parse = condition(COND_LESS_EQUAL, yyvsp[-2].parse, yyvsp[0].parse); }
    break;

  case 37: /* condition: condition ">" condition  */
                                          { yyval.parse = condition(COND_MORE, yyvsp[-2].parse, yyvsp[0].parse); }
    break;

  case 38: /* condition: condition ">=" condition  */
                                          { yyval.parse = condition(COND_MORE_EQUAL, yyvsp[-2].parse, yyvsp[0].parse); }
    break;

  case 39: /* condition: condition "&" condition  */
                                          { yyval.parse = condition(COND_AND, yyvsp[-2].parse, yyvsp[0].parse); }
    break;

  case 40: /* condition: condition "&&" condition  */
                                          { yyval.parse = condition(COND_AND, yyvsp[-2].parse, yyvsp[0].parse); }
    break;

  case 41: /* condition: condition "|" condition  */
                                          { yyval.parse = condition(COND_OR, yyvsp[-2].parse, yyvsp[0].parse); }
    break;

  case 42: /* condition: condition "||" condition  */
                                          { yyval.parse = condition(COND_OR, yyvsp[-2].parse, yyvsp[0].parse); }
    break;

  case 43: /* condition: word "in" list  */
                                          { yyval.parse = condition(COND_IN, yyvsp[-2].parse, yyvsp[0].parse); }
    break;

  case 44: /* condition: "!" condition  */
                                          { yyval.parse = condition(COND_NOT, yyvsp[0].parse, empty()); }
    break;

  case 45: /* condition: "(" condition ")"  */
                                          { yyval.parse = yyvsp[-1].parse; }
    break;

  case 46: /* cases: %empty  */
                            { yyval.parse = nullptr; }
    break;

  case 47: /* cases: "case" ARG ":" block cases  */
        {
            ParseNode* one = parse_node_new(nullptr, yyvsp[-1].parse, nullptr, nullptr, yyvsp[-3].string, nullptr, 0);
            yyval.parse = node(nullptr, one, yyvsp[0].parse, nullptr);
        }
    break;

  case 48: /* params: %empty  */
                            { yyval.parse = nullptr; }
    break;

  case 49: /* params: ARG ":" params  */
        { yyval.parse = parse_node_new(nullptr, yyvsp[0].parse, nullptr, nullptr, yyvsp[-2].string, nullptr, 0); }
    break;

  case 50: /* params: ARG  */
        { yyval.parse = parse_node_new(nullptr, nullptr, nullptr, nullptr, yyvsp[0].string, nullptr, 0); }
    break;

  case 51: /* arglists: list  */
                            { yyval.parse = node(nullptr, nullptr, yyvsp[0].parse, nullptr); }
    break;

  case 52: /* arglists: list ":" arglists  */
                            { yyval.parse = node(nullptr, yyvsp[0].parse, yyvsp[-2].parse, nullptr); }
    break;

  case 53: /* list: words  */
                            { yyval.parse = yyvsp[0].parse; set_scan_mode(normal_mode); }
    break;

  case 54: /* words: %empty  */
                            { set_scan_mode(list_mode); yyval.parse = empty(); }
    break;

  case 55: /* words: words word  */
                            { yyval.parse = node(eval_join, yyvsp[-1].parse, yyvsp[0].parse, nullptr); }
    break;

  case 56: /* word: ARG  */
        { yyval.parse = parse_node_new(eval_word, nullptr, nullptr, nullptr, yyvsp[0].string, nullptr, 0); }
    break;

  case 57: /* @3: %empty  */
        { set_scan_mode(normal_mode); yyval.parse = nullptr; }
    break;

  case 58: /* word: "[" @3 bracket_call "]"  */
        { yyval.parse = yyvsp[-1].parse; }
    break;

  case 59: /* bracket_call: word arglists  */
                            { yyval.parse = node(eval_rule_call, yyvsp[-1].parse, yyvsp[0].parse, nullptr); }
    break;

  case 60: /* bracket_call: "on" word word arglists  */
        { yyval.parse = node(eval_on, yyvsp[-2].parse, node(eval_rule_call, yyvsp[-1].parse, yyvsp[0].parse, nullptr), nullptr); }
    break;

  case 61: /* bracket_call: "on" word "return" list  */
                            { yyval.parse = node(eval_on, yyvsp[-2].parse, yyvsp[0].parse, nullptr); }
    break;

  case 62: /* flags: %empty  */
                            { yyval.parse = nullptr; yyval.number = 0; }
    break;

  case 63: /* flags: flags flag  */
                            { yyval.parse = nullptr; yyval.number = yyvsp[-1].number | yyvsp[0].number; }
    break;

  case 64: /* flag: "updated"  */
                            { yyval.parse = nullptr; yyval.number = 0x01; }
    break;

  case 65: /* flag: "together"  */
                            { yyval.parse = nullptr; yyval.number = 0x02; }
    break;

  case 66: /* flag: "ignore"  */
                            { yyval.parse = nullptr; yyval.number = 0x04; }
    break;

  case 67: /* flag: "quietly"  */
                            { yyval.parse = nullptr; yyval.number = 0x08; }
    break;

  case 68: /* flag: "piecemeal"  */
                            { yyval.parse = nullptr; yyval.number = 0x10; }
    break;

  case 69: /* flag: "existing"  */
                            { yyval.parse = nullptr; yyval.number = 0x20; }
    break;

  case 70: /* flag: "maxline" ARG  */
                            { yyval.parse = nullptr; yyval.number = maxline_flags(yyvsp[0].string); }
    break;

  case 71: /* bind_clause: %empty  */
                            { yyval.parse = empty(); }
    break;

  case 72: /* bind_clause: "bind" list  */
                            { yyval.parse = yyvsp[0].parse; }
    break;



      default: break;
    }
  /* User semantic actions sometimes alter yychar, and that requires
     that yytoken be updated with the new translation.  We take the
     approach of translating immediately before every use of yytoken.
     One alternative is translating here after every semantic action,
     but that translation would be missed if the semantic action invokes
     YYABORT, YYACCEPT, or YYERROR immediately after altering yychar or
     if it invokes YYBACKUP.  In the case of YYABORT or YYACCEPT, an
     incorrect destructor might then be invoked immediately.  In the
     case of YYERROR or YYBACKUP, subsequent parser actions might lead
     to an incorrect destructor call or verbose syntax error message
     before the lookahead is translated.  */
  YY_SYMBOL_PRINT ("-> $$ =", YY_CAST (yysymbol_kind_t, yyr1[yyn]), &yyval, &yyloc);

  YYPOPSTACK (yylen);
  yylen = 0;

  *++yyvsp = yyval;

  /* Now 'shift' the result of the reduction.  Determine what state
     that goes to, based on the state we popped back to and the rule
     number reduced by.  */
  {
    const int yylhs = yyr1[yyn] - YYNTOKENS;
    const int yyi = yypgoto[yylhs] + *yyssp;
    yystate = (0 <= yyi && yyi <= YYLAST && yycheck[yyi] == *yyssp
               ? yytable[yyi]
               : yydefgoto[yylhs]);
  }

  goto yynewstate;


/*--------------------------------------.
| yyerrlab -- here on detecting error.  |
`--------------------------------------*/
yyerrlab:
  /* Make sure we have latest lookahead translation.  See comments at
     user semantic actions for why this is necessary.  */
  yytoken = yychar == YYEMPTY ? YYSYMBOL_YYEMPTY : YYTRANSLATE (yychar);
  /* If not already recovering from an error, report this error.  */
  if (!yyerrstatus)
    {
      ++yynerrs;
      yyerror (YY_("syntax error"));
    }

  if (yyerrstatus == 3)
    {
      /* If just tried and failed to reuse lookahead token after an
         error, discard it.  */

      if (yychar <= YYEOF)
        {
          /* Return failure if at end of input.  */
          if (yychar == YYEOF)
            YYABORT;
        }
      else
        {
          yydestruct ("Error: discarding",
                      yytoken, &yylval);
          yychar = YYEMPTY;
        }
    }

  /* Else will try to reuse lookahead token after shifting the error
     token.  */
  goto yyerrlab1;


/*---------------------------------------------------.
| yyerrorlab -- error raised explicitly by YYERROR.  |
`---------------------------------------------------*/
yyerrorlab:
  /* Pacify compilers when the user code never invokes YYERROR and the
     label yyerrorlab therefore never appears in user code.  */
  if (0)
    YYERROR;
  ++yynerrs;

  /* Do not reclaim the symbols of the rule whose action triggered
     this YYERROR.  */
  YYPOPSTACK (yylen);
  yylen = 0;
  YY_STACK_PRINT (yyss, yyssp);
  yystate = *yyssp;
  goto yyerrlab1;


/*-------------------------------------------------------------.
| yyerrlab1 -- common code for both syntax error and YYERROR.  |
`-------------------------------------------------------------*/
yyerrlab1:
  yyerrstatus = 3;      /* Each real token shifted decrements this.  */

  /* Pop stack until we find a state that shifts the error token.  */
  for (;;)
    {
      yyn = yypact[yystate];
      if (!yypact_value_is_default (yyn))
        {
          yyn += YYSYMBOL_YYerror;
          if (0 <= yyn && yyn <= YYLAST && yycheck[yyn] == YYSYMBOL_YYerror)
            {
              yyn = yytable[yyn];
              if (0 < yyn)
                break;
            }
        }

      /* Pop the current state because it cannot handle the error token.  */
      if (yyssp == yyss)
        YYABORT;


      yydestruct ("Error: popping",
                  YY_ACCESSING_SYMBOL (yystate), yyvsp);
      YYPOPSTACK (1);
      yystate = *yyssp;
      YY_STACK_PRINT (yyss, yyssp);
    }

  YY_IGNORE_MAYBE_UNINITIALIZED_BEGIN
  *++yyvsp = yylval;
  YY_IGNORE_MAYBE_UNINITIALIZED_END


  /* Shift the error token.  */
  YY_SYMBOL_PRINT ("Shifting", YY_ACCESSING_SYMBOL (yyn), yyvsp, yylsp);

  yystate = yyn;
  goto yynewstate;


/*-------------------------------------.
| yyacceptlab -- YYACCEPT comes here.  |
`-------------------------------------*/
yyacceptlab:
  yyresult = 0;
  goto yyreturnlab;


/*-----------------------------------.
| yyabortlab -- YYABORT comes here.  |
`-----------------------------------*/
yyabortlab:
  yyresult = 1;
  goto yyreturnlab;


/*-----------------------------------------------------------.
| yyexhaustedlab -- YYNOMEM (memory exhaustion) comes here.  |
`-----------------------------------------------------------*/
yyexhaustedlab:
  yyerror (YY_("memory exhausted"));
  yyresult = 2;
  goto yyreturnlab;


/*----------------------------------------------------------.
| yyreturnlab -- parsing is finished, clean up and return.  |
`----------------------------------------------------------*/
yyreturnlab:
  if (yychar != YYEMPTY)
    {
      /* Make sure we have latest lookahead translation.  See comments at
         user semantic actions for why this is necessary.  */
      yytoken = YYTRANSLATE (yychar);
      yydestruct ("Cleanup: discarding lookahead",
                  yytoken, &yylval);
    }
  /* Do not reclaim the symbols of the rule whose action triggered
     this YYABORT or YYACCEPT.  */
  YYPOPSTACK (yylen);
  YY_STACK_PRINT (yyss, yyssp);
  while (yyssp != yyss)
    {
      yydestruct ("Cleanup: popping",
                  YY_ACCESSING_SYMBOL (+*yyssp), yyvsp);
      YYPOPSTACK (1);
    }
#ifndef yyoverflow
  if (yyss != yyssa)
    YYSTACK_FREE (yyss);
#endif

  return yyresult;
}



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
