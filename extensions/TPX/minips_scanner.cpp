#include "extensions/TPX/minips_scanner.h"

#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/minips_filters.h"

#include <cmath>
#include <limits>

namespace MiniPS {

// Bytes taken from the stream's buffer; the stream moves over them when the reader commits,
// so that a character given back is simply never taken.
class XScanner::TReader {
public:
    explicit TReader(TStream* s) : stream(s) {}
    ~TReader() { Commit(); }
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    // The next byte, -1 at the end of the data.
    int Get() {
        if (used < length) return window[used++];
        Commit();
        const void* ahead = nullptr;
        const int32_t n = stream->AccessReadBufferNoThrow(&ahead);
        if (n <= 0) return -1;
        window = static_cast<const uint8_t*>(ahead);
        length = n;
        used = 1;
        return window[0];
    }
    // Gives back the byte just taken (nothing after the end of the data).
    void Unget() {
        if (used > 0) --used;
    }
    void Commit() {
        if (used > 0) stream->SetPos(used, 1);
        window = nullptr;
        length = used = 0;
    }
    TStream* Stream() const { return stream; }

private:
    TStream* stream;
    const uint8_t* window = nullptr;
    int32_t length = 0;
    int32_t used = 0;
};

namespace {

bool IsWhite(int c) {
    return c < 0 || (CharClass(c) & kCharWhite);
}

bool EndsToken(int c) {
    return c < 0 || (CharClass(c) & kCharEndsToken);
}

bool IsDigit(char c) {
    return CharClass(static_cast<uint8_t>(c)) & kCharDigit;
}

constexpr size_t kStringChunk = 4096;

} // namespace

bool ParseNumber(const std::string& t, TObject& out) {
    size_t i = 0;
    const size_t n = t.size();
    bool negative = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    const size_t intStart = i;
    while (i < n && IsDigit(t[i])) ++i;
    const size_t intEnd = i;
    size_t fracStart = i, fracEnd = i;
    bool point = false;
    if (i < n && t[i] == '.') {
        point = true;
        fracStart = ++i;
        while (i < n && IsDigit(t[i])) ++i;
        fracEnd = i;
    }
    if (intEnd == intStart && fracEnd == fracStart) return false;
    bool exponent = false;
    bool negativeExponent = false;
    double exponentValue = 0;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        exponent = true;
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) negativeExponent = t[i++] == '-';
        const size_t expStart = i;
        while (i < n && IsDigit(t[i])) {
            exponentValue = std::min(exponentValue * 10 + (t[i] - '0'), 1e6);
            ++i;
        }
        if (i == expStart) return false;
    }
    if (i != n) return false;
    double integerPart = 0;
    for (size_t k = intStart; k < intEnd; ++k) integerPart = integerPart * 10 + (t[k] - '0');
    if (!point && !exponent) {
        const double value = negative ? -integerPart : integerPart;
        if (value >= std::numeric_limits<int32_t>::min() &&
            value <= std::numeric_limits<int32_t>::max()) {
            out = TObject::Integer(static_cast<int32_t>(value), false);
            return true;
        }
        // Beyond 32 bits an integer token is a real, as in PostScript.
        out = TObject::Real(static_cast<float>(value), false);
        return true;
    }
    double value = integerPart;
    double scale = 0.1;
    for (size_t k = fracStart; k < fracEnd; ++k, scale /= 10) value += (t[k] - '0') * scale;
    if (exponent) value *= std::pow(10.0, negativeExponent ? -exponentValue : exponentValue);
    if (negative) value = -value;
    out = TObject::Real(static_cast<float>(value), false);
    return true;
}

XScanner::XScanner(TContext& c) : context(c) {
    trueAtom = context.Atomize("true");
    falseAtom = context.Atomize("false");
}

XScanner::~XScanner() {
    if (stream) stream->Release();
}

void XScanner::SetStream(TStream* s) {
    if (s) s->AddRef();
    if (stream) stream->Release();
    stream = s;
}

TStream* XScanner::AcquireStream() {
    if (stream) stream->AddRef();
    return stream;
}

void XScanner::Skip(int32_t n) {
    if (!stream) ThrowError(kStatusMissing);
    stream->SetPos(n, 1);
}

