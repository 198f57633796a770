// Records carved out of blocks. Graph records, list and settings nodes are made by the
// hundred thousand and none goes back to the heap before the run ends: a heap allocation of
// its own would add the heap's header and rounding (a third more for a list node) to every
// one of them, and the heap's time.
#pragma once

#include <memory>
#include <vector>

// With `kCleared` false a block is handed out as the heap gives it, for nodes whose every
// field the taker sets: clearing a block nobody reads costs time, and touches pages of the
// newest block that might never be used.
template <class T, bool kCleared = true> class Carver {
  public:
    T* take()
    {
        if (left_ == 0)
            refill();
        --left_;
        return next_++;
    }
    // Gives every block back at once, with the records carved from them: for the end of
    // the run, and for a process that runs one input after another (the fuzzers).
    void release()
    {
        blocks_.clear();
        next_ = nullptr;
        left_ = 0;
    }

  private:
    // Out of line: the taking itself, inlined everywhere, stays a test and a step.
    [[gnu::noinline]] void refill()
    {
        blocks_.emplace_back(kCleared ? new T[kBlock]() : new T[kBlock]);
        next_ = blocks_.back().get();
        left_ = kBlock;
    }

    static constexpr int kBlock = 1024;
    std::vector<std::unique_ptr<T[]>> blocks_;
    T* next_ = nullptr;  // next record of the newest block not yet handed out
    int left_ = 0;       // records of that block not yet handed out
};
