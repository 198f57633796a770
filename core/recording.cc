// The record of what the evaluation read; see recording.h.
#include "core/recording.h"

EvalRecord* eval_record = nullptr;

uint64_t record_hash(uint64_t h, const void* data, size_t size)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}
