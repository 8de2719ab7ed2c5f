#include "extensions/TPX/win_ui_font_instance.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/dictionaries/tagged_access.h"
#include "core/strings/str.h"
#include "extensions/TPX/font_family_instance.h"
#include "extensions/TPX/font_instance_collection.h"
#include "extensions/TPX/font_ordering.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "extensions/TPX/win_type_face.h"
#include "host/fonts/font_file.h"
#include "host/graphics/graphics_text.h"
#include "host/fonts/logical_dpi.h"
#include "host/window/window_fonts.h"

#include <algorithm>
#include <cmath>

#include <string>

namespace TPX {

namespace {

// StyleBitsOf gives a face's own style in these bits. They share positions with the requested
// styleBits, because the two sets are or-ed and masked against each other throughout.
constexpr int32_t kStyleBoldBit = 0x1;
constexpr int32_t kStyleItalicBit = 0x2;
// Faces at least this heavy count as bold.
constexpr int32_t kBoldWeight = 600;

// The name's atom in the program's string table; 0 for an empty name.
uint32_t AtomOf(const std::string& name) {
    // Zero is the answer for "no name", so an empty name never reaches the string table.
    if (name.empty()) return 0;
    TempRef<CStr> text(
        CStr::Create(name.data(), static_cast<int32_t>(name.size()), kStrEncodingUTF8));
    return AcquireStringAtoms()->Atomize(text.Get());
}

} // namespace

XWinUIFontInstance::XWinUIFontInstance(const HostFonts::TFaceRecord& f, double s, int32_t bits,
                                       bool stands)
    : face(f), size(s), styleBits(bits), substitute(stands), measures(f) {}

// Both pointers hold one counted reference, and either is null if it was never asked for.
XWinUIFontInstance::~XWinUIFontInstance() {
    if (handler) handler->Release();
    if (fontHandle) fontHandle->Release();
}

// Returns the GDI font with one reference added for the caller; the instance keeps its own. Null
// means GDI could not create it, and since nothing is stored then, the next call tries again.
THFontHolder* XWinUIFontInstance::AcquireHFont(int32_t) {
    if (!fontHandle || !fontHandle->Handle()) {
        constexpr int32_t kBoldWeight = 700;
        constexpr double kReferenceDpi = 96;
        LOGFONTW font{};
        font.lfWeight = face.weight;
        // Bold only raises the weight: a 400 face asked for bold becomes 700, while a 900 face
        // stays 900 rather than being thinned.
        if ((styleBits & kFontStyleBold) && font.lfWeight < kBoldWeight)
            font.lfWeight = kBoldWeight;
        // A face that is already slanted stays italic even when the requested bits do not ask for
        // it.
        font.lfItalic =
            (face.slant != HostFonts::kSlantRoman || (styleBits & kFontStyleItalic)) ? 1 : 0;
        font.lfUnderline = (styleBits & kFontStyleUnderline) ? 1 : 0;
        font.lfCharSet = face.enumeration.charSet;
        font.lfPitchAndFamily = face.enumeration.pitchAndFamily;
        const std::u16string name =
            TempRef<CStr>(CStr::Create(face.enumeration.faceName.c_str()))->ToUTF16();
        // The name is cut to leave room for the terminator, which is already there because the
        // structure starts zeroed.
        const size_t n = std::min(name.size(), size_t(kLFFaceSize - 1));
        std::copy_n(name.begin(), n, font.lfFaceName);
        const double dpi = HostFonts::LogicalDpi();
        // A negative height asks GDI for the character height rather than the cell height, which
        // includes internal leading. The size counts 1/96 inch units: size 13 at 144 dpi gives
        // 19.5, rounded half up to 20, so the height is -20.
        font.lfHeight = -static_cast<int32_t>(std::floor(dpi * size / kReferenceDpi + 0.5));
        HFONT handle = CreateFontIndirectW(&font);
        if (!handle) return nullptr;
        // The old holder is released only after the new font exists, so a failed creation leaves
        // the member unchanged.
        if (fontHandle) fontHandle->Release();
        fontHandle = THFontHolder::Create(handle);
    }
    fontHandle->AddRef();
    return fontHandle;
}

uint32_t XWinUIFontInstance::FamilyAtom() {
    return NameAtom(kNameFamily, 0);
}

uint32_t XWinUIFontInstance::TypeFaceAtom() {
    return NameAtom(kNameStyle, 0);
}

uint32_t XWinUIFontInstance::FullNameAtom() {
    return NameAtom(kNameFull, 0);
}

uint32_t XWinUIFontInstance::PostScriptNameAtom() {
    return NameAtom(kNamePostScript, 0);
}

const std::string& XWinUIFontInstance::FullName() const {
    return substitute && !standsFor.empty() ? standsFor : face.fullName;
}

// When the missing font's family is not known, its full name serves as the family name.
const std::string& XWinUIFontInstance::FamilyName() const {
    if (!substitute || standsFor.empty()) return face.family;
    return standsForFamily.empty() ? standsFor : standsForFamily;
}

uint32_t XWinUIFontInstance::NameAtom(uint32_t nameTag, int32_t) {
    switch (nameTag) {
    case kNameFull:
        return AtomOf(FullName());
    case kNameFamily:
        return AtomOf(FamilyName());
    case kNameStyle:
        return AtomOf(face.style);
    case kNamePostScript:
        return AtomOf(face.postScriptName);
    default:
        return 0;
    }
}

// Writes the names into a tagged record; a null target or one without tagged access throws.
void XWinUIFontInstance::Describe(IVLUnknown* target) {
    if (!target) ThrowError(kStatusFontNoObject);
    TempRef<Sorvex::ITaggedAccess> into;
    into.Attach(static_cast<Sorvex::ITaggedAccess*>(target->AcquireInterface(IID_ITaggedAccess)));
    if (!into) ThrowMissingInterface(IID_ITaggedAccess);
    const std::pair<uint32_t, const std::string*> names[] = {
        {kNameFull, &FullName()}, {kNameFamily, &FamilyName()}, {kNameStyle, &face.style}};
    for (const auto& [tag, name] : names) {
        TempRef<CStr> text(
            CStr::Create(name->data(), static_cast<int32_t>(name->size()), kStrEncodingUTF8));
        into->SetString(tag, text.Get(), 0);
    }
    if (substitute || GetSyntheticStyles()) {
        const int32_t bits = (FaceStyleBits() | styleBits) & int32_t(kFaceStyleBits);
        into->SetTypedData(kFontStyleBitsTag, kTypeStyleBitsWord, &bits, sizeof bits);
    }
}

// Copies the text into the caller's string and returns that same pointer, without adding a
// reference. Null is passed back untouched.
CStr* XWinUIFontInstance::GetName(CStr* into) {
    if (!into) return into;
    const std::string& name = FullName();
    TempRef<CStr> text(
        CStr::Create(name.data(), static_cast<int32_t>(name.size()), kStrEncodingUTF8));
    *into = *text.Get();
    return into;
}

int32_t XWinUIFontInstance::MissingParts() {
    return substitute ? 1 : 0;
}

int32_t XWinUIFontInstance::MatchLevel() {
    return substitute ? standInLevel : kMatchExact;
}

std::unique_ptr<HostGraphics::TFont> XWinUIFontInstance::CreateGdiplusFont(float size,
                                                                           int32_t exclude) {
    if (face.family.empty()) return nullptr;
    HostGraphics::TGraphicsStatus status = HostGraphics::TGraphicsStatus::kOk;
    std::shared_ptr<const HostGraphics::TFontCollection> installed =
        HostGraphics::TFontCollection::Installed(&status);
    if (!installed || !installed->HasFamily(face.family)) return nullptr;
    // The exclusion is applied last, so it removes a style even when the face has it by nature: a
    // bold face with bold excluded asks GDI+ for regular.
    const int32_t bits = (FaceStyleBits() | styleBits) & ~exclude;
    int32_t style = HostGraphics::kFontStyleRegular;
    if (bits & kStyleBoldBit) style |= HostGraphics::kFontStyleBold;
    if (bits & kStyleItalicBit) style |= HostGraphics::kFontStyleItalic;
    return HostGraphics::TFont::Create(*installed, face.family, size, style, &status);
}

int32_t XWinUIFontInstance::FaceStyleBits() const {
    return StyleBitsOf(face);
}

// Works from weight and slant alone, not from the style name. A 600 italic face gives 1 | 2 = 3,
// and a 500 upright one gives 0.
int32_t XWinUIFontInstance::StyleBitsOf(const HostFonts::TFaceRecord& face) {
    int32_t bits = 0;
    if (face.weight >= kBoldWeight) bits |= kStyleBoldBit;
    if (face.slant != HostFonts::kSlantRoman) bits |= kStyleItalicBit;
    return bits;
}

// Requested styles the face lacks and that can be drawn artificially. With bold and italic
// requested (3) on a bold upright face (1), only italic (2) is left.
int32_t XWinUIFontInstance::GetSyntheticStyles() {
    return styleBits & kSynthesizableStyles & ~FaceStyleBits();
}

IVLUnknown* XWinUIFontInstance::AcquireCollection(const TGUID& iid) {
    return collection ? collection->AcquireInterface(iid) : nullptr;
}

IVLUnknown* XWinUIFontInstance::AcquireInstance(IVLUnknown* in, const TGUID& iid) {
    XFontInstanceCollection* other = collection ? collection->CollectionOf(in) : nullptr;
    if (!other || other == collection) return AcquireInterface(iid);
    return other->AcquireInstance(face, substitute, FullName(), styleBits, iid);
}

void XWinUIFontInstance::SetTypeFace(IVLUnknown*, int32_t) {
    ThrowError(kStatusBadParameter);
}

IVLUnknown* XWinUIFontInstance::AcquireCopyInCollection(IVLUnknown*, const TGUID&) {
    ThrowError(kStatusBadParameter);
}

IVLUnknown* XWinUIFontInstance::AcquireInstanceForCharacter(const char16_t*, int32_t, const TGUID&,
                                                            int16_t* matchLevel) {
    // Fallback fonts for characters come with the font handlers.
    if (matchLevel) *matchLevel = 0;
    return nullptr;
}

int32_t XWinUIFontInstance::GetGeneration() {
    return generation;
}

// Puts another face under the same object, so holders keep their pointer while size and requested
// styles stay. The measures are rebuilt because they belong to one face, and the raised generation
// lets callers notice that earlier results are stale.
void XWinUIFontInstance::Rebind(const HostFonts::TFaceRecord& newFace, bool standsIn) {
    face = newFace;
    substitute = standsIn;
    measures = TFaceMeasures(newFace);
    ++generation;
}

// Uses are counted only inside a collection, which is told when CountUse reports a change. Outside
// one the count stays untouched and IsUsed answers true.
int32_t XWinUIFontInstance::SetUsed(bool used) {
    if (!collection) return 0;
    if (CountUse(useCount, used)) collection->FontInstanceUseChanged(this, useCount > 0);
    return useCount;
}

bool XWinUIFontInstance::IsUsed() {
    return !collection || useCount > 0;
}

double XWinUIFontInstance::GetSize() {
    return size;
}

int32_t XWinUIFontInstance::GetStyleBits() {
    return styleBits;
}

IVLUnknown* XWinUIFontInstance::AcquireDocumentInstance(const TGUID& iid) {
    return AcquireInterface(iid);
}

bool XWinUIFontInstance::VerticalMeasures(Fixed at, Fixed out[kVerticalMeasureCount]) {
    return measures.VerticalMeasures(at, out);
}

void XWinUIFontInstance::GlyphsOf(const char16_t* characters, int32_t count, uint32_t* glyphs) {
    measures.GlyphsOf(characters, count, glyphs);
}

bool XWinUIFontInstance::AdvancePerEm(uint32_t glyph, float* advance) {
    return measures.AdvancePerEm(glyph, advance);
}

int32_t XWinUIFontInstance::Substitutes(char16_t character, char16_t* out, int32_t room) {
    return measures.Substitutes(character, out, room);
}

bool XWinUIFontInstance::HasKernPairs() {
    return measures.HasKernPairs();
}

int32_t XWinUIFontInstance::KernPairs(TFontCharPair* out, int32_t room) {
    return measures.KernPairs(out, room);
}

bool XWinUIFontInstance::ScalesLinearly(Fixed) {
    return true;
}

// Fills `out`, when given, with the face's own styles first and the made-up ones second. The two
// never overlap, so the returned union is the style as drawn.
int32_t XWinUIFontInstance::GetStyleBits(int32_t out[2]) {
    const int32_t own = FaceStyleBits();
    const int32_t synthesized = GetSyntheticStyles();
    if (out) out[0] = own, out[1] = synthesized;
    return own | synthesized;
}

// Fills line metrics for a size in pixels. If the face has no vertical measures, `out` is left as
// the caller passed it.
void XWinUIFontInstance::GetMetrics(float pixels, int32_t, TFontLineMetrics* out) {
    if (!out) ThrowError(kStatusFontNoObject);
    const auto size = static_cast<Fixed>(std::lround(double(pixels) * kFixedOne));
    Fixed vertical[kVerticalMeasureCount] = {};
    if (!measures.VerticalMeasures(size, vertical)) return;
    out->ascent = vertical[kVerticalAscent];
    out->descent = vertical[kVerticalDescent];
    out->lineHeight = vertical[kVerticalLineHeight];
    // Half of the leading goes below the line: descent 40 and leading 10 give 45, in fixed-point
    // units.
    out->lineDescent = vertical[kVerticalDescent] + vertical[kVerticalLeading] / 2;
    // Glyph 0 means the character is missing. That and a failed advance both give -1, which stays
    // distinct from a genuine zero width.
    auto width = [&](uint32_t glyph) {
        float advance = 0;
        return glyph && measures.AdvancePerEm(glyph, &advance)
                   ? static_cast<Fixed>(std::lround(double(pixels) * advance * kFixedOne))
                   : -1;
    };
    const char16_t em = u'M';
    uint32_t glyph = 0;
    measures.GlyphsOf(&em, 1, &glyph);
    const Fixed emWidth = width(glyph);
    // Without a usable M the em width falls back to the font size.
    out->emWidth = emWidth >= 0 ? emWidth : size;
    const char16_t digits[] = u"0123456789";
    uint32_t digitGlyphs[10] = {};
    measures.GlyphsOf(digits, 10, digitGlyphs);
    bool allDigits = true;
    for (const uint32_t g : digitGlyphs)
        allDigits = allDigits && g != 0;
    // The width of "0" stands for all figures, but only when all ten digits have glyphs; otherwise
    // the figure width is reported as 0.
    const Fixed figure = allDigits ? width(digitGlyphs[0]) : -1;
    out->figureWidth = figure >= 0 ? figure : 0;
}

// Opens the face's file anew on each call and hands it to the new access object. Files that do not
// open or are not sfnt give null, which AcquireFontHandler turns into an exception.
IVLUnknown* XWinUIFontInstance::AcquireTableDataAccess(const TGUID& iid) {
    HostFonts::TFontStatus status = HostFonts::TFontStatus::kOk;
    auto file = HostFonts::TFontFile::Open(face.file, face.index, &status);
    if (!file || file->Kind() != HostFonts::TFontFileKind::kSfnt) return nullptr;
    TempRef<XWinTTTableAccess> access;
    access.Attach(new XWinTTTableAccess(std::move(file)));
    return access->AcquireInterface(iid);
}

IVLUnknown* XWinUIFontInstance::AcquireFontHandler(const TGUID& iid) {
    if (!handler) {
        TempRef<ITTTableDataAccess> tables;
        tables.Attach(
            static_cast<ITTTableDataAccess*>(AcquireTableDataAccess(IID_ITTTableDataAccess)));
        if (!tables) ThrowError(kStatusNoFontHandler);
        TempRef<XTTFontHandler> made;
        made.Attach(new XTTFontHandler(tables.Get()));
        // This takes a reference of its own, so the handler outlives `made`; the destructor
        // releases it.
        handler = made->AcquireInterface(IID_IVLUnknown);
        if (!handler) ThrowMissingInterface(IID_IVLUnknown);
    }
    return handler->AcquireInterface(iid);
}

IVLUnknown* XWinUIFontInstance::AcquireTypeFace(const TGUID& iid) {
    return AcquireInterface(iid);
}

// Finds the font for another bold and italic combination. It first asks the family for its nearest
// member, and makes up what that member lacks only when the flags allow it.
IVLUnknown* XWinUIFontInstance::AcquireStyledFont(int32_t bits, int32_t flags, const TGUID& iid) {
    if (flags & kStyledFontSameTypeFace) return AcquireInterface(iid);
    if (!collection) return nullptr;
    const int32_t wanted = bits & int32_t(kFaceStyleBits);
    const bool synthesize = (flags & kStyledFontSynthesize) != 0;
    // A stand-in's face of that style is the stand-in family's, found again by the missing
    // font's name, so that the document keeps naming the font it asked for.
    if (substitute && !standsFor.empty())
        return collection->AcquireNamed(standsFor, iid, wanted, synthesize);
    TempRef<IVLUnknown> family;
    family.Attach(AcquireFamily(IID_IFontFamily));
    if (!family) return nullptr;
    TempRef<IVLUnknown> member;
    member.Attach(static_cast<IFontFamily*>(family.Get())
                      ->AcquireMatchingInstance(0, &bits, 0, IID_IFontAccess));
    if (!member) return nullptr;
    // The cast goes through IFontAccess because that is the interface requested, and it relies on
    // the family's members being of this class. `found` holds no reference and is valid only while
    // `member` lives.
    auto* found = static_cast<XWinUIFontInstance*>(static_cast<IFontAccess*>(member.Get()));
    // Asking for bold italic (3) when the nearest member is bold (1) leaves 2 missing. With
    // synthesis the same face is then requested again with bits 3; without it the bold member is
    // returned as it is.
    if (!synthesize || (wanted & ~found->FaceStyleBits()) == 0)
        return member->AcquireInterface(iid);
    return collection->AcquireInstance(found->face, false, found->FullName(), wanted, iid);
}

uint32_t XWinUIFontInstance::OwnStyleBits() {
    return uint32_t(FaceStyleBits());
}

// Null tells the caller to keep this font, since it already shows the wanted bold and italic,
// made-up styles included. A regular face with made-up bold therefore gives null for bold, but
// looks for another face when asked for plain.
IVLUnknown* XWinUIFontInstance::AcquireFaceForStyle(uint32_t bits, int32_t mode, const TGUID& iid) {
    // Only bold and italic have faces of their own; the text draws the other styles itself.
    const int32_t wanted = int32_t(bits & kFaceStyleBits);
    const int32_t shown = (FaceStyleBits() | GetSyntheticStyles()) & int32_t(kFaceStyleBits);
    if (wanted == shown) return nullptr;
    return AcquireStyledFont(wanted, mode & (kStyledFontSynthesize | kStyledFontSameTypeFace), iid);
}

IVLUnknown* XWinUIFontInstance::AcquireSymbolMapping(int32_t kind, const TGUID& iid) {
    return measures.AcquireCharacterMapper(kind, iid);
}

IVLUnknown* XWinUIFontInstance::AcquireFamily(const TGUID& iid) {
    return collection ? collection->AcquireFamily(face.family, iid) : nullptr;
}

bool XWinUIFontInstance::IsSymbolFont() {
    return measures.IsSymbolFace();
}

} // namespace TPX
