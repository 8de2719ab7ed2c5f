// Sessions, the handler-package table, error reporting and stream access through the handlers.
#include "storage/container/cm_guard.h"
#include "storage/container/cm_model.h"

#include <algorithm>
#include <cstring>

namespace cm {

void* SessionAllocate(CMSessionRec* session, size_t size) {
    void* p = session->alloc(size ? size : 1, session->userValue);
    if (!p && session->spareChunks) {
        // The record chunks kept for reuse are the first to go when the session runs short.
        RecordPool::ReleaseSpareChunks(session);
        p = session->alloc(size ? size : 1, session->userValue);
    }
    if (!p) throw NoMemory{};
    return p;
}

void SessionRelease(CMSessionRec* session, void* pointer) {
    if (pointer) session->release(pointer, session->userValue);
}

void Fail(CMContainerRec* c, CMErrorNbr error) {
    CMRefCon context = c->errorContext;
    c->errorContext = nullptr;
    c->session->report(context, error, nullptr);
    throw Abort{};
}

void ReportOnly(CMContainerRec* c, CMErrorNbr error) {
    CMRefCon context = c->errorContext;
    c->errorContext = nullptr;
    c->session->report(context, error, nullptr);
}

void FailSession(CMSessionRec* session, CMErrorNbr error) {
    session->report(nullptr, error, nullptr);
    throw Abort{};
}

void StreamSeek(CMContainerRec* c, CMSize offset, CMErrorNbr error) {
    FlushRun(c);
    PlaceStream(c, offset, error);
}

namespace {

// The size of a container's read-ahead; longer reads go to the stream directly.
constexpr CMSize kReadAheadSize = 32 * 1024;

// The label reservation at the start of a file: its owner rewrites flags there while the
// container is open, so it is read from the stream every time.
constexpr CMSize kReadAheadFrom = kCMStartBlockSize;

CMSize ReadDirect(CMContainerRec* c, CMReadStreamHandler read, CMSize offset, void* buffer,
                  CMSize length) {
    if (Op<CMSetPosStreamHandler>(c, hSetPos)(c->stream, offset, 0) != 0) return 0;
    CMSize got = read(c->stream, buffer, 1, length);
    return got > length ? length : got;
}

} // namespace

// Reached only when the bytes are not in the read-ahead (`StreamReadSome`); writing the run
// cannot widen what was read ahead, so it is not looked at again here.
CMSize StreamReadSomeFromStream(CMContainerRec* c, CMSize offset, void* buffer, CMSize length) {
    FlushRun(c);
    auto read = Op<CMReadStreamHandler>(c, hRead);
    if (!read) return 0;
    if (!ReadsAhead(c)) {
        c->readAheadLength = 0;
        return ReadDirect(c, read, offset, buffer, length);
    }
    if (length >= kReadAheadSize / 2 || offset < kReadAheadFrom || offset >= c->size ||
        length > c->size - offset)
        return ReadDirect(c, read, offset, buffer, length);
    if (!c->readAhead) {
        try {
            c->readAhead = static_cast<unsigned char*>(SessionAllocate(c->session, kReadAheadSize));
        } catch (const NoMemory&) {
            return ReadDirect(c, read, offset, buffer, length);
        }
    }
    c->readAheadLength = 0;
    c->readAheadStart = offset;
    CMSize got =
        ReadDirect(c, read, offset, c->readAhead, std::min(kReadAheadSize, c->size - offset));
    c->readAheadLength = got;
    CMSize n = std::min(got, length);
    std::memcpy(buffer, c->readAhead, n);
    return n;
}

void StreamRead(CMContainerRec* c, CMSize offset, void* buffer, CMSize length, CMErrorNbr error) {
    if (length == 0) return;
    if (StreamReadSome(c, offset, buffer, length) != length) Fail(c, error);
}

void StreamWrite(CMContainerRec* c, CMSize offset, const void* buffer, CMSize length,
                 CMErrorNbr error) {
    if (length == 0) return;
    FlushRun(c);
    // What was read ahead of these bytes takes them too; after a failed write the stream's
    // bytes there are not known.
    const CMSize aheadEnd = c->readAheadStart + c->readAheadLength;
    const bool overlaps = c->readAheadLength != 0 && offset < aheadEnd &&
                          uint64_t(offset) + length > c->readAheadStart;
    if (overlaps) c->readAheadLength = 0;
    WriteAtPlaced(c, offset, buffer, length, error); // the run was written above
    if (overlaps) {
        const CMSize from = std::max(offset, c->readAheadStart);
        const CMSize to = CMSize(std::min<uint64_t>(uint64_t(offset) + length, aheadEnd));
        std::memcpy(c->readAhead + (from - c->readAheadStart),
                    static_cast<const unsigned char*>(buffer) + (from - offset), to - from);
        c->readAheadLength = aheadEnd - c->readAheadStart;
    }
}

void WriteGatheredRun(CMContainerRec* c) {
    const CMSize n = c->runLength;
    c->runLength = 0; // the write below is the run's own
    try {
        StreamWrite(c, c->runStart, c->run, n, kCMErrWrite);
    } catch (...) {
        c->runLength = n; // written again before the stream's next use
        throw;
    }
}

bool GatherInOpenRun(CMContainerRec* c, CMSize at, const void* buffer, CMSize length) {
    if (length > kDataRunSize / 2) return false;
    if (c->runLength != 0 &&
        (uint64_t(c->runStart) + c->runLength != at || c->runLength + length > kDataRunSize))
        WriteGatheredRun(c);
    if (c->runLength == 0) c->runStart = at;
    std::memcpy(c->run + c->runLength, buffer, length);
    c->runLength += length;
    // What was read ahead there is not the stream's until the run is written.
    if (c->readAheadLength != 0 && at < c->readAheadStart + c->readAheadLength &&
        uint64_t(at) + length > c->readAheadStart)
        c->readAheadLength = 0;
    return true;
}

CMSize StreamSize(CMContainerRec* c) {
    FlushRun(c);
    return Op<CMSizeStreamHandler>(c, hSize)(c->stream);
}

bool StreamTruncate(CMContainerRec* c, CMSize size) {
    FlushRun(c);
    auto truncate = Op<CMTruncateStreamHandler>(c, hTruncate);
    if (!truncate) return false;
    // Bytes read ahead past the new end are gone from the stream.
    if (c->readAheadLength != 0 && uint64_t(c->readAheadStart) + c->readAheadLength > size)
        c->readAheadLength = size > c->readAheadStart ? size - c->readAheadStart : 0;
    return truncate(c->stream, size) != 0;
}

} // namespace cm

