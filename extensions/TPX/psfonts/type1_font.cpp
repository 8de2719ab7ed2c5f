/*
 * Keeps a Type 1 font as decrypted charstrings and subroutines, hands them to a charstring
 * decoder, and writes them out again as a PostScript font program. The font is filled either by an
 * interpreter run over an existing program or piece by piece through AddGlyph and AddSubr. Bytes
 * stay plain in memory and are encrypted on a copy as they are written. WriteHeader leaves the
 * font dictionary open for the Type 1 body or the Type 42 entries that follow, so the encoding
 * kind and the flex and hint flags must be set before it runs.
 */
#include "extensions/TPX/psfonts/type1_font.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/stream.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/minips_core.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/psfonts/ps_encoding.h"
#include "extensions/TPX/psfonts/type1_loader.h"
#include "print/postscript/ps_focus_interfaces.h"

#include <algorithm>
#include <cstring>

namespace TPX {

namespace {

// Both numbers are fixed by the Type 1 format; with others, written fonts would be unreadable to
// PostScript interpreters and loaded charstrings would decrypt to garbage.
constexpr uint16_t kCharstringMultiplier = 52845;
constexpr uint16_t kCharstringIncrement = 22719;
// The fixed lead bytes of every written charstring.
constexpr uint8_t kLeadBytes[kCharstringLeadBytes] = {0, 0, 0, 0};
constexpr int32_t kNoSuchGlyph = static_cast<int32_t>(0x800CE018);
constexpr int32_t kZeroLines = 8;
constexpr int32_t kZeroLineLength = 64;

const std::vector<uint8_t> kStandardSubrs[kStandardSubrCount] = {
    {0x8E, 0x8B, 0x0C, 0x10, 0x0C, 0x11, 0x0C, 0x11, 0x0C, 0x21, 0x0B},
    {0x8B, 0x8C, 0x0C, 0x10, 0x0B},
    {0x8B, 0x8D, 0x0C, 0x10, 0x0B},
    {0x0B},
    {0x8C, 0x8E, 0x0C, 0x10, 0x0C, 0x11, 0x0A, 0x0B},
};

// The cipher byte, not the plain one, feeds the next key, so encryption and decryption walk the
// same key sequence. From key 4330 a plain 0 encrypts to 4330 >> 8 = 16, and the low 16 bits of
// (16 + 4330) * 52845 + 22719 give 48945 as the next key.
uint16_t StepKey(uint16_t r, uint8_t cipher) {
    return static_cast<uint16_t>((uint32_t{cipher} + r) * kCharstringMultiplier +
                                 kCharstringIncrement);
}

TGlyphNameRegistry* RegistryOrShared(TGlyphNameRegistry* registry) {
    return registry ? registry : XPSStandardEncoding::Instance();
}

} // namespace

// Ten cipher bytes with a lenIV of 4 append 6 plain bytes; the key still advances over the skipped
// ones, since later bytes depend on it. lenIV must not be negative: the cast to size_t would make
// it huge and drop every byte.
void DecryptCharstring(const uint8_t* cipher, size_t length, int32_t lenIV,
                       std::vector<uint8_t>* out) {
    uint16_t r = kCharstringKey;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = cipher[i];
        const auto plain = static_cast<uint8_t>(c ^ (r >> 8));
        r = StepKey(r, c);
        if (i >= size_t(lenIV)) out->push_back(plain);
    }
}

// The result is length + 4 bytes long. As the lead bytes and the starting key are fixed, it begins
// with 10 BF 31 70 in hex whatever the charstring is.
std::vector<uint8_t> EncryptCharstring(const uint8_t* plain, size_t length) {
    std::vector<uint8_t> out;
    out.reserve(length + kCharstringLeadBytes);
    uint16_t r = kCharstringKey;
    auto put = [&](uint8_t p) {
        const auto c = static_cast<uint8_t>(p ^ (r >> 8));
        r = StepKey(r, c);
        out.push_back(c);
    };
    for (uint8_t b : kLeadBytes)
        put(b);
    for (size_t i = 0; i < length; ++i)
        put(plain[i]);
    return out;
}

TType1Font::TType1Font(uint32_t name, TGlyphNameRegistry* names, Sorvex::IStringAtoms* table)
    : registry(RegistryOrShared(names)), strings(table ? table : StringAtoms()), fontName(name) {
    notdef = registry->Intern(".notdef");
    customEncoding.fill(notdef);
    if (strings) strings->AddRef();
}

