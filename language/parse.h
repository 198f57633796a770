// The parse tree and parse_file. A source is read to its end into a tree of
// reference-counted ParseNodes, then evaluated; rule bodies outlive their file's tree.
#pragma once

#include "core/list.h"

struct ParseNode;

/// The evaluation operation of a node kind: node, current arguments, jump status (read and
/// written). Returns a List owned by the caller.
using EvalFn = List* (*)(ParseNode* node, ListOfLists* args, int* jump);

struct ParseNode {
    EvalFn evaluate;  // nullptr for structural nodes
    ParseNode* left;
    ParseNode* right;
    ParseNode* third;
    const char* word;         // pooled: word, variable, rule name, case pattern, parameter
    const char* action_text;  // pooled command text of an actions definition
    int number;               // operator code, assignment mode, jump kind or action flags
    int refs;                 // reference count; 1 when created
};

/// A new node with refs 1.
ParseNode* parse_node_new(EvalFn evaluate, ParseNode* left, ParseNode* right, ParseNode* third,
                          const char* word, const char* action_text, int number);
void parse_retain(ParseNode* node);
/// Drops one reference; at 0 releases the children and frees the node.
void parse_release(ParseNode* node);

/// Reads the source `name` ("-" standard input, "+" the built-in base text, "+module" a
/// built-in module, else a file) completely, then evaluates it.
void parse_file(const char* name);

/// The name parse_file was given for the source whose statements are running (the innermost
/// one), or nullptr when none is.
const char* parse_evaluating();

/// Parses one run of statements from the scanner's input, up to its end token, without
/// evaluating it. False after a syntax error or a stack overflow (reported and counted);
/// otherwise `*tree` is the run's tree, owned by the caller, or nullptr for an empty run.
bool parse_statements(ParseNode** tree);

/// Receives the tree of one run of statements, which it then owns.
using ParseTreeFn = void (*)(void* closure, ParseNode* tree);

/// The loop of parse_file over the source pushed last, without evaluation: each run's tree
/// goes to `take`, or is released at once when `take` is nullptr. It stops when that source
/// has ended, never reading the one below. False when a run ended in a syntax error.
bool parse_runs(ParseTreeFn take, void* closure);
