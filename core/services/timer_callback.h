// A one-shot timer of the timer service that calls a function on the main thread: for a view
// that waits a moment before it acts (the double-click time) and stops waiting when it goes.
#pragma once

#include <functional>

namespace Sorvex {
class ITimer;
}

// Starts a timer that calls `fired` once after `seconds`; one reference for the caller, who
// stops it with Invalidate (the function is let go then) and releases it. Null when the program
// has no timer service or the platform cannot start a timer: the caller then acts at once.
Sorvex::ITimer* StartOneShotCallback(double seconds, std::function<void()> fired);