TType1Font::TType1Font(TStream* stream, TGlyphNameRegistry* names, Sorvex::IStringAtoms* table)
    : registry(RegistryOrShared(names)), strings(table ? table : StringAtoms()) {
    notdef = registry->Intern(".notdef");
    customEncoding.fill(notdef);
    if (strings) strings->AddRef();
    // A constructor that throws does not run the destructor, so this guard owns the reference
    // taken above until loading has succeeded.
    std::unique_ptr<Sorvex::IStringAtoms, void (*)(Sorvex::IStringAtoms*)> held(
        strings, [](Sorvex::IStringAtoms* s) {
            if (s) s->Release();
        });
    try {
        // The context shares the registry's atom table, so names read from the program can be
        // compared with notdef and turned back into text by NameText.
        MiniPS::TContext context(registry->Atoms());
        context.InstallOperators();
        TempRef<XType1PseudoInterpreter> loader(
            new XType1PseudoInterpreter(context, this, strings));
        context.Run(stream, loader.Get());
    } catch (const MiniPS::PSException& failure) {
        ThrowCharstringFailure(failure);
    }
    held.release(); // the font keeps it; a failed construction let it go
}

TType1Font::~TType1Font() {
    if (encodingWriter) encodingWriter->Release();
    if (strings) strings->Release();
}

int32_t TType1Font::Release() {
    const int32_t left = --refCount;
    if (left == 0) delete this;
    return left;
}

