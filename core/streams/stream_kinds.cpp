#include "core/streams/stream_kinds.h"

#include <algorithm>
#include <cstring>

TClass THandleStream::sClass(kTHandleStreamClassTag, kTStreamClassTag, 0, &TStream::RegisterClass);
TClass TBufferStream::sClass(kTBufferStreamClassTag, kTStreamClassTag, 0, &TStream::RegisterClass);
TClass TSubStream::sClass(kTSubStreamClassTag, kTStreamClassTag, 0, &TStream::RegisterClass);
TClass TTextStream::sClass(kTTextStreamClassTag, kTStreamClassTag, 0, &TStream::RegisterClass);

namespace {

constexpr char16_t kCR = 13;
constexpr char16_t kLF = 10;

} // namespace

void CloseQuietly(TStream* stream) {
    if (!stream) return;
    try {
        stream->Close();
    } catch (CException* e) {
        e->Release();
    }
}

// ---- THandleStream ----

THandleStream::THandleStream(const THandle& h, int32_t len, bool writable)
    : handle(h), dataLength(len < 0 ? 0 : len) {
    if (writable) flags |= kStreamWritable;
}

THandleStream::~THandleStream() {
    CloseQuietly(this);
}

int32_t THandleStream::BSRead(int32_t count, int32_t position, void* destination) {
    const int32_t n = std::min(count, dataLength - position);
    if (n <= 0 || !handle.HasBlock()) return 0;
    std::memcpy(destination, handle.Lock() + position, static_cast<size_t>(n));
    return n;
}

void THandleStream::BSWrite(int32_t count, int32_t position, const void* source) {
    // The block has the length it was given: nothing is written past it, nor into no block.
    if (position < 0 || count > dataLength - position || handle.IsEmpty() ||
        (count > 0 && !handle.HasBlock()))
        ThrowError(kStatusStreamMayNotGrow);
    if (count > 0) std::memcpy(handle.Lock() + position, source, static_cast<size_t>(count));
}

// ---- TBufferStream ----

TBufferStream::TBufferStream(int32_t size, bool writable) : TStream(size) {
    flags = static_cast<uint16_t>(flags | kStreamThroughBuffer | (writable ? kStreamWritable : 0));
    length = bufferSize;
    readEnd = std::min(bufferSize, limit);
    if (writable) {
        writeEnd = readEnd;
        state = 2;
    } else {
        state = 1;
    }
}

TBufferStream::~TBufferStream() {
    CloseQuietly(this);
}

void* TBufferStream::Buffer(int32_t* outLength) {
    if (outLength) *outLength = bufferSize;
    return buffer;
}

int32_t TBufferStream::BSRead(int32_t count, int32_t position, void* destination) {
    if (position != 0) return 0;
    const int32_t n = std::min(count, bufferSize);
    if (destination != buffer && n > 0) std::memcpy(destination, buffer, static_cast<size_t>(n));
    return n;
}

// ---- TSubStream ----

TSubStream::TSubStream(TStream* p, bool release, bool, int32_t first, int32_t len)
    : parent(p), releaseParent(release) {
    if (!parent) ThrowError(kStatusMissing);
    textType = parent->TextType();
    encoding = parent->Encoding();
    textParam = parent->TextParam();
    swapped = parent->Swapped();
    const uint16_t parentFlags = parent->StreamFlags();
    if (!(parentFlags & kStreamClosed)) {
        if (parentFlags & kStreamWritable) flags |= kStreamWritable;
        if (parentFlags & kStreamMayGrow) flags |= kStreamMayGrow;
    }
    SetSubRange(first, len);
}

TSubStream::~TSubStream() {
    CloseQuietly(this);
}

void TSubStream::SetSubRange(int32_t first, int32_t len) {
    FlushWriteBuffer();
    const int32_t parentEnd = parent->EoF();
    if (first < 0 || first > parentEnd) ThrowError(kStatusStreamPastEnd);
    len = std::min(len, parentEnd - first);
    if (len < 0) ThrowError(kStatusStreamPastEnd);
    start = first;
    subLength = len;
    Reset();
}

int32_t TSubStream::BSRead(int32_t count, int32_t position, void* destination) {
    const int32_t n = std::min(count, subLength - position);
    if (n <= 0) return 0;
    parent->SetPos(start + position);
    return parent->ReadMax(n, destination);
}

void TSubStream::BSWrite(int32_t count, int32_t position, const void* source) {
    parent->SetPos(start + position);
    parent->Write(count, source);
    subLength = std::max(subLength, parent->GetPos() - start);
}

void TSubStream::Flush() {
    TStream::Flush();
    if (parent) parent->Flush();
}

void TSubStream::Close() {
    if (IsClosed()) return;
    CException* kept = nullptr;
    try {
        TStream::Close();
    } catch (CException* e) {
        kept = e;
    }
    TStream* p = parent;
    parent = nullptr;
    if (releaseParent && p) p->Release();
    if (kept) throw kept;
}

// ---- TTextStream ----

TTextStream::TTextStream(TStream* src, uint8_t mode, uint16_t streamFlags)
    : source(src), lineEndMode(mode) {
    flags = static_cast<uint16_t>((flags & (kStreamOwnsBuffer | kStreamStandardBuffer)) |
                                  (streamFlags & ~(kStreamWritable | kStreamOwnsBuffer |
                                                   kStreamStandardBuffer | kStreamClosed)));
    if (source) {
        source->AddRef();
        const uint16_t sf = source->StreamFlags();
        if (sf & (kStreamClosed | kStreamNoPositioning)) flags |= kStreamNoPositioning;
        if ((sf & kStreamSequential) && !(sf & kStreamClosed)) flags |= kStreamSequential;
        textType = source->TextType();
        encoding = source->Encoding();
        textParam = source->TextParam();
        swapped = source->Swapped();
    }
}

