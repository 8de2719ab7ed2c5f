// The PostScript built-ins that font programs need; TContext::InstallOperators binds them
// into systemdict. Each takes its operands from the context's operand stack, checks them
// before it changes anything, and pushes its results.
#pragma once

#include "extensions/TPX/minips_core.h"

namespace MiniPS::Operators {

void pop(TContext& c);
void exch(TContext& c);
void dup(TContext& c);
void index(TContext& c);
void clear(TContext& c);
void count(TContext& c);
void mark(TContext& c);
void cleartomark(TContext& c);
void counttomark(TContext& c);
void add(TContext& c);
void get(TContext& c);
void put(TContext& c);
void array(TContext& c);
void endarray(TContext& c); // "]"
void dict(TContext& c);
void begin(TContext& c);
void end(TContext& c);
void def(TContext& c);
void load(TContext& c);
void currentdict(TContext& c);
void known(TContext& c);
void string(TContext& c);
void if_(TContext& c);
void ifelse(TContext& c);
void executeonly(TContext& c); // also noaccess, readonly
void currentfile(TContext& c);
void closefile(TContext& c);
void readstring(TContext& c);
void print(TContext& c);
void equalsequals(TContext& c); // "=="
void definefont(TContext& c);
void eexec(TContext& c);

} // namespace MiniPS::Operators
