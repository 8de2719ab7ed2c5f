// A point in time by which a wait must end, as poll wants it: the milliseconds left, or -1 for
// a wait without limit.
#pragma once

#include <algorithm>
#include <chrono>

namespace HostProcess {

class TDeadline {
public:
    // A negative limit never passes.
    explicit TDeadline(int timeoutMs)
        : unlimited(timeoutMs < 0),
          end(Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0))) {}

    // For poll: -1 without limit, else the milliseconds left, rounded up so that a wait never
    // ends before the deadline (0 once passed).
    int MsLeft() const {
        if (unlimited) return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        return left > 0 ? static_cast<int>(std::min<long long>(left, kLongestStepMs)) : 0;
    }
    bool Passed() const { return !unlimited && Clock::now() >= end; }

private:
    using Clock = std::chrono::steady_clock;
    // poll takes an int: a longer limit is waited for in steps.
    static constexpr long long kLongestStepMs = 1 << 30;
    bool unlimited;
    Clock::time_point end;
};

} // namespace HostProcess
