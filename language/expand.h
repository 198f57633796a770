// Variable expansion: a word with $(...) references becomes the product of its literal
// parts and the (subscripted, modified) values it names.
#pragma once

#include "core/list.h"

/// Appends the expansion of [start, end) to `l` and returns it. With `share` 1 a text without
/// references (a pooled string) is appended itself, with 0 a pooled copy of it.
List* expand_variables(List* l, const char* start, const char* end, ListOfLists* args, int share);
