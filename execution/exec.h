// Process execution: command texts run as children of the command interpreter or of
// KIVSHELL, up to the job limit at once, each in one of 64 slots with its own script file.
// The slot table is module-wide in exec.cc.
#pragma once

#include "core/list.h"

/// Called when a command has ended: closure, status (0 ok, 1 failed, 2 interrupted).
using ExecCallback = void (*)(void* closure, int status);

/// Starts `text` (modified in place: "!!" becomes the slot number) and returns once a slot is
/// free again; it may reap finished commands, running their callbacks, before returning.
void exec_command(char* text, ExecCallback callback, void* closure, List* shell);
/// 0 when nothing runs; otherwise waits for one child to end, runs its callback, returns 1.
/// Under make's jobserver it also returns 1, running nothing, once it has taken a token that
/// exec_slot_free asked for.
int exec_wait();
/// Deletes every slot's script file.
void remove_batch_files();

/// Whether a slot is free for exec_start: fewer than max_jobs (and 64) children run, or
/// under make's jobserver, no child runs yet or a token is held or free for the next one.
bool exec_slot_free();
/// Starts `text` like exec_command but returns at once, reaping nothing, so the caller
/// decides when to wait; ends the program with "no slots for child!" when none is free.
void exec_start(char* text, ExecCallback callback, void* closure, List* shell);
