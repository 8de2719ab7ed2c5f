/*
 * Sends Type 1 font programs to a PostScript output and builds the encoding nodes that show their
 * glyphs. Both node classes hold their handlers with a reference, pass EncodeGlyph on to Encoder()
 * and share BuiltInEncoding, which turns 256 name atoms into a code-to-glyph node. They differ in
 * SendInsertion: XType1PSFont copies the typeface's font stream chunk by chunk, while Xtyp1PSFont
 * takes the program out of an sfnt table. When the focus has the hex option set, Xtyp1PSFont first
 * lets SplitTyp1Program check and trim the two parts, then sends the private one through eexec.
 * Either way the program goes out between BeginFontResource and EndFontResource.
 */
#include "extensions/TPX/psfonts/type1_ps_font.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/pfb_stream.h"
#include "extensions/TPX/ps_type_face.h"
#include "extensions/TPX/psfonts/ps_encodings.h"
#include "extensions/TPX/psfonts/type1_font.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"
#include "extensions/TPX/tt_table_access.h"
#include "extensions/TPX/type1/t1_font_handler.h"
#include "extensions/TPX/type1/type1_sfnt_outlines.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/typography/font_handler.h"
#include "print/postscript/ps_focus.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "print/postscript/ps_font_manager.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace TPX {

