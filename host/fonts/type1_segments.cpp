/*
 * Turns a Type 1 font, segmented or plain, into one sequence of length-prefixed segments closed by
 * an end marker. The form is decided first, from the opening bytes and, for plain data, from the
 * clear text and the start of the encrypted section. Segmented input is then walked header by
 * header and copied, while plain input is cut at two offsets, the end of the clear text and the
 * start of the trailer, and each piece gets a header. A hexadecimal encrypted section becomes
 * bytes on the way.
 */
#include "host/fonts/type1_segments.h"

#include <cstring>
#include <string_view>

namespace HostFonts {
namespace {

constexpr std::string_view kEexec = "eexec";
constexpr std::string_view kClearToMark = "cleartomark";
constexpr std::string_view kFontStart = "%!";

bool IsSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0;
}

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

uint32_t Read32Little(const uint8_t* p) {
    return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The parts of a plain Type 1 file: the clear text through "eexec" and its line end, the
// encrypted section, and the trailer.
struct TPlainParts {
    size_t textEnd = 0;
    size_t trailerStart = 0;
    bool hex = false;
};

// Where "eexec" ends as a token of the clear text, or 0.
size_t FindEexec(const uint8_t* data, size_t size) {
    // The search is capped, but the byte after a match is read from the whole data, so a word
    // ending right at the cap is still judged by its real neighbour.
    const std::string_view text(reinterpret_cast<const char*>(data),
                                size < kLargestType1ClearText ? size : kLargestType1ClearText);
    for (size_t at = text.find(kEexec); at != std::string_view::npos;
         at = text.find(kEexec, at + 1)) {
        const size_t end = at + kEexec.size();
        // A longer word such as "eexecute" does not count, and the search goes on. A match at
        // offset 0 gives 5, so 0 is free to mean none.
        if ((at == 0 || IsSpace(data[at - 1])) && (end == size || IsSpace(data[end]))) return end;
    }
    return 0;
}

bool SplitPlain(const uint8_t* data, size_t size, TPlainParts* parts) {
    size_t at = FindEexec(data, size);
    if (at == 0) return false;
    // One line end follows "eexec"; a hexadecimal section may be set off by more white space.
    if (at < size && data[at] == '\r') ++at;
    if (at < size && data[at] == '\n') ++at;
    if (at < size && (data[at] == ' ' || data[at] == '\t')) ++at;
    size_t look = at;
    while (look < size && IsSpace(data[look]))
        ++look;
    // Four hex digits in a row after the white space mean hexadecimal. look never exceeds size, so
    // the subtraction cannot wrap.
    parts->hex = size - look >= 4 && HexValue(data[look]) >= 0 && HexValue(data[look + 1]) >= 0 &&
                 HexValue(data[look + 2]) >= 0 && HexValue(data[look + 3]) >= 0;
    parts->textEnd = at;
    // The trailer: the last "cleartomark", with the zeros and white space before it.
    parts->trailerStart = size;
    const std::string_view rest(reinterpret_cast<const char*>(data) + at, size - at);
    const size_t mark = rest.rfind(kClearToMark);
    if (mark != std::string_view::npos) {
        size_t start = at + mark;
        size_t zeros = 0;
        // Walks back over at most 512 zeros, with the white space between them uncounted, so that
        // further zeros stay in the encrypted section. Stopping at the end of the clear text keeps
        // trailerStart from falling below textEnd.
        while (start > at && zeros < kType1TrailerZeros &&
               (data[start - 1] == '0' || IsSpace(data[start - 1]))) {
            if (data[--start] == '0') ++zeros;
        }
        parts->trailerStart = start;
    }
    return true;
}

bool StartsWith(const uint8_t* data, size_t size, std::string_view prefix) {
    return size >= prefix.size() && std::memcmp(data, prefix.data(), prefix.size()) == 0;
}

// The length goes out low byte first: 300 becomes 2C 01 00 00. Sizes must fit 32 bits, which
// MakePfbSegments checks up front.
void AppendSegment(std::vector<uint8_t>* out, uint8_t type, const uint8_t* data, size_t size) {
    out->push_back(kPfbMarker);
    out->push_back(type);
    for (int shift = 0; shift < 32; shift += 8)
        out->push_back(static_cast<uint8_t>(size >> shift));
    out->insert(out->end(), data, data + size);
}

} // namespace

TType1Form Type1Form(const uint8_t* data, size_t size) {
    if (size >= 2 && data[0] == kPfbMarker && data[1] == kPfbText) return TType1Form::kPfb;
    if (!StartsWith(data, size, kFontStart)) return TType1Form::kNone;
    TPlainParts parts;
    if (!SplitPlain(data, size, &parts)) return TType1Form::kNone;
    return parts.hex ? TType1Form::kPfa : TType1Form::kBinary;
}

TFontStatus CheckPfbSegments(const uint8_t* data, size_t size, size_t* length, bool* complete) {
    *complete = false;
    *length = 0;
    size_t at = 0;
    while (at < size) {
        if (size - at < 2 || data[at] != kPfbMarker) return TFontStatus::kBadType1;
        const uint8_t type = data[at + 1];
        // The end marker is two bytes with no length, so it is handled before a full six-byte
        // header is demanded.
        if (type == kPfbEnd) {
            *complete = true;
            *length = at + 2;
            return TFontStatus::kOk;
        }
        if (type != kPfbText && type != kPfbBinary) return TFontStatus::kBadType1;
        if (size - at < kPfbHeaderBytes) return TFontStatus::kTruncated;
        const uint32_t segment = Read32Little(data + at + 2);
        // Subtracting from the bytes left, rather than adding to the offset, keeps a huge segment
        // length from overflowing the comparison.
        if (size - at - kPfbHeaderBytes < segment) return TFontStatus::kOffsetPastEnd;
        at += kPfbHeaderBytes + segment;
    }
    *length = at;
    return at == 0 ? TFontStatus::kTruncated : TFontStatus::kOk;
}

TFontStatus MakePfbSegments(const uint8_t* data, size_t size, std::vector<uint8_t>* segments) {
    segments->clear();
    if (size > UINT32_MAX) return TFontStatus::kTooLarge;
    switch (Type1Form(data, size)) {
    case TType1Form::kNone:
        return TFontStatus::kUnknownFormat;
    case TType1Form::kPfb: {
        bool complete = false;
        size_t length = 0;
        const TFontStatus status = CheckPfbSegments(data, size, &length, &complete);
        if (status != TFontStatus::kOk) return status;
        segments->assign(data, data + length);
        if (!complete) {
            segments->push_back(kPfbMarker);
            segments->push_back(kPfbEnd);
        }
        return TFontStatus::kOk;
    }
    case TType1Form::kPfa:
    case TType1Form::kBinary:
        break;
    }
    TPlainParts parts;
    // The result needs no test: Type1Form has already split the same bytes successfully.
    SplitPlain(data, size, &parts);
    // Room for up to three segment headers and the end marker, 20 bytes in all, so the output does
    // not have to grow again; hexadecimal input only shrinks.
    segments->reserve(size + 4 * kPfbHeaderBytes);
    AppendSegment(segments, kPfbText, data, parts.textEnd);
    if (parts.hex) {
        std::vector<uint8_t> binary;
        binary.reserve((parts.trailerStart - parts.textEnd) / 2);
        int high = -1;
        // Digits pair up across white space, so "4", a line end and "F" give 0x4F. high is -1
        // while no first digit is waiting.
        for (size_t i = parts.textEnd; i < parts.trailerStart; ++i) {
            if (IsSpace(data[i])) continue;
            const int digit = HexValue(data[i]);
            if (digit < 0) return TFontStatus::kBadType1;
            if (high < 0) {
                high = digit;
            } else {
                binary.push_back(static_cast<uint8_t>(high << 4 | digit));
                high = -1;
            }
        }
        if (high >= 0 || binary.empty()) return TFontStatus::kBadType1;
        AppendSegment(segments, kPfbBinary, binary.data(), binary.size());
    } else {
        if (parts.trailerStart == parts.textEnd) return TFontStatus::kBadType1;
        AppendSegment(segments, kPfbBinary, data + parts.textEnd,
                      parts.trailerStart - parts.textEnd);
    }
    // Without "cleartomark" trailerStart equals size, and no trailer segment is written.
    if (parts.trailerStart < size) {
        AppendSegment(segments, kPfbText, data + parts.trailerStart, size - parts.trailerStart);
    }
    segments->push_back(kPfbMarker);
    segments->push_back(kPfbEnd);
    return TFontStatus::kOk;
}

} // namespace HostFonts