using namespace cm;

extern "C" CMSession CMCreateSession(CMMetaHandler metaHandler, CMRefCon userValue) {
    if (!metaHandler) return nullptr;
    auto report = reinterpret_cast<CMReportErrorHandler>(metaHandler(kCMReportErrorOp));
    if (!report) return nullptr;
    auto alloc = reinterpret_cast<CMAllocMemoryHandler>(metaHandler(kCMAllocMemoryOp));
    auto release = reinterpret_cast<CMFreeMemoryHandler>(metaHandler(kCMFreeMemoryOp));
    if (!alloc || !release) {
        report(nullptr, kCMErrNoAllocators, nullptr);
        return nullptr;
    }
    void* p = alloc(sizeof(CMSessionRec), userValue);
    if (!p) {
        report(nullptr, kCMErrNoSession, nullptr);
        return nullptr;
    }
    auto* s = new (p) CMSessionRec;
    s->alloc = alloc;
    s->release = release;
    s->report = report;
    s->userValue = userValue;
    try {
        s->handlers = New<Map<std::string_view, CMMetaHandler>>(
            s, std::less<std::string_view>(),
            SAlloc<std::pair<const std::string_view, CMMetaHandler>>(s));
    } catch (const NoMemory&) {
        s->~CMSessionRec();
        release(p, userValue);
        report(nullptr, kCMErrNoSession, nullptr);
        return nullptr;
    }
    return s;
}

void DropContainer(CMContainerRec* c); // cm_container.cpp

namespace {

void FreeHandlerTable(CMSessionRec* s) {
    if (!s->handlers) return;
    for (auto& [name, handler] : *s->handlers)
        SessionRelease(s, const_cast<char*>(name.data()));
    Delete(s, s->handlers);
    s->handlers = nullptr;
}

// Finishes (writes and closes) every open container; finishing the outermost layer of an update
// chain closes the whole chain.
void FinishAll(CMSessionRec* s) {
    while (CMContainerRec* c = s->firstOpen) {
        while (c->updatingContainer && c->updatingContainer != c)
            c = c->updatingContainer;
        CMFinishContainer(c);
    }
}

} // namespace

extern "C" void CMDestroySession(CMSession session, CMBoolean closeOpen) {
    if (!session) return;
    if (closeOpen) FinishAll(session);
    while (CMContainerRec* c = session->firstOpen) {
        try {
            Fail(c, kCMErrStillOpen);
        } catch (const Abort&) {
        }
        DropContainer(c);
    }
    FreeHandlerTable(session);
    RecordPool::ReleaseSpareChunks(session);
    CMFreeMemoryHandler release = session->release;
    CMRefCon user = session->userValue;
    session->~CMSessionRec();
    release(session, user);
}

// Finishes every open container, once; the record stays until CMDestroySession, so that a
// second call is harmless.
extern "C" void CMEndSessionOnce(CMSession session) {
    if (!session || session->closing) return;
    session->closing = true;
    FinishAll(session);
}

extern "C" CMRefCon CMContainerSessionUserData(CMContainer container) {
    return IsLive(container) ? container->session->userValue : nullptr;
}

extern "C" void CMSetContainerSessionUserData(CMContainer container, CMRefCon value) {
    if (IsLive(container)) container->session->userValue = value;
}

extern "C" void* CMSessionAlloc(size_t size, CMSession session) {
    if (!session) return nullptr;
    return session->alloc(size ? size : 1, session->userValue);
}

extern "C" void CMSessionFree(void* pointer, CMSession session) {
    if (session && pointer) session->release(pointer, session->userValue);
}

extern "C" CMMetaHandler CMInstallMetaHandler(CMSession session, const char* typeName,
                                              CMMetaHandler metaHandler) {
    if (!session || !typeName) return nullptr;
    return GuardSession(session, kCMErrNoHandlerSpace, CMMetaHandler(nullptr), [&] {
        ++session->handlerStamp;
        auto it = session->handlers->find(std::string_view(typeName));
        if (it != session->handlers->end()) {
            CMMetaHandler old = it->second;
            it->second = metaHandler;
            return old;
        }
        size_t len = std::strlen(typeName);
        char* copy = static_cast<char*>(SessionAllocate(session, len + 1));
        std::memcpy(copy, typeName, len + 1);
        try {
            session->handlers->emplace(std::string_view(copy, len), metaHandler);
        } catch (...) {
            SessionRelease(session, copy);
            throw;
        }
        return CMMetaHandler(nullptr);
    });
}

extern "C" CMMetaHandler CMLookupMetaHandler(CMSession session, const char* typeName) {
    if (!session || !typeName) return nullptr;
    auto it = session->handlers->find(std::string_view(typeName));
    return it == session->handlers->end() ? nullptr : it->second;
}
