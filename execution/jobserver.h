// Job slots from GNU make's jobserver. Run by make -jN, orvy runs one command on the slot
// make gave it and one more for each token it holds; a token is given back as soon as no
// command needs it, and all of them when the program ends. The connection and the tokens
// held are module-wide in jobserver.cc.
#pragma once

#include <string>

/// The value of the last --jobserver-auth= (or older --jobserver-fds=) word of MAKEFLAGS,
/// up to the "--" that starts make's variable definitions; empty when there is none.
std::string jobserver_auth(const char* makeflags);

/// Connects to the jobserver that MAKEFLAGS names, if any. One that cannot be used is
/// reported in a warning, and the run keeps its own job limit.
void jobserver_start();
/// Whether job slots come from make's jobserver.
bool jobserver_active();
/// The tokens held now.
int jobserver_tokens();
/// Takes one more token without blocking; false when make has none free now.
bool jobserver_acquire();
/// Gives tokens back until at most `keep` are held.
void jobserver_release(int keep);
