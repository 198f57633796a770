// Statement evaluation: the evaluation operation of every node kind, rule invocation
// and list comparison. Its only module-wide state is the depth of the debug-5 trace and the
// nesting depths of rule calls and includes, which are bounded.
#pragma once

#include "core/list.h"
#include "language/parse.h"

/// Condition operator codes (ParseNode number of a condition node).
enum ConditionOp {
    COND_NOT = 0,
    COND_AND,
    COND_OR,
    COND_NONEMPTY,
    COND_EQUAL,
    COND_NOT_EQUAL,
    COND_LESS,
    COND_LESS_EQUAL,
    COND_MORE,
    COND_MORE_EQUAL,
    COND_IN,
};

/// Jump status values.
enum JumpStatus { JUMP_NONE = 0, JUMP_BREAK = 1, JUMP_CONTINUE = 2, JUMP_RETURN = 3 };

List* eval_sequence(ParseNode* node, ListOfLists* args, int* jump);
List* eval_empty(ParseNode* node, ListOfLists* args, int* jump);
List* eval_word(ParseNode* node, ListOfLists* args, int* jump);
List* eval_join(ParseNode* node, ListOfLists* args, int* jump);
List* eval_condition(ParseNode* node, ListOfLists* args, int* jump);
List* eval_for(ParseNode* node, ListOfLists* args, int* jump);
List* eval_while(ParseNode* node, ListOfLists* args, int* jump);
List* eval_if(ParseNode* node, ListOfLists* args, int* jump);
List* eval_include(ParseNode* node, ListOfLists* args, int* jump);
List* eval_jump(ParseNode* node, ListOfLists* args, int* jump);
List* eval_local(ParseNode* node, ListOfLists* args, int* jump);
List* eval_on(ParseNode* node, ListOfLists* args, int* jump);
List* eval_rule_call(ParseNode* node, ListOfLists* args, int* jump);
List* eval_rule_definition(ParseNode* node, ListOfLists* args, int* jump);
List* eval_actions_definition(ParseNode* node, ListOfLists* args, int* jump);
List* eval_assign(ParseNode* node, ListOfLists* args, int* jump);
List* eval_assign_on_targets(ParseNode* node, ListOfLists* args, int* jump);
List* eval_switch(ParseNode* node, ListOfLists* args, int* jump);

/// Invokes the rule `name` with `args`; returns `results` with this call's result appended.
List* invoke_rule(const char* name, ListOfLists* args, List* results);

/// Compares two Lists element by element, a List that has ended giving empty strings.
int compare_lists(List* a, List* b);