namespace {

constexpr int32_t kStatusMissingObject = static_cast<int32_t>(0x80041018);
// How much of the program is copied at a time.
constexpr int32_t kProgramChunk = 16384;
// Codes below this are control codes, never shown from a standard encoding.
constexpr int32_t kFirstPrintableCode = 32;

constexpr uint32_t kTagTYP1 = TableTag("TYP1");
// What follows the eexec-encrypted part of a Type 1 program: lines of zeros, then cleartomark.
constexpr int32_t kTrailerZeroLines = 8;
constexpr int32_t kTrailerZeroLineLength = 64;

constexpr char kSystemDict[] = "systemdict";
constexpr char kBegin[] = "begin";
constexpr char kEnd[] = "end";
// The lengths leave out the terminating zero of the array: 10, 5 and 3. They are used with memcmp
// on table bytes, which carry no terminator.
constexpr uint32_t kSystemDictLength = sizeof kSystemDict - 1;
constexpr uint32_t kBeginLength = sizeof kBegin - 1;
constexpr uint32_t kEndLength = sizeof kEnd - 1;

// The PostScript set of white space, which is not that of isspace: the null character counts, the
// vertical tab does not.
bool IsPSWhiteSpace(uint8_t c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// An empty range counts as white space, so a part may end directly after its last keyword.
bool AllWhiteSpace(const uint8_t* from, const uint8_t* to) {
    for (; from < to; ++from)
        if (!IsPSWhiteSpace(*from)) return false;
    return true;
}

// The last place at or before `from` where `word` stands, or null when none from `start` on.
const uint8_t* FindBackwards(const uint8_t* start, const uint8_t* from, const char* word,
                             uint32_t length) {
    // memcmp reads `length` bytes from `at`, so `from` must lie at least that far before the end
    // of the data; the callers subtract the word length for this.
    for (const uint8_t* at = from; at >= start; --at) {
        if (std::memcmp(at, word, length) == 0) return at;
        // Leaves before the decrement, as the pointer must not move below the start of the buffer.
        if (at == start) break;
    }
    return nullptr;
}

// The glyphs of the font's encoding as a static encoding node; null for a font without one.
// A standard encoding gives no control codes.
// `glyphOf` gives the glyph of a name atom (0 for none).
template <typename TGlyphOf>
IPSFont* BuiltInEncoding(IPSFontManager* manager, IVLUnknown* encoderNode, IGlyphNames* names,
                         int32_t kind, const uint32_t* atoms, uint32_t notdef,
                         const TGlyphOf& glyphOf) {
    // A negative kind means the font has no /Encoding, which is different from an encoding that
    // names no glyphs: that one gives a node without codes.
    if (kind < 0) return nullptr;
    TempRef<IPSFont> encoderFont;
    if (encoderNode)
        encoderFont.Attach(static_cast<IPSFont*>(encoderNode->AcquireInterface(IID_IPSFont)));
    TempRef<XStaticEncoding> encoding;
    encoding.Attach(new XStaticEncoding(manager, encoderFont.Get(), names));
    // Kind 0 is read from code 0 on; any other kind is a standard encoding and starts at 32.
    // `atoms` must hold all 256 entries in both cases.
    for (int32_t code = kind != 0 ? kFirstPrintableCode : 0; code < 256; ++code) {
        const uint32_t atom = atoms[code];
        // Atoms are compared by number, so `notdef` must come from the same name table as `atoms`.
        // Such codes stay unset, as do those whose name gives glyph 0.
        if (!atom || atom == notdef) continue;
        const uint16_t glyph = glyphOf(atom);
        if (glyph) encoding->SetCode(uint8_t(code), glyph);
    }
    return encoding.Forget();
}

} // namespace

XType1PSFont::XType1PSFont(IPSFontManager* fontManager, uint32_t fontName, IPSFont* parentNode,
                           IVLUnknown* fontHandler)
    : XPSBaseFont(fontManager, fontName, parentNode), handler(fontHandler) {
    // The check stands before AddRef. A constructor that throws does not run its own destructor,
    // so no Release follows for a reference that was never taken.
    if (!handler) ThrowError(kStatusMissingObject);
    handler->AddRef();
}

XType1PSFont::~XType1PSFont() {
    handler->Release();
}

void XType1PSFont::WriteFontReference(Sorvex::IPSFocus* focus) {
    WriteFindFont(focus);
}

// The encoder needs the IFontHandler face of the handler, which is held only as IVLUnknown here
// and so has to be asked for; a handler without it is an error.
IPSFont* XType1PSFont::CreateEncoder() {
    TempRef<IFontHandler> fontHandler;
    fontHandler.Attach(static_cast<IFontHandler*>(handler->AcquireInterface(IID_IFontHandler)));
    if (!fontHandler) ThrowMissingInterface(IID_IFontHandler);
    return new XPSFontEncoder(manager, this, fontHandler.Get());
}

IPSFont* XType1PSFont::EncodeGlyph(uint16_t* glyphs, int32_t* count) {
    return Encoder()->EncodeGlyph(glyphs, count);
}

IVLUnknown* XType1PSFont::AcquireFontInterface(const TGUID& iid) {
    return handler->AcquireInterface(iid);
}

IPSFont* XType1PSFont::CreateBuiltInEncoding(IVLUnknown* encoderNode) {
    TempRef<IType1Font> font;
    font.Attach(static_cast<IType1Font*>(handler->AcquireInterface(IID_IType1Font)));
    if (!font) ThrowMissingInterface(IID_IType1Font);
    // Only XT1FontHandler can tell its encoding kind and its name table. Other implementations of
    // IType1Font are accepted too, and `t1` is then null in all that follows.
    auto* t1 = dynamic_cast<XT1FontHandler*>(font.Get());
    if (t1 && t1->EncodingKind() < 0) return nullptr;
    TempRef<IGlyphNames> names;
    names.Attach(static_cast<IGlyphNames*>(handler->AcquireInterface(IID_IGlyphNames)));
    // The atom of .notdef is taken from the handler's own registry where there is one, because
    // BuiltInEncoding compares it with the atoms that GetEncoding fills in.
    const uint32_t notdef =
        (t1 ? t1->Registry() : XPSStandardEncoding::Instance())->Intern(".notdef");
    uint32_t atoms[256] = {};
    font->GetEncoding(atoms);
    // A font that does not say which encoding it has counts as a standard one.
    const int32_t kind = t1 ? t1->EncodingKind() : kType1EncodingStandard;
    // The lambda captures `font` by reference. That holds because BuiltInEncoding calls it only
    // while it runs and does not store it in the node.
    return BuiltInEncoding(manager, encoderNode, names.Get(), kind, atoms, notdef,
                           [&](uint32_t atom) { return font->GetGlyphByName(atom); });
}

// Nothing is parsed or converted here: the bytes of the font stream reach the focus as ReadMax
// delivers them.
void XType1PSFont::SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) {
    BeginFontResource(focus);
    TempRef<IFontHandler> fontHandler;
    fontHandler.Attach(static_cast<IFontHandler*>(handler->AcquireInterface(IID_IFontHandler)));
    if (!fontHandler) ThrowMissingInterface(IID_IFontHandler);
    TempRef<IPSTypeFace> face;
    face.Attach(static_cast<IPSTypeFace*>(fontHandler->AcquireTableAccess(IID_IPSTypeFace)));
    if (!face) ThrowError(kStatusMissingObject);
    TempRef<CpfbStream> program;
    program.Attach(face->OpenFontStream(0));
    if (!program) ThrowError(kStatusMissingObject);
    std::vector<char> chunk(static_cast<size_t>(kProgramChunk));
    for (;;) {
        const int32_t got = program->ReadMax(kProgramChunk, chunk.data());
        if (got <= 0) break;
        focus->WriteBytes(chunk.data(), got);
        // A short read is taken as the end of the stream. A program of 40000 bytes goes out as
        // 16384, 16384 and 7232 bytes, and the last one ends the loop without another read.
        if (got < kProgramChunk) break;
    }
    // Closes the last line of the program, which may end without a line break, so that what
    // EndFontResource writes starts on a new line.
    focus->WriteText("\n");
    EndFontResource(focus);
}

} // namespace TPX

