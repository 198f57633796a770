// Parse tree nodes and parse_file: a source is parsed to its end before any of it runs.
#include "language/parse.h"

#include <vector>

#include "core/interrupt.h"
#include "core/strpool.h"
#include "language/scanner.h"

namespace {

// The name of the source whose tree is running, or nullptr between sources.
const char* evaluating = nullptr;

}  // namespace

ParseNode* parse_node_new(EvalFn evaluate, ParseNode* left, ParseNode* right, ParseNode* third,
                          const char* word, const char* action_text, int number)
{
    ParseNode* node = new ParseNode;
    node->evaluate = evaluate;
    node->left = left;
    node->right = right;
    node->third = third;
    node->word = word ? sharestr(word) : nullptr;
    node->action_text = action_text ? sharestr(action_text) : nullptr;
    node->number = number;
    node->refs = 1;
    return node;
}

void parse_retain(ParseNode* node) { ++node->refs; }

void parse_release(ParseNode* node)
{
    // Every rule invocation holds its body for the call: most releases only count down.
    if (node->refs > 1) {
        --node->refs;
        return;
    }
    // Word lists nest to the left and statement lists to the right, each as deep as it is
    // long, so the tree is taken apart with a stack of its own rather than by recursion.
    std::vector<ParseNode*> pending{node};
    while (!pending.empty()) {
        ParseNode* n = pending.back();
        pending.pop_back();
        if (--n->refs > 0)
            continue;
        if (n->word)
            dropstr(n->word);
        if (n->action_text)
            dropstr(n->action_text);
        for (ParseNode* child : {n->left, n->right, n->third})
            if (child)
                pending.push_back(child);
        delete n;
    }
}

bool parse_runs(ParseTreeFn take, void* closure)
{
    // Normally the one run takes the whole source, whose end pops it. After a scanner error
    // the part read so far runs and the next run goes on behind it, but only while the
    // source is still there: read on, the next run would take the text of the source below
    // (an including file's rest), which would then run inside the include, out of order.
    int below = source_depth() - 1;
    for (;;) {
        ParseNode* tree = nullptr;
        if (!parse_statements(&tree))
            return false;
        if (!tree)
            return true;
        if (take)
            take(closure, tree);
        else
            parse_release(tree);
        if (source_depth() <= below)
            return true;
    }
}

void parse_file(const char* name)
{
    int depth = source_depth();
    push_source(name);
    const char* pooled = newstr(name);  // pooled by push_source: no new string
    parse_runs(
        [](void* closure, ParseNode* tree) {
            const char* outer = evaluating;
            evaluating = static_cast<const char*>(closure);
            ListOfLists args;
            lists_clear(&args);
            int jump = 0;
            list_release(tree->evaluate(tree, &args, &jump));
            parse_release(tree);
            evaluating = outer;
        },
        const_cast<char*>(pooled));
    // The rest of a source with a syntax error is dropped: read on by the next parse (an
    // including file, the next -f file), it would only report errors of its own half-read
    // statements, or run them as part of another file. So is the rest of one whose run came
    // out empty after a scanner error (an overlong first word): parsing stops there.
    discard_sources(depth);
    // A read cut short by a signal looks like the end of the file: what was read must not
    // be taken as the whole description.
    interrupt_poll();
}

const char* parse_evaluating() { return evaluating; }