TTextStream::~TTextStream() {
    CloseQuietly(this);
}

void TTextStream::Close() {
    if (IsClosed()) return;
    flags |= kStreamClosed;
    Reset();
    TStream* s = source;
    source = nullptr;
    if (s) s->Release();
}

int32_t TTextStream::BSEoF() {
    return source ? source->EoF() : kStreamNoLimit;
}

namespace {

char16_t Unit(const uint8_t* b, int32_t size, bool swapped) {
    if (size == 1) return b[0];
    return swapped ? static_cast<char16_t>(b[0] << 8 | b[1])
                   : static_cast<char16_t>(b[1] << 8 | b[0]);
}

} // namespace

bool TTextStream::RawChar(char16_t* out) {
    for (;;) {
        uint8_t b[2];
        const int32_t size = UnitSize();
        const int32_t at = source->GetPos();
        if (source->ReadMax(size, b) < size) {
            // A part of a unit at the end is no character: the source stays on unit bounds.
            source->SetPos(at);
            return false;
        }
        const char16_t c = Unit(b, size, swapped);
        if (c != 0) {
            *out = c;
            return true;
        }
    }
}

bool TTextStream::RawCharBack(char16_t* out) {
    const int32_t size = UnitSize();
    for (int32_t at = source->GetPos(); at >= size; at = source->GetPos()) {
        uint8_t b[2];
        source->SetPos(at - size);
        if (source->ReadMax(size, b) < size) return false;
        source->SetPos(at - size);
        const char16_t c = Unit(b, size, swapped);
        if (c != 0) {
            *out = c;
            return true;
        }
    }
    return false;
}

bool TTextStream::PeekRawBack(char16_t* out) {
    const int32_t at = source->GetPos();
    const bool got = RawCharBack(out);
    source->SetPos(at);
    return got;
}

void TTextStream::SkipBackWhile(char16_t c) {
    char16_t before;
    while (PeekRawBack(&before) && before == c)
        RawCharBack(&before);
}

bool TTextStream::PeekRaw(char16_t* out) {
    const int32_t at = source->GetPos();
    const bool got = RawChar(out);
    source->SetPos(at);
    return got;
}

bool TTextStream::NextChar(char16_t* out) {
    for (;;) {
        char16_t c;
        if (!RawChar(&c)) return false;
        char16_t next;
        switch (lineEndMode) {
        case kLineEndsCR:
            if (c == kCR && PeekRaw(&next) && next == kLF) RawChar(&next);
            if (c == kLF) c = kCR;
            break;
        case kLineEndsDropLF:
            if (c == kLF) continue;
            break;
        case kLineEndsDropCR:
            if (c == kCR) continue;
            if (c == kLF) c = kCR;
            break;
        default:
            if (c == kLF) continue;
            if (c == kCR) {
                while (PeekRaw(&next) && next == kCR)
                    RawChar(&next);
                if (!RawChar(&next)) return false;
                if (next != kLF) c = next;
            }
            break;
        }
        *out = c;
        return true;
    }
}

// The mirror of NextChar: every raw character that NextChar takes together with a given one is
// stepped over with it, and what NextChar drops is dropped, so that the source ends up where
// reading forwards from that character would start.
bool TTextStream::PrevChar(char16_t* out) {
    for (;;) {
        char16_t c;
        if (!RawCharBack(&c)) return false;
        char16_t before;
        switch (lineEndMode) {
        case kLineEndsCR:
            if (c == kLF) {
                if (PeekRawBack(&before) && before == kCR) RawCharBack(&before);
                c = kCR;
            }
            break;
        case kLineEndsDropLF:
            if (c == kLF) continue;
            break;
        case kLineEndsDropCR:
            if (c == kCR) continue;
            if (c == kLF) c = kCR;
            break;
        default:
            // CRs directly before the position ended the text unanswered: dropped.
            if (c == kCR) continue;
            if (c == kLF) {
                if (!PeekRawBack(&before) || before != kCR) continue; // a lone LF is dropped
                c = kCR;
            }
            SkipBackWhile(kCR);
            break;
        }
        *out = c;
        return true;
    }
}

int32_t TTextStream::BSRead(int32_t count, int32_t position, void* destination) {
    if (!source) return 0;
    const int32_t size = UnitSize();
    char16_t c;
    // Going back steps back through the source, unless that cannot be positioned freely.
    if (position > 0 && position < textPos &&
        !(source->StreamFlags() & (kStreamSequential | kStreamNoPositioning))) {
        while (textPos > position && PrevChar(&c))
            textPos -= size;
        if (textPos > position) textPos = -1; // the start came first: start over
    }
    if (position == 0 || position < textPos || textPos < 0) {
        source->SetPos(0);
        textPos = 0;
    }
    while (textPos < position) {
        if (!NextChar(&c)) return 0;
        textPos += size;
    }
    auto* out = static_cast<uint8_t*>(destination);
    int32_t done = 0;
    while (done + size <= count && NextChar(&c)) {
        if (size == 2) {
            out[done] = static_cast<uint8_t>(swapped ? c >> 8 : c);
            out[done + 1] = static_cast<uint8_t>(swapped ? c : c >> 8);
        } else {
            out[done] = static_cast<uint8_t>(c);
        }
        done += size;
        textPos += size;
    }
    return done;
}
