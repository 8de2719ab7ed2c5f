// Outside programs started as child processes: from an argument vector, never through a shell.
// The program is found on PATH; the child gets default signal dispositions, an empty signal
// mask, exactly the three standard descriptors it is given (the null device for those not
// given) and, when asked, a lower scheduling priority. A started child is a handle (its pid and
// a pidfd) that can be waited on with a time limit, polled beside other descriptors, and killed;
// the signals reach that process only, never a process that later takes its number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace HostProcess {

// Exit codes as the callers read them: the program's own exit status (0 to 255) once it ended
// normally, and these for the other cases, all of them failures.
constexpr int32_t kStartFailedCode = -1;   // the program did not start
constexpr int32_t kEndUnknownCode = -2;    // ended, but its status was taken by someone else
constexpr int32_t kTimedOutCode = -3;      // stopped by its caller's time limit
constexpr int32_t kStoppedCode = -4;       // stopped (or kept from starting) by its caller
constexpr int32_t kSignalCodeBase = 128;   // ended by signal s: 128 + s
constexpr int32_t kStillRunningCode = 259; // read from a child that has not ended yet

// A wait without a time limit.
constexpr int kWaitForever = -1;
// The niceness added for a child that runs at a lower priority.
constexpr int kLowerPriorityNice = 10;

// The full path of a program: a name holding a '/' is taken as it stands; any other name is
// looked for in the absolute folders of PATH (the system's default path when PATH is unset).
// Empty when there is no such regular, executable file.
std::string FindProgram(const std::string& name);

struct TCommand {
    std::vector<std::string> arguments; // the first names the program (FindProgram)
    // Descriptors that become the child's standard input, output and errors; -1 gives the null
    // device. They stay open in the caller.
    int input = -1;
    int output = -1;
    int errors = -1;
    bool lowerPriority = false;
    // A session of its own, so that signals of the caller's terminal do not reach the child.
    bool newSession = false;
};

enum class TChildState : uint8_t { kNone, kRunning, kExited, kSignalled, kEndUnknown };

class TChild {
public:
    TChild() = default;
    // A child still running is killed and reaped: no process outlives its handle unwaited.
    ~TChild();
    TChild(TChild&& other) noexcept;
    TChild& operator=(TChild&& other) noexcept;
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    // Starts the command. Answers 0, or the system's error number: ENOENT when the program is
    // not found, EINVAL for no program or an argument holding a zero byte, EBUSY when this handle
    // holds a child already.
    int Start(const TCommand& command);

    TChildState State() const { return state; }
    int Pid() const { return pid; }
    // Becomes readable when the child has ended: to poll it beside other descriptors. -1 when
    // no child was started.
    int PollDescriptor() const { return pidfd; }

    // Waits up to timeoutMs (0 only looks, kWaitForever waits without limit) for the child to
    // end and reaps it. True when it has ended (or none was started).
    bool Wait(int timeoutMs);
    // The exit code (see the constants above); kStillRunningCode while it runs.
    int32_t ExitCode() const;

    // Sends the kill signal to this child and nothing else; does not reap. It may be called from
    // another thread while a Wait runs, for as long as the handle lives.
    bool Kill();
    // Sends the signal to this child only (pause, go on, ask to end); false once it has ended.
    // Like Kill it may be called while another thread waits for the child.
    bool Signal(int signal);
    // Asks the child to end, gives it graceMs, kills it when it has not ended, and reaps it.
    void Stop(int graceMs);

private:
    void Reap();
    void Release();

    int pid = -1;
    int pidfd = -1;
    TChildState state = TChildState::kNone;
    int status = 0;
};

} // namespace HostProcess