void XScanner::Read(int32_t n, void* buffer) {
    if (!stream) ThrowError(kStatusMissing);
    stream->Read(n, buffer);
}

int XScanner::SkipWhite(TReader& reader, int c) {
    while (c >= 0 && (CharClass(c) & kCharWhite)) c = reader.Get();
    return c;
}

void XScanner::SkipComment(TReader& reader) {
    int c;
    do c = reader.Get();
    while (c >= 0 && !(CharClass(c) & kCharEndOfLine));
    if (c == '\r') {
        const int next = reader.Get();
        if (next >= 0 && next != '\n') reader.Unget();
    }
}

void XScanner::EndToken(TReader& reader, int ender) {
    if (!IsWhite(ender)) reader.Unget();
}

bool XScanner::NextObject(TObject& out) {
    if (!stream) ThrowError(kStatusMissing);
    TReader reader(stream);
    for (;;) {
        const int c = SkipWhite(reader, reader.Get());
        if (c < 0) return false;
        if (c == '%') {
            SkipComment(reader);
            continue;
        }
        out = ScanToken(reader, c, 0);
        return true;
    }
}

TObject XScanner::ScanToken(TReader& reader, int c, int depth) {
    switch (c) {
    case '(':
        return ScanString(reader);
    case ')':
    case '}':
        ThrowPS(kSyntaxError);
    case '/':
        return RegularToken(reader, reader.Get(), true);
    case '<':
    case '>': {
        if (reader.Get() != c) ThrowPS(kSyntaxError);
        return TObject::Name(context.Atomize(c == '<' ? "<<" : ">>"), true);
    }
    case '[':
    case ']':
        return TObject::Name(context.Atomize(std::string(1, static_cast<char>(c))), true);
    case '{':
        return ScanProcedure(reader, depth + 1);
    default:
        return RegularToken(reader, c, false);
    }
}

TObject XScanner::ScanProcedure(TReader& reader, int depth) {
    if (depth > kMaxProcedureNesting) ThrowPS(kLimitCheck);
    TempRef<XPSArray> array(context.NewArray(0));
    for (;;) {
        const int c = SkipWhite(reader, reader.Get());
        if (c < 0) ThrowPS(kSyntaxError);
        if (c == '}') break;
        if (c == '%') {
            SkipComment(reader);
            continue;
        }
        TObject element = ScanToken(reader, c, depth);
        if (array->elements.size() >= kMaxArrayLength) ThrowPS(kLimitCheck);
        context.Charge(sizeof(TObject));
        array->elements.push_back(element);
    }
    EndToken(reader, reader.Get());
    return TObject::Array(array.Get(), true, 0);
}

TObject XScanner::ScanString(TReader& reader) {
    reader.Commit();
    TempRef<TMiniPSTextStringFilter> filter(new TMiniPSTextStringFilter(reader.Stream()));
    TempRef<XPSString> string(context.NewString(0));
    uint8_t chunk[kStringChunk];
    for (;;) {
        const int32_t n = filter->ReadMax(static_cast<int32_t>(sizeof chunk), chunk);
        if (n <= 0) break;
        if (string->bytes.size() + static_cast<size_t>(n) > kMaxStringLength)
            ThrowPS(kLimitCheck);
        context.Charge(static_cast<size_t>(n));
        string->bytes.insert(string->bytes.end(), chunk, chunk + n);
    }
    return TObject::String(string.Get(), false, 0);
}

TObject XScanner::RegularToken(TReader& reader, int c, bool literal) {
    token.clear();
    while (!EndsToken(c)) {
        if (token.size() >= kMaxTokenLength) ThrowPS(kLimitCheck);
        token.push_back(static_cast<char>(c));
        c = reader.Get();
    }
    EndToken(reader, c);
    if (!literal) {
        TObject number;
        if (ParseNumber(token, number)) return number;
    }
    const uint32_t atom = context.Atomize(token);
    if (atom == trueAtom || atom == falseAtom) return TObject::Boolean(atom == trueAtom, !literal);
    return TObject::Name(atom, !literal);
}

} // namespace MiniPS
