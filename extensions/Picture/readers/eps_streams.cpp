/*
 * Serves altered views of a stream without copying it: two views splice a short text into the
 * source, the third decodes hexadecimal digits. The splicing views work out their length once and
 * leave reading to ReadSpliced, which maps view positions to source positions; they hold a
 * reference to the source until they are destroyed. The decoding view runs forwards and remembers
 * how far it has come, so a step back starts over.
 */
#include "extensions/Picture/readers/eps_streams.h"

#include "core/kernel/exception.h"
#include "extensions/Picture/readers/ps_scanner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kStatusMissingStream = static_cast<int32_t>(0x80041018);

TStream* Held(TStream* source) {
    // Refuses null while the view is being constructed, so its other methods can use the source
    // unasked.
    if (!source) ThrowError(kStatusMissingStream);
    source->AddRef();
    return source;
}

// Reads up to count bytes of the source at pos; answers how many came.
int32_t ReadSource(TStream* source, int32_t count, int32_t pos, uint8_t* out) {
    if (count <= 0 || pos < 0) return 0;
    // Others may hold the source and move it, so the position is set before each read.
    source->SetPos(pos);
    return source->ReadMax(count, out);
}

// Reads [pos, pos + count) of a view that shows `text` in place of source bytes [start, end).
int32_t ReadSpliced(TStream* source, int32_t start, int32_t end, const char* text,
                    int32_t textLength, int32_t count, int32_t pos, void* destination) {
    if (count <= 0 || pos < 0) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    int32_t n = 0;
    if (pos < start) {
        const int32_t got = ReadSource(source, std::min(count, start - pos), pos, out);
        n += got;
        pos += got;
        // Either the request is met or the source came up short; text must not follow a gap.
        if (pos < start) return n;
    }
    if (n < count) {
        // Zero or negative once pos lies behind the text, which skips the copy.
        const int64_t fromText = std::min<int64_t>(count - n, int64_t(start) + textLength - pos);
        if (fromText > 0) {
            std::memcpy(out + n, text + (pos - start), size_t(fromText));
            n += int32_t(fromText);
            pos += int32_t(fromText);
        }
    }
    // Behind the text, positions shift by the difference in length. With [20, 28) replaced by 12
    // bytes, view position 32 reads source position 32 - 20 - 12 + 28 = 28.
    if (n < count) n += ReadSource(source, count - n, pos - start - textLength + end, out + n);
    return n;
}

} // namespace

CBoundingBoxStream::CBoundingBoxStream(TStream* s, const TBoundingBoxInfo* info) : source(Held(s)) {
    const int32_t eof = source->EoF();
    // Clamping start first and then end against it keeps the span inside the source and its length
    // from going negative. Without info the span and the text are empty, and the source shows
    // through unchanged.
    start = std::clamp(info ? info->deferredStart : 0, 0, eof);
    end = std::clamp(info ? info->deferredEnd : 0, start, eof);
    if (info) text = info->valueText;
    // Replacing 8 bytes by 12 makes the view 4 bytes longer than the source.
    length = eof + int32_t(text.size()) + start - end;
}

CBoundingBoxStream::~CBoundingBoxStream() {
    // The view is closed before the source is let go, because Flush passes through to it.
    CloseQuietly(this);
    source->Release();
}

void CBoundingBoxStream::Flush() {
    source->Flush();
}

void CBoundingBoxStream::Close() {
    // A second close does nothing. The source itself is not closed, only the view.
    if (IsClosed()) return;
    TStream::Close();
}

int32_t CBoundingBoxStream::BSRead(int32_t count, int32_t position, void* destination) {
    return ReadSpliced(source, start, end, text.data(), int32_t(text.size()), count, position,
                       destination);
}