void TType1Font::RunCharstring(uint16_t glyph, TCharStringDecoder* decoder) {
    if (glyph >= glyphs.size()) MiniPS::ThrowPS(MiniPS::kRangeCheck);
    decoder->SetGlyph(glyph);
    const std::vector<uint8_t>& bytes = glyphs[glyph].bytes;
    decoder->ParseType1(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TType1Font::RunSubr(uint16_t, int32_t index, TCharStringDecoder* decoder) {
    if (index < 0 || size_t(index) >= subrs.size()) MiniPS::ThrowPS(MiniPS::kRangeCheck);
    const std::vector<uint8_t>& bytes = subrs[size_t(index)];
    decoder->ParseType1(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// The map is built on the first lookup; if two glyphs share a name, building it keeps the later
// one. An unknown name answers 0, the index of .notdef, so callers cannot tell the two apart.
uint16_t TType1Font::GlyphIndexForName(uint32_t nameId) {
    if (!glyphByName) {
        auto map = std::make_unique<std::unordered_map<uint32_t, uint16_t>>();
        for (size_t i = 0; i < glyphs.size(); ++i)
            (*map)[glyphs[i].name] = uint16_t(i);
        glyphByName = std::move(map);
    }
    const auto found = glyphByName->find(nameId);
    return found == glyphByName->end() ? 0 : found->second;
}

// Global subroutines, like the default and nominal widths below, belong to CFF fonts; asking a
// Type 1 font for them is an invalidfont error.
void TType1Font::RunGlobalSubr(int32_t, TCharStringDecoder*) {
    MiniPS::ThrowPS(MiniPS::kInvalidFont);
}

float TType1Font::DefaultWidthX(uint16_t) {
    MiniPS::ThrowPS(MiniPS::kInvalidFont);
}

float TType1Font::NominalWidthX(uint16_t) {
    MiniPS::ThrowPS(MiniPS::kInvalidFont);
}

float TType1Font::WeightAt(int32_t i) {
    if (i < 0 || size_t(i) >= weights.size()) MiniPS::ThrowPS(MiniPS::kRangeCheck);
    return weights[size_t(i)];
}

uint16_t TType1Font::AddGlyph(uint32_t nameId, const uint8_t* bytes, int32_t length) {
    std::vector<uint8_t> copy(bytes, bytes + std::max(length, 0));
    uint16_t index;
    // Index 0 belongs to .notdef because lookups answer 0 for unknown names. Add it before the
    // other glyphs, as it overwrites whatever is at index 0.
    if (nameId == notdef) {
        if (glyphs.empty()) glyphs.emplace_back();
        index = 0;
    } else {
        // The limit keeps the last index at 65534 and the count at 65535, both within uint16_t.
        if (glyphs.size() >= size_t(kLargestType1GlyphCount)) ThrowError(kStatusBadParameter);
        glyphs.emplace_back();
        index = static_cast<uint16_t>(glyphs.size() - 1);
    }
    glyphs[index].bytes = std::move(copy);
    glyphs[index].name = nameId;
    if (glyphByName) glyphByName->emplace(nameId, index);
    return index;
}

// Must run on an empty list: the numbers recorded by content are 0 to 4 and have to equal the
// positions push_back gives.
void TType1Font::InstallStandardSubrs() {
    for (int32_t i = 0; i < kStandardSubrCount; ++i) {
        subrs.push_back(kStandardSubrs[i]);
        subrByContent.emplace(std::string(kStandardSubrs[i].begin(), kStandardSubrs[i].end()), i);
    }
}

// In a font without subroutines the first new bytes get number 5, after the standard ones, while
// the single byte 0x0B answers 3 because that standard entry has the same content.
int32_t TType1Font::AddSubr(const uint8_t* bytes, int32_t length) {
    if (subrs.empty()) InstallStandardSubrs();
    const size_t size = static_cast<size_t>(std::max(length, 0));
    std::string key(reinterpret_cast<const char*>(bytes), size);
    const auto found = subrByContent.find(key);
    if (found != subrByContent.end()) return found->second;
    const auto number = static_cast<int32_t>(subrs.size());
    subrs.emplace_back(bytes, bytes + size);
    subrByContent.emplace(std::move(key), number);
    return number;
}

uint32_t TType1Font::GlyphNameId(uint16_t glyph) const {
    if (glyph >= glyphs.size()) ThrowError(kNoSuchGlyph);
    return glyphs[glyph].name;
}

void TType1Font::CopyCustomEncoding(uint32_t out[256]) const {
    if (encodingKind != kType1EncodingCustom) ThrowError(kStatusBadParameter);
    std::copy(customEncoding.begin(), customEncoding.end(), out);
}

void TType1Font::SetEncodingWriter(IVLUnknown* source) {
    if (!source) ThrowError(kStatusMissing);
    // The new writer is obtained before the old one is released, so a source without the interface
    // leaves the present encoding untouched. The font owns this reference until it is replaced or
    // the font is destroyed.
    auto* writer = static_cast<IPSEncoding*>(source->AcquireInterface(IID_IPSEncoding));
    if (!writer) ThrowMissingInterface(IID_IPSEncoding, "TType1Font::SetEncodingWriter");
    if (encodingWriter) encodingWriter->Release();
    encodingWriter = writer;
    encodingKind = kType1EncodingCustom;
}

void TType1Font::GetGlyphMetrics(uint16_t glyph, int16_t* width, int16_t* lsb, int16_t bounds[4]) {
    if (glyph >= glyphs.size()) ThrowError(kNoSuchGlyph);
    TCharStringMetricCollector collector(this);
    RunCharstringReporting(this, glyph, &collector);
    collector.GetMetrics(width, lsb, bounds);
}

void TType1Font::SetUnitsPerEmAndBounds(uint16_t units, int16_t x0, int16_t y0, int16_t x1,
                                        int16_t y1) {
    unitsPerEm = units;
    bbox[0] = x0;
    bbox[1] = y0;
    bbox[2] = x1;
    bbox[3] = y1;
}

std::string TType1Font::NameText(uint32_t atom) const {
    std::string text;
    registry->Atoms()->GetName(&text, atom);
    return text;
}

// ---- writing ----

void TType1Font::WriteEncodingArray(Sorvex::IPSFocus* focus) {
    // Writes the value of /Encoding and leaves the def to the caller. An unset kind throws, so it
    // must be chosen before the header is written.
    switch (encodingKind) {
    case kType1EncodingStandard:
        focus->WriteText("StandardEncoding\n");
        return;
    case kType1EncodingISOLatin1:
        focus->WriteText("ISOLatin1Encoding\n");
        return;
    case kType1EncodingCustom:
        break;
    default:
        ThrowError(kStatusBadParameter);
    }
    if (encodingWriter) {
        encodingWriter->WriteEncoding(focus);
        return;
    }
    // The loop presets each code to .notdef, so the entries after it name just the others: code 65
    // with the name A becomes dup 65/A put.
    focus->WriteText("256 array 0 1 255{1 index exch/.notdef put}for\n");
    for (int32_t code = 0; code < 256; ++code) {
        const uint32_t name = customEncoding[size_t(code)];
        if (name == notdef || name == 0) continue;
        focus->WriteFormatted("dup ^0/", Sorvex::kPSArgInt, code, 0u);
        focus->WriteText(NameText(name).c_str());
        focus->WriteText(" put\n");
    }
    focus->WriteText("readonly\n");
}

void TType1Font::WriteHeader(Sorvex::IPSFocus* focus) {
    // Flex and hint replacement call subroutines 0 to 4 by number, so these must exist even if
    // AddSubr was never called.
    if ((usesFlex || usesHintReplacement) && subrs.empty()) InstallStandardSubrs();
    // The header comment names the font and a version (the record keeps none).
    focus->WriteText("%!FontType1-1.0: ");
    focus->WriteText(NameText(fontName).c_str());
    focus->WriteText(" 001.000\n");
    focus->WriteText("18 dict begin\n");
    focus->WriteText("/FontName");
    focus->WriteName(NameText(fontName).c_str());
    focus->WriteText(" def\n");
    focus->WriteText("/PaintType 0 def\n");
    focus->WriteText("/FontInfo 10 dict dup begin\n");
    const struct {
        const char* key;
        uint32_t id;
    } infos[] = {{"/FullName", fullName},
                 {"/FamilyName", familyName},
                 {"/Weight", weight},
                 {"/Notice", notice}};
    for (const auto& info : infos) {
        if (!info.id || !strings) continue;
        CStr text;
        strings->GetString(info.id, &text);
        // The extra byte leaves room for the terminator. The length written is measured again with
        // strlen, so padding is left out and the text stops at its first zero byte.
        std::string latin(size_t(std::max(text.EncodedSize(kStrEncoding8Bit), 0)) + 1, '\0');
        text.Get(latin.data(), static_cast<int32_t>(latin.size()), kStrEncoding8Bit);
        focus->WriteText(info.key);
        focus->WriteString(reinterpret_cast<const uint8_t*>(latin.data()),
                           static_cast<int32_t>(std::strlen(latin.c_str())), 0);
        focus->WriteText("def\n");
    }
    focus->WriteText("end readonly def\n");
    focus->WriteText("/Encoding\n");
    WriteEncodingArray(focus);
    focus->WriteText("def\n");
}

// The two writes add up to plain.size() + 4 bytes, the count that callers must print before RD; a
// 6-byte charstring takes 10. With another count readstring would stop in the wrong place.
void TType1Font::WriteCharstring(Sorvex::IPSFocus* focus, const std::vector<uint8_t>& plain) {
    scratch = EncryptCharstring(plain.data(), plain.size());
    focus->WriteData(kCharstringLeadBytes, reinterpret_cast<const char*>(scratch.data()));
    focus->WriteData(static_cast<int32_t>(scratch.size()) - kCharstringLeadBytes,
                     reinterpret_cast<const char*>(scratch.data()) + kCharstringLeadBytes);
}

void TType1Font::WriteBody(Sorvex::IPSFocus* focus) {
    using Sorvex::kPSArgInt;
    // The matrix scales glyph coordinates by one over the units per em, 0.001 for 1000, so that
    // value must not be zero.
    focus->WriteFormatted("/FontType 1 def\n/FontMatrix[1 ^0 div 0 0 1 ^1 div 0 0]def\n"
                          "/FontBBox{^2 ^3 ^4 ^5}def\n",
                          kPSArgInt, int32_t{unitsPerEm}, kPSArgInt, int32_t{unitsPerEm}, kPSArgInt,
                          int32_t{bbox[0]}, kPSArgInt, int32_t{bbox[1]}, kPSArgInt,
                          int32_t{bbox[2]}, kPSArgInt, int32_t{bbox[3]}, 0u);
    focus->WriteText("currentdict end\n");
    focus->WriteText("currentfile eexec\n");
    focus->BeginEncodedData(Sorvex::kPSDataEexec);
    const char* privateStart = "dup/Private 10 dict dup begin\n"
                               "/RD{string currentfile exch readstring pop}executeonly def\n"
                               "/ND{noaccess def}def\n/NP{noaccess put}def\n/BlueValues[]def\n"
                               "/MinFeature{16 16}def\n/password 5839 def\n";
    focus->WriteText(privateStart);
    if (usesFlex || usesHintReplacement) {
        // With both flags set, the flex resource is the one written; a resource that is not found
        // is skipped.
        const int16_t id = usesFlex ? kOtherSubrsFlexResource : kOtherSubrsHintReplacementResource;
        RItem item(AcquireDomainResource(ModuleDomain(), kResTypePSProcedures, id));
        if (!item.IsEmpty()) {
            THandle handle;
            item.Lock(&handle, false);
            focus->WriteData(item.Size(), reinterpret_cast<const char*>(handle.Lock()));
            item.Unlock(&handle);
        }
    }
    // Inside the eexec section the focus encrypts everything written, text and data.
    focus->WriteFormatted("/Subrs ^0 array\n", kPSArgInt,
                          static_cast<int32_t>(std::max<size_t>(subrs.size(), 1)), 0u);
    for (size_t i = 0; i < subrs.size(); ++i) {
        focus->WriteFormatted("dup ^0 ^1 RD ", kPSArgInt, static_cast<int32_t>(i), kPSArgInt,
                              static_cast<int32_t>(subrs[i].size() + kCharstringLeadBytes), 0u);
        WriteCharstring(focus, subrs[i]);
        focus->WriteText(" NP\n");
    }
    focus->WriteText("ND\n");
    // The private dictionary stays open so that RD and ND still resolve for the glyphs. The
    // operand stack holds font, font, /Private and the private dictionary, so 2 index fetches the
    // font that is to receive CharStrings.
    focus->WriteText("2 index/CharStrings\n");
    focus->WriteFormatted("^0 dict dup begin\n", kPSArgInt, static_cast<int32_t>(glyphs.size()),
                          0u);
    for (const TGlyph& glyph : glyphs) {
        focus->WriteText("/");
        focus->WriteText(NameText(glyph.name).c_str());
        focus->WriteFormatted(" ^0 RD ", kPSArgInt,
                              static_cast<int32_t>(glyph.bytes.size() + kCharstringLeadBytes), 0u);
        WriteCharstring(focus, glyph.bytes);
        focus->WriteText(" ND\n");
    }
    focus->WriteText("end\n");
    // Once the private dictionary is closed, the first put stores CharStrings in the font and the
    // second stores Private, which leaves the font itself for definefont.
    focus->WriteText("end readonly put noaccess put\ndup/FontName get exch definefont\n");
    focus->WriteText("pop\n");
    // The mark is for the cleartomark at the end, which removes it together with any numbers
    // scanned from the zeros.
    focus->WriteText("mark currentfile closefile\n");
    focus->EndEncodedData();
    // The zeros and cleartomark end the program after the encrypted section.
    TStream* stream = focus->GetOutputStream();
    std::string zeros(kZeroLineLength, '0');
    zeros += '\n';
    for (int32_t i = 0; i < kZeroLines; ++i) {
        if (stream)
            stream->Write(static_cast<int32_t>(zeros.size()), zeros.data());
        else
            focus->WriteText(zeros.c_str());
    }
    focus->WriteText("cleartomark\n");
}

void TType1Font::WriteFont(Sorvex::IPSFocus* focus) {
    WriteHeader(focus);
    WriteBody(focus);
}

void TType1Font::WriteType42(TType42Definition* definition, Sorvex::IPSFocus* focus) {
    WriteHeader(focus);
    if (definition) definition->WriteType42Entries(focus);
    focus->WriteText("FontName currentdict end definefont\n");
    focus->WriteText("pop\n");
}

// Both variants share one header and are loaded under opposite conditions, so its open dictionary
// is closed once. type42known and condLoad are not PostScript operators; something sent earlier
// must define them.
void TType1Font::WriteType42WithType1Fallback(TType42Definition* definition,
                                              Sorvex::IPSFocus* focus) {
    WriteHeader(focus);
    focus->WriteText("%begintype42defs\n(%endtype42defs)type42known condLoad\n");
    if (definition) definition->WriteType42Entries(focus);
    focus->WriteText("FontName currentdict end definefont\n");
    focus->WriteText("pop\n");
    focus->WriteText("%endtype42defs\n");
    focus->WriteText("%begintype1defs\n(%endtype1defs)type42known not condLoad\n");
    WriteBody(focus);
    focus->WriteText("%endtype1defs\n");
}

} // namespace TPX
