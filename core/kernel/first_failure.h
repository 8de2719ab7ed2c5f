// Work that goes on after a failure and throws the first one at its end.
#pragma once

#include <exception>

// Called in a handler: keeps the first failure in `kept`; the exception object of a later one
// is let go, as nobody will catch it.
void KeepFirstFailure(std::exception_ptr* kept);