namespace TPX {

// Cuts the closing words off both parts, because eexec itself puts systemdict on the dictionary
// stack and takes it off again when its file is closed. The returned pointers point into `table`
// and are valid only as long as it is; nothing is copied.
TTyp1ProgramParts SplitTyp1Program(const uint8_t* table, uint32_t length) {
    if (!table || length < kTyp1HeaderLength) ThrowError(kStatusFontTableMalformed);
    const Sfnt::TTableBytes bytes{table, length};
    // The lengths are held in 64 bits so that the sums in the check below cannot wrap around: two
    // 32-bit lengths near the maximum would otherwise add up to a small number and pass.
    const uint64_t clearLength = bytes.U32At(kTyp1ClearLengthAt);
    const uint64_t privateLength = bytes.U32At(kTyp1PrivateLengthAt);
    // The parts lie inside the program, whose length is bounded where it is sent.
    const uint64_t programLength = bytes.U32At(kTyp1ProgramLengthAt);
    if (kTyp1HeaderLength + clearLength + privateLength > length ||
        clearLength + privateLength > programLength)
        ThrowError(kStatusFontTableMalformed);
    TTyp1ProgramParts parts;
    parts.clear = table + kTyp1HeaderLength;
    parts.priv = parts.clear + clearLength;
    const uint8_t* clearEnd = parts.priv;
    const uint8_t* privateEnd = parts.priv + privateLength;
    // The clear-text part ends in "systemdict", white space, "begin" and white space.
    const uint32_t tail = kSystemDictLength + kBeginLength + 1;
    // The tail is 10 + 5 + 1 = 16 bytes. The test also keeps `clearEnd - tail` from falling before
    // the start of the part.
    if (clearLength < tail) ThrowError(kStatusFontTableMalformed);
    // The search runs backwards because the word may also occur earlier in the program; only the
    // last one can be the closing one.
    const uint8_t* systemDict =
        FindBackwards(parts.clear, clearEnd - tail, kSystemDict, kSystemDictLength);
    if (!systemDict) ThrowError(kStatusFontTableMalformed);
    const uint8_t* at = systemDict + kSystemDictLength;
    while (at < clearEnd && IsPSWhiteSpace(*at))
        ++at;
    // Only white space may follow "begin". Any other token there would be cut off together with
    // the closing words and be missing from the output, so it is an error instead.
    if (at == clearEnd || uint32_t(clearEnd - at) < kBeginLength ||
        std::memcmp(at, kBegin, kBeginLength) != 0 || !AllWhiteSpace(at + kBeginLength, clearEnd))
        ThrowError(kStatusFontTableMalformed);
    // With a part of 100 bytes that ends in "systemdict begin" and one line feed, 17 bytes in all,
    // the search starts at 84, finds the word at 83, and 83 bytes remain.
    parts.clearLength = uint32_t(systemDict - parts.clear);
    // The private part ends in "end" and white space.
    if (privateLength < kEndLength) ThrowError(kStatusFontTableMalformed);
    // The same for the private part: with 50 bytes ending in "end" and a line feed, the search
    // starts at 47, finds the word at 46, and 46 bytes remain.
    const uint8_t* end = FindBackwards(parts.priv, privateEnd - kEndLength, kEnd, kEndLength);
    if (!end || !AllWhiteSpace(end + kEndLength, privateEnd)) ThrowError(kStatusFontTableMalformed);
    parts.privateLength = uint32_t(end - parts.priv);
    return parts;
}

Xtyp1PSFont::Xtyp1PSFont(IPSFontManager* fontManager, uint32_t fontName, IPSFont* parentNode,
                         IFontHandler* handler, Xtyp1OutlinesHandler* outlinesHandler)
    : XPSBaseFont(fontManager, fontName, parentNode), fontHandler(handler),
      outlines(outlinesHandler) {
    // Both handlers are checked before either is counted, so a throw leaves no reference behind.
    if (!fontHandler || !outlines) ThrowError(kStatusMissingObject);
    fontHandler->AddRef();
    outlines->AddRef();
}

Xtyp1PSFont::~Xtyp1PSFont() {
    outlines->Release();
    fontHandler->Release();
}

void Xtyp1PSFont::WriteFontReference(Sorvex::IPSFocus* focus) {
    WriteFindFont(focus);
}

IPSFont* Xtyp1PSFont::CreateEncoder() {
    return new XPSFontEncoder(manager, this, fontHandler);
}

IPSFont* Xtyp1PSFont::EncodeGlyph(uint16_t* glyphs, int32_t* count) {
    return Encoder()->EncodeGlyph(glyphs, count);
}

IVLUnknown* Xtyp1PSFont::AcquireFontInterface(const TGUID& iid) {
    return fontHandler->AcquireInterface(iid);
}

// Here the outline handler gives names, atoms and .notdef alike, so the atoms agree with each
// other. The font handler is not asked.
IPSFont* Xtyp1PSFont::CreateBuiltInEncoding(IVLUnknown* encoderNode) {
    TempRef<IGlyphNames> names;
    names.Attach(static_cast<IGlyphNames*>(outlines->AcquireInterface(IID_IGlyphNames)));
    if (!names) ThrowMissingInterface(IID_IGlyphNames);
    if (outlines->EncodingKind() < 0) return nullptr;
    uint32_t atoms[256] = {};
    outlines->GetEncoding(atoms);
    return BuiltInEncoding(manager, encoderNode, names.Get(), outlines->EncodingKind(), atoms,
                           outlines->NotdefAtom(),
                           [&](uint32_t atom) { return names->GetGlyphByName(atom); });
}

void Xtyp1PSFont::SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) {
    if (!focus) ThrowError(kStatusMissingObject);
    BeginFontResource(focus);
    TempRef<ITTTableDataAccess> tables;
    tables.Attach(
        static_cast<ITTTableDataAccess*>(fontHandler->AcquireTableAccess(IID_ITTTableDataAccess)));
    if (!tables) ThrowError(kStatusMissingObject);
    TempRef<ITTTableData> table;
    table.Attach(tables->GetTable(kTagTYP1));
    if (!table) ThrowError(kStatusMissingObject);
    const Sfnt::TTableBytes bytes = Sfnt::BytesOf(table.Get());
    TempRef<IFocus> asFocus(focus, kIID_IFocus);
    // The header must be there before the program length can be read from it.
    if (bytes.length < kTyp1HeaderLength) ThrowError(kStatusFontTableMalformed);
    const uint32_t programLength = bytes.U32At(kTyp1ProgramLengthAt);
    // The first test keeps the program inside the table, the second keeps its length within the
    // signed 32-bit count that WriteBytes takes.
    if (!bytes.Has(kTyp1HeaderLength, programLength) ||
        programLength > uint32_t(std::numeric_limits<int32_t>::max()))
        ThrowError(kStatusFontTableMalformed);
    // Without the hex option the whole stored program is sent, including anything that follows the
    // two parts, and SplitTyp1Program is not called.
    if (!(asFocus->GetFlags() & kPSOptionHexImages)) {
        focus->WriteBytes(reinterpret_cast<const char*>(bytes.data + kTyp1HeaderLength),
                          int32_t(programLength));
    } else {
        // Both parts are checked before any of the program goes out: a half-sent font (or an
        // eexec block left open) would spoil the rest of the output.
        const TTyp1ProgramParts parts = SplitTyp1Program(bytes.data, bytes.length);
        focus->WriteBytes(reinterpret_cast<const char*>(parts.clear), int32_t(parts.clearLength));
        focus->WriteText("currentfile eexec\n");
        // What is written from here to EndEncodedData belongs to the eexec block. The clear text
        // and "currentfile eexec" have to be out before it, since they are what starts the
        // decryption.
        focus->BeginEncodedData(Sorvex::kPSDataEexec);
        focus->WriteData(int32_t(parts.privateLength), reinterpret_cast<const char*>(parts.priv));
        // These words are part of the encrypted data, as they must run inside eexec: closefile
        // ends the decryption and the mark stays on the operand stack for cleartomark.
        static constexpr char kCloseFile[] = "mark currentfile closefile\n";
        focus->WriteData(int32_t(sizeof kCloseFile - 1), kCloseFile);
        focus->EndEncodedData();
        TStream* output = focus->GetOutputStream();
        if (!output) ThrowError(kStatusMissingObject);
        // The zeros make 8 lines of 64, 512 in all, as Type 1 programs end. They follow the
        // encoded block in clear; those the interpreter reads as numbers lie above the mark, and
        // cleartomark removes them with it.
        const std::string zeros(size_t(kTrailerZeroLineLength), '0');
        for (int32_t line = 0; line < kTrailerZeroLines; ++line) {
            output->Write(kTrailerZeroLineLength, zeros.data());
            focus->WriteText("\n");
        }
        focus->WriteText("cleartomark\n");
    }
    EndFontResource(focus);
}

} // namespace TPX
