/*
 * Loads a Type 1 font program by picking known keys out of its token stream and storing their
 * values straight into the font. One loop in Run serves both halves of the program: at eexec a
 * decrypting source is pushed on the context, and the same loop goes on reading from it. Names and
 * encoding are taken until /Private is seen, lenIV and the subroutines after that, and CharStrings
 * ends the load. Charstring data is read as raw bytes from the current file between two tokens, so
 * token reads and byte reads must keep their exact order.
 */
#include "extensions/TPX/psfonts/type1_loader.h"

#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "extensions/TPX/minips_filters.h"
#include "extensions/TPX/minips_scanner.h"
#include "extensions/TPX/psfonts/type1_font.h"

#include <algorithm>
#include <memory>

namespace TPX {

namespace {

using MiniPS::ThrowPS;
using MiniPS::TObject;

// Indexed by the TKey values, so the order must match them; the static_assert in the constructor
// checks the number of names, not their order.
const char* const kKeyNames[] = {"FontName",
                                 "Encoding",
                                 "FontType",
                                 "UniqueID",
                                 "WeightVector",
                                 "Private",
                                 "CharStrings",
                                 "version",
                                 "Notice",
                                 "FullName",
                                 "FamilyName",
                                 "Weight",
                                 "ItalicAngle",
                                 "isFixedPitch",
                                 "UnderlinePosition",
                                 "UnderlineThickness",
                                 "Subrs",
                                 "OtherSubrs",
                                 "lenIV",
                                 "StandardEncoding",
                                 "ISOLatin1Encoding",
                                 "eexec",
                                 "end",
                                 "dup",
                                 "def",
                                 "put",
                                 "readonly",
                                 ".notdef",
                                 "[",
                                 "]",
                                 "{",
                                 "}"};

constexpr int32_t kEncodingCodes = 256;
// Bytes of a charstring read at once, so that a count larger than the program costs nothing.
constexpr int32_t kReadChunk = 4096;

bool IsName(const TObject& token) {
    return token.Kind() == MiniPS::kKindName;
}

bool IsLiteralName(const TObject& token) {
    return IsName(token) && !token.IsExecutable();
}

} // namespace

XType1PseudoInterpreter::XType1PseudoInterpreter(MiniPS::TContext& c, TType1Font* f,
                                                 Sorvex::IStringAtoms* s)
    : context(c), font(f), strings(s) {
    static_assert(std::size(kKeyNames) == kKeyCount);
    for (int i = 0; i < kKeyCount; ++i)
        keys[i] = context.Atomize(kKeyNames[i]);
}

// The source is asked for anew each time because StartEexec pushes another one; a remembered
// source would go on delivering undecrypted tokens.
bool XType1PseudoInterpreter::Next(TObject& out) {
    MiniPS::IObjectSource* source = context.CurrentSource();
    return source && source->NextObject(out);
}

TObject XType1PseudoInterpreter::Require() {
    TObject token;
    if (!Next(token)) ThrowPS(MiniPS::kSyntaxError);
    return token;
}

// The executable flag tells the operator def from the literal name /def, which have the same atom.
bool XType1PseudoInterpreter::IsKey(const TObject& token, TKey key, bool executable) const {
    return IsName(token) && token.IsExecutable() == executable && token.Value().atom == keys[key];
}

void XType1PseudoInterpreter::Run() {
    TObject token;
    while (Next(token)) {
        if (IsKey(token, kEexec, true)) {
            StartEexec();
            continue;
        }
        // Passes over operators and values between the known keys, including the def that the
        // handlers leave behind a value.
        if (!IsLiteralName(token)) continue;
        const uint32_t atom = token.Value().atom;
        // After /Private these keys are ignored, so an entry of the private dictionary cannot
        // overwrite the font's own.
        if (!inPrivate) {
            if (atom == keys[kFontName]) {
                const TObject name = Require();
                if (!IsLiteralName(name)) ThrowPS(MiniPS::kSyntaxError);
                font->fontName = name.Value().atom;
                continue;
            }
            if (atom == keys[kFullName]) {
                ReadString(&font->fullName);
                continue;
            }
            if (atom == keys[kFamilyName]) {
                ReadString(&font->familyName);
                continue;
            }
            if (atom == keys[kWeight]) {
                ReadString(&font->weight);
                continue;
            }
            if (atom == keys[kIsFixedPitch]) {
                font->fixedPitch = MiniPS::GetBoolean(Require()) ? 1 : 0;
                continue;
            }
            if (atom == keys[kEncoding]) {
                ReadEncoding();
                continue;
            }
            if (atom == keys[kWeightVector]) {
                ReadWeights();
                continue;
            }
            if (atom == keys[kPrivate]) {
                inPrivate = 1;
                continue;
            }
        }
        // lenIV governs the charstrings read after it, so it has to precede them in the program.
        if (atom == keys[kLenIV] && inPrivate) {
            lenIV = MiniPS::GetInteger(Require());
            // Charstrings stored without encryption (a negative lenIV) are not supported.
            if (lenIV < 0) ThrowPS(MiniPS::kSyntaxError);
        } else if (atom == keys[kSubrs]) {
            ReadSubrs();
        } else if (atom == keys[kCharStrings]) {
            if (!inPrivate) ThrowPS(MiniPS::kSyntaxError);
            ReadCharStrings();
            if (inEexec) {
                // The TempRef releases a reference when it goes out of scope but takes none
                // itself, so AddRef supplies the one it drops. Without it the stream would lose a
                // reference that belongs to someone else.
                TempRef<TStream> file(context.CurrentFile());
                if (file) {
                    file->AddRef();
                    file->Close();
                }
            }
            return;
        }
    }
    // The tokens ran out before CharStrings, so the font has no glyphs.
    ThrowPS(MiniPS::kSyntaxError);
}

void XType1PseudoInterpreter::StartEexec() {
    if (inEexec) ThrowPS(MiniPS::kSyntaxError);
    TStream* file = context.CurrentFile();
    if (!file) ThrowPS(MiniPS::kSyntaxError);
    // The white space before the encrypted bytes (a CR LF line end, blank lines of a .pfa) is
    // no part of them.
    for (;;) {
        // Looks at buffered bytes without consuming them, then moves past the white ones alone.
        // With CR LF before the cipher, white is 2, the position moves by 2 and the loop ends; a
        // buffer that is all white is passed and the next one examined.
        const void* ahead = nullptr;
        const int32_t n = file->AccessReadBufferNoThrow(&ahead);
        if (n <= 0) break;
        const auto* bytes = static_cast<const uint8_t*>(ahead);
        int32_t white = 0;
        while (white < n && (MiniPS::CharClass(bytes[white]) & MiniPS::kCharWhite))
            ++white;
        if (white > 0) file->SetPos(white, 1);
        if (white < n) break;
    }
    TempRef<TMiniPSeexecInFilter> filter(new TMiniPSeexecInFilter(&context, file));
    TempRef<MiniPS::XScanner> scanner(new MiniPS::XScanner(context));
    scanner->SetStream(filter.Get());
    // Tokens now come from the scanner while CurrentFile answers the filter beneath it, so
    // ReadCharstringBytes gets decrypted bytes.
    context.PushSource(static_cast<MiniPS::IObjectSource*>(scanner.Get()), filter.Get());
    inEexec = 1;
}

// The token is consumed even without a string table; the identifier is then 0, which WriteHeader
// treats as absent.
void XType1PseudoInterpreter::ReadString(uint32_t* id) {
    const TObject value = Require();
    std::unique_ptr<CStr> text(MiniPS::GetString(value, context, nullptr));
    *id = strings ? strings->Atomize(text.get()) : 0;
}

// Accepts StandardEncoding, ISOLatin1Encoding or an array filled by dup code /name put. The
// encoding can be set once; a second /Encoding is a syntax error.
void XType1PseudoInterpreter::ReadEncoding() {
    if (font->encodingKind != kType1EncodingUnset) ThrowPS(MiniPS::kSyntaxError);
    TObject token = Require();
    if (IsName(token) && token.IsExecutable()) {
        if (token.Value().atom == keys[kStandardEncoding])
            font->encodingKind = kType1EncodingStandard;
        else if (token.Value().atom == keys[kISOLatin1Encoding])
            font->encodingKind = kType1EncodingISOLatin1;
        else
            ThrowPS(MiniPS::kSyntaxError);
        Require(); // the def
        return;
    }
    font->customEncoding.fill(font->notdef);
    font->encodingKind = kType1EncodingCustom;
    // The code that creates and presets the array comes before the first entry, and a dup in it
    // need not start an entry. Until one full dup code /name put has matched, a mismatch is
    // therefore no error. In dup dup 65/A put, the second dup is held and looked at again, and
    // code 65 then gets A.
    bool first = true;
    bool held = false; // a token that broke the first entry's pattern is looked at again
    for (;;) {
        if (!held) token = Require();
        held = false;
        if (IsKey(token, kReadonly, true) || IsKey(token, kDef, true)) return;
        if (!IsKey(token, kDup, true)) continue;
        TObject code = Require();
        if (first) {
            if (code.Kind() != MiniPS::kKindInteger) {
                token = code;
                held = true;
                continue;
            }
            const int32_t value = code.Value().integer;
            TObject name = Require();
            if (!IsLiteralName(name)) {
                token = name;
                held = true;
                continue;
            }
            TObject put = Require();
            if (!IsKey(put, kPut, true)) {
                token = put;
                held = true;
                continue;
            }
            if (value < 0 || value >= kEncodingCodes) ThrowPS(MiniPS::kRangeCheck);
            font->customEncoding[size_t(value)] = name.Value().atom;
            first = false;
            continue;
        }
        // Once an entry has matched, later ones must keep to the pattern. Their put is not read
        // here; the loop skips it as a token that neither starts an entry nor ends the array.
        if (code.Kind() != MiniPS::kKindInteger || code.Value().integer < 0 ||
            code.Value().integer >= kEncodingCodes)
            ThrowPS(MiniPS::kRangeCheck);
        const TObject name = Require();
        if (!IsName(name)) ThrowPS(MiniPS::kTypeCheck);
        if (name.IsExecutable()) ThrowPS(MiniPS::kSyntaxError);
        font->customEncoding[size_t(code.Value().integer)] = name.Value().atom;
    }
}

void XType1PseudoInterpreter::ReadWeights() {
    if (!font->weights.empty()) return;
    const TObject token = Require();
    if (!IsKey(token, kOpenBracket, true)) return;
    for (;;) {
        const TObject value = Require();
        if (IsKey(value, kCloseBracket, true)) return;
        if (font->weights.size() >= size_t(kLargestMasterCount)) ThrowPS(MiniPS::kLimitCheck);
        font->weights.push_back(MiniPS::GetNumber(value));
    }
}

// count includes the lenIV lead bytes, and at least one plain byte must remain: with lenIV 4, a
// count of 10 gives 6 bytes and a count of 4 is refused. The caller must consume the RD token just
// before, so that the stream stands at the encrypted bytes.
std::vector<uint8_t> XType1PseudoInterpreter::ReadCharstringBytes(int32_t count) {
    if (count < 0 || int64_t{count} - lenIV < 1) ThrowPS(MiniPS::kSyntaxError);
    TStream* file = context.CurrentFile();
    if (!file) ThrowPS(MiniPS::kSyntaxError);
    std::vector<uint8_t> cipher;
    uint8_t chunk[kReadChunk];
    for (int32_t left = count; left > 0;) {
        const int32_t want = std::min(left, kReadChunk);
        const int32_t got = file->ReadMax(want, chunk);
        if (got < want) ThrowPS(MiniPS::kSyntaxError); // the program is cut off
        cipher.insert(cipher.end(), chunk, chunk + got);
        left -= got;
    }
    std::vector<uint8_t> plain;
    plain.reserve(cipher.size() - size_t(lenIV));
    DecryptCharstring(cipher.data(), cipher.size(), lenIV, &plain);
    return plain;
}

void XType1PseudoInterpreter::ReadSubrs() {
    const int32_t n = MiniPS::GetInteger(Require());
    if (n < 0 || n > kLargestType1SubrCount) ThrowPS(MiniPS::kSyntaxError);
    // Numbers the program does not define stay empty. The content map is cleared because its
    // numbers refer to the list being replaced.
    font->subrs.assign(size_t(n), {});
    font->subrByContent.clear();
    for (int32_t k = 0; k < n; ++k) {
        TObject token;
        do
            token = Require();
        while (!IsKey(token, kDup, true));
        const int32_t index = MiniPS::GetInteger(Require());
        const int32_t count = MiniPS::GetInteger(Require());
        Require(); // RD or its equivalent
        if (index < 0 || index >= kLargestType1SubrCount) ThrowPS(MiniPS::kSyntaxError);
        std::vector<uint8_t> bytes = ReadCharstringBytes(count);
        // An index past the declared count is accepted: with 5 declared, index 7 grows the list to
        // 8.
        if (size_t(index) >= font->subrs.size()) font->subrs.resize(size_t(index) + 1);
        font->subrs[size_t(index)] = std::move(bytes);
    }
}

void XType1PseudoInterpreter::ReadCharStrings() {
    const int32_t n = MiniPS::GetInteger(Require());
    if (n < 1) ThrowPS(MiniPS::kSyntaxError);
    if (n > kLargestType1GlyphCount) ThrowPS(MiniPS::kLimitCheck);
    // Slot 0 is kept for .notdef wherever it appears, and the other names take slots from 1 in
    // reading order: /A, /.notdef, /B land in 1, 0 and 2.
    font->glyphs.assign(size_t(n), {});
    font->glyphs[0].name = font->notdef;
    size_t nextFree = 1;
    for (;;) {
        const TObject token = Require();
        if (IsKey(token, kEnd, true)) break;
        if (!IsLiteralName(token)) continue;
        const uint32_t name = token.Value().atom;
        size_t index = 0;
        if (name != font->notdef) {
            // More glyphs than the dictionary declared.
            if (nextFree >= font->glyphs.size()) ThrowPS(MiniPS::kSyntaxError);
            index = nextFree++;
        }
        const int32_t count = MiniPS::GetInteger(Require());
        Require(); // RD
        font->glyphs[index].bytes = ReadCharstringBytes(count);
        font->glyphs[index].name = name;
        if (font->glyphByName) font->glyphByName->emplace(name, uint16_t(index));
    }
    // Drops declared slots that no glyph filled: 100 declared but .notdef and two others present
    // leaves 3. Slot 0 stays even without a .notdef in the program, then with empty bytes.
    font->glyphs.resize(nextFree);
}

} // namespace TPX
