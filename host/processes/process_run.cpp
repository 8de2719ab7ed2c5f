#include "host/processes/process_run.h"

#include "host/processes/deadline.h"
#include "host/files/owned_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace HostProcess {

namespace {

constexpr size_t kReadChunkBytes = 64 * 1024;

// One stream of the tool as the caller asked for it: the descriptor the child gets and, for a
// memory capture, the end this process reads.
struct TStream {
    TOwnedDescriptor childEnd;
    TOwnedDescriptor readEnd;
    std::string* text = nullptr;
    bool* cut = nullptr;
    size_t capBytes = 0;
};

// Prepares one stream; answers 0 or the system's error number.
int Prepare(const TCapture& capture, std::string* text, bool* cut, TStream* stream) {
    switch (capture.sink) {
    case TSink::kDiscard:
        return 0;
    case TSink::kFile:
        stream->childEnd.Reset(::open(capture.path.c_str(),
                                      O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        return stream->childEnd.Valid() ? 0 : errno;
    case TSink::kMemory: {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
        stream->readEnd.Reset(ends[0]);
        stream->childEnd.Reset(ends[1]);
        // Only this end: the child writes to a blocking pipe as it would to a terminal.
        if (::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK) != 0) return errno;
        stream->text = text;
        stream->cut = cut;
        stream->capBytes = capture.capBytes;
        return 0;
    }
    }
    return EINVAL;
}

// Reads what the pipe holds now; closes the read end at its end or on an error.
void Drain(TStream* stream) {
    char chunk[kReadChunkBytes];
    while (stream->readEnd.Valid()) {
        const ssize_t n = ::read(stream->readEnd.Get(), chunk, sizeof chunk);
        if (n > 0) {
            const size_t room = stream->capBytes - std::min(stream->capBytes, stream->text->size());
            const size_t kept = std::min(room, static_cast<size_t>(n));
            stream->text->append(chunk, kept);
            if (kept < static_cast<size_t>(n)) *stream->cut = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        stream->readEnd.Reset();
    }
}

TRunOutcome OutcomeOf(const TChild& child) {
    switch (child.State()) {
    case TChildState::kExited:
        return TRunOutcome::kExited;
    case TChildState::kSignalled:
        return TRunOutcome::kSignalled;
    default:
        return TRunOutcome::kEndUnknown;
    }
}

} // namespace

bool TRunStopper::Stop() {
    std::lock_guard<std::mutex> hold(lock);
    stopped = true;
    return child && child->Kill();
}

bool TRunStopper::Stopped() const {
    std::lock_guard<std::mutex> hold(lock);
    return stopped;
}

bool TRunStopper::Running() const {
    std::lock_guard<std::mutex> hold(lock);
    return child != nullptr;
}

bool TRunStopper::Attach(TChild* started) {
    std::lock_guard<std::mutex> hold(lock);
    if (stopped) return false;
    child = started;
    return true;
}

void TRunStopper::Detach() {
    std::lock_guard<std::mutex> hold(lock);
    child = nullptr;
}

TRunResult Run(const TRunRequest& request) {
    TRunResult result;
    // A run stopped before it began touches nothing.
    if (request.stopper && request.stopper->Stopped()) {
        result.outcome = TRunOutcome::kStopped;
        result.exitCode = kStoppedCode;
        return result;
    }
    TOwnedDescriptor input;
    if (!request.inputFile.empty()) {
        input.Reset(::open(request.inputFile.c_str(), O_RDONLY | O_CLOEXEC));
        if (!input.Valid()) {
            result.error = errno;
            return result;
        }
    }
    TStream output, errors;
    result.error = Prepare(request.output, &result.output, &result.outputCut, &output);
    if (!result.error && !request.errorsWithOutput)
        result.error = Prepare(request.errors, &result.errors, &result.errorsCut, &errors);
    if (result.error) return result;

    TCommand command;
    command.arguments = request.arguments;
    command.input = input.Get();
    command.output = output.childEnd.Get();
    command.errors = request.errorsWithOutput ? output.childEnd.Get() : errors.childEnd.Get();
    command.lowerPriority = request.lowerPriority;
    TChild child;
    result.error = child.Start(command);
    if (result.error) return result;
    // The stopper lets go of the child before its handle goes, on every way out.
    struct TAttached {
        TRunStopper* stopper;
        ~TAttached() {
            if (stopper) stopper->Detach();
        }
    } attached{request.stopper && request.stopper->Attach(&child) ? request.stopper : nullptr};
    if (request.stopper && !attached.stopper) child.Kill();
    // Only the child holds the write ends now, so the pipes end when it (and whatever it left
    // running) closes them.
    output.childEnd.Reset();
    errors.childEnd.Reset();
    input.Reset();

    const TDeadline deadline(request.timeoutMs);
    bool timedOut = false;
    for (;;) {
        pollfd entries[3];
        TStream* streams[3] = {nullptr, nullptr, nullptr};
        nfds_t count = 0;
        entries[count++] = {child.PollDescriptor(), POLLIN, 0};
        for (TStream* stream : {&output, &errors}) {
            if (!stream->readEnd.Valid()) continue;
            streams[count] = stream;
            entries[count++] = {stream->readEnd.Get(), POLLIN, 0};
        }
        const int rc = ::poll(entries, count, deadline.MsLeft());
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) break; // cannot watch the pipes: only the end is waited for below
        for (nfds_t i = 1; i < count; ++i)
            if (entries[i].revents) Drain(streams[i]);
        if (entries[0].revents) break;
        // Checked on every round, so that a tool that writes without pause still meets it.
        if (deadline.Passed()) {
            timedOut = true;
            break;
        }
    }
    if (!timedOut && !child.Wait(deadline.MsLeft())) timedOut = true;
    if (timedOut) child.Stop(kStopGraceMs);
    // What the tool wrote before it ended is in the pipes now; a process it left behind that
    // still holds them is not waited for.
    Drain(&output);
    Drain(&errors);
    if (timedOut) {
        result.outcome = TRunOutcome::kTimedOut;
        result.exitCode = kTimedOutCode;
    } else if (request.stopper && request.stopper->Stopped()) {
        result.outcome = TRunOutcome::kStopped;
        result.exitCode = kStoppedCode;
    } else {
        result.outcome = OutcomeOf(child);
        result.exitCode = child.ExitCode();
    }
    return result;
}

} // namespace HostProcess