CInsertEPSFInHeaderStream::CInsertEPSFInHeaderStream(TStream* s, int32_t position, Fixed version)
    : source(Held(s)) {
    at = std::clamp(position, 0, source->EoF());
    char formatted[32];
    // The version is a 16.16 number: 0x00030000 gives " EPSF-3.0", exactly 9 bytes, while 10.0
    // loses its last digit.
    std::snprintf(formatted, sizeof formatted, " EPSF-%03.1f", double(version) / 65536.0);
    // Always 9 bytes: a version that does not fit is cut, a short one padded with blanks.
    std::memset(text, ' ', kEPSFInsertLength);
    std::memcpy(text, formatted, std::min<size_t>(std::strlen(formatted), kEPSFInsertLength));
    text[kEPSFInsertLength] = 0;
    length = source->EoF() + kEPSFInsertLength;
}

CInsertEPSFInHeaderStream::~CInsertEPSFInHeaderStream() {
    CloseQuietly(this);
    source->Release();
}

void CInsertEPSFInHeaderStream::Flush() {
    source->Flush();
}

void CInsertEPSFInHeaderStream::Close() {
    if (IsClosed()) return;
    TStream::Close();
}

int32_t CInsertEPSFInHeaderStream::BSRead(int32_t count, int32_t position, void* destination) {
    // The span is empty, so no source byte is hidden and the text is purely inserted.
    return ReadSpliced(source, at, at, text, kEPSFInsertLength, count, position, destination);
}

CPSHexSubStream::CPSHexSubStream(TStream* source, bool releaseSource, bool unused, int32_t start,
                                 int32_t length, int32_t byteLimit)
    : TSubStream(source, releaseSource, unused, start, length), hexSource(source),
      windowStart(start), windowEnd(start + std::max(length, 0)), sourcePos(start),
      limit(byteLimit) {
    windowEnd = std::min(windowEnd, source->EoF());
}

// Skips blanks and line ends, allows one percent sign per line and pairs digits, so "% 38 42"
// gives the bytes 0x38 and 0x42. Any other character ends the data, as does a blank, line end or
// percent sign between the two digits of a byte.
int32_t CPSHexSubStream::Decode(int32_t count, uint8_t* out) {
    int32_t n = 0;
    // May be local, because a call stops between two digits only when the data ends there.
    int high = -1;
    hexSource->SetPos(sourcePos);
    const auto finish = [&] {
        limit = decoded;
        return n;
    };
    while (n < count) {
        if (sourcePos >= windowEnd) return finish();
        const int c = hexSource->ReadByte();
        if (c == ' ' || c == '\t') {
            if (high >= 0) return finish();
            ++sourcePos;
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (high >= 0) return finish();
            percentSeen = false;
            ++sourcePos;
            continue;
        }
        if (c == '%') {
            if (percentSeen || high >= 0) return finish();
            percentSeen = true;
            ++sourcePos;
            continue;
        }
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) return finish();
        ++sourcePos;
        if (high < 0) {
            high = digit;
            continue;
        }
        if (out) out[n] = uint8_t(high * 16 + digit);
        high = -1;
        ++n;
        ++decoded;
    }
    return n;
}

int32_t CPSHexSubStream::BSRead(int32_t count, int32_t position, void* destination) {
    if (count <= 0 || position < 0 || (limit >= 0 && position >= limit)) return 0;
    // Blanks and line ends make source offsets irregular, so a position can only be reached by
    // decoding. With 100 bytes decoded, a read at 120 first drops 20; a read at 40 starts over and
    // drops 40.
    if (position != decoded) {
        if (position < decoded) {
            sourcePos = windowStart;
            decoded = 0;
            percentSeen = false;
        }
        const int32_t skip = position - decoded;
        if (Decode(skip, nullptr) < skip) return 0;
    }
    if (limit >= 0) count = std::min(count, limit - decoded);
    return Decode(count, static_cast<uint8_t*>(destination));
}

int32_t CPSHexSubStream::BSEoF() {
    if (limit >= 0) return limit;
    // Decodes ahead to learn the length, then comes back to where it stood.
    const int32_t savedPos = sourcePos;
    const int32_t savedDecoded = decoded;
    const bool savedPercent = percentSeen;
    int32_t total = decoded;
    // A round yields 4096 bytes or meets the end, where Decode sets limit and so stops the loop.
    while (limit < 0)
        total += Decode(4096, nullptr);
    limit = total;
    sourcePos = savedPos;
    decoded = savedDecoded;
    percentSeen = savedPercent;
    return limit;
}
