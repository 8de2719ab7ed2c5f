/*
 * Turns text into queued PostScript runs and settles their fonts late. ShowCharacters maps
 * characters to glyphs and may switch to fallback faces, while AddText takes ready glyphs; both
 * get a job font from BaseFontOf, a styled node from StyledLeaf, and hand the run to QueueLeaf,
 * which subscribes to the focus and appends to the pending list. When the focus closes,
 * PrepareQueuedText splits the runs, registers their font use and places the definitions.
 * Detaching then releases what the job collected. The `fonts` list is the shared state: base font
 * pointers passed between methods are borrowed from it.
 */
#include "extensions/TPX/ps_font_manager.h"

#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/services/class_factory.h"
#include "core/strings/str.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/ps_text.h"
#include "extensions/TPX/face_measures.h"
#include "extensions/TPX/font_instance_collection.h"
#include "extensions/TPX/win_font_instance.h"
#include "extensions/TPX/win_font_service.h"
#include "extensions/TPX/win_type_face.h"
#include "extensions/TPX/win_ui_font_instance.h"
#include "extensions/TPX/psfonts/cff_base_ps_font.h"
#include "extensions/TPX/psfonts/ps_font.h"
#include "extensions/TPX/psfonts/ps_font_node.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/typography/text_interfaces.h"
#include "host/fonts/face_record.h"
#include "host/fonts/font_face.h"
#include "host/fonts/font_file.h"
#include "host/graphics/graphics_text.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "print/postscript/ps_ppd_font_key.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace TPX {

int32_t XPSFontManager::sLiving = 0;

// Both lists start empty on every call, so a null parser means a printer with no fonts of its own;
// in that case the language level and rasterizer keep their former values. The key objects are
// filled by Send, so their values are read after it.
void XPSFontManager::TakePrinterFonts(TPPDParser* parser) {
    printerFonts.clear();
    printerFontEntries.clear();
    if (!parser) return;
    TPPDRequest* request = parser->CreateRequest();
    auto* level = new TPPDKey("LanguageLevel");
    auto* trueType = new TPPDKey("TTRasterizer");
    request->AddKey(level);
    request->AddKey(trueType);
    request->AddKey(new TPPDFontKey(&printerFontEntries));
    auto* defaultFont = new TPPDKey("DefaultFont");
    request->AddKey(defaultFont);
    request->Send();
    // The default font is one the printer has, of the old standard character set.
    CStr fallbackName;
    // The entry gets a character set but no encoding, which ResidentKinds turns into the kinds 1
    // and 0. One nonzero kind is enough for BaseFontOf to refer to the font by name.
    if (defaultFont->GetValue(&fallbackName) && fallbackName.ToUTF8() != "Error" &&
        !fallbackName.ToUTF8().empty() && !PrinterFont(fallbackName.ToUTF8()) &&
        printerFontEntries.size() < kMostPrinterFonts)
        printerFontEntries.push_back({fallbackName.ToUTF8(), "", "OldStandard"});
    // The plain name list is copied after the default font may have been added, so that both lists
    // name the same fonts in the same order.
    for (const TPPDFont& f : printerFontEntries)
        printerFonts.push_back(f.name);
    // The language level decides whether hollow made-up faces need the glyphs' outlines.
    CStr value;
    // A leading number from 1 to 3 is accepted. Empty text, "0", "4" or a number too large for the
    // type leaves the level as it was.
    if (level->GetValue(&value)) {
        constexpr int32_t kHighestLanguageLevel = 3;
        const std::string text = value.ToUTF8();
        int32_t number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error == std::errc() && end != text.data() && number > 0 &&
            number <= kHighestLanguageLevel)
            languageLevel = int8_t(number);
    }
    // A printer whose PPD names no Type 42 rasterizer gets TrueType fonts as Type 1.
    rasterizer = -1;
    // The match is exact, and a missing key counts like any other value: both leave -1, which
    // differs from the 0 a manager has before a PPD was read.
    if (trueType->GetValue(&value) && value.ToUTF8() == "Type42") rasterizer = 1;
}

namespace {

TSorvexClassFactoryCreater<XPSFontManager> sPSFontManagerCreater(kPSFontManagerId);

// Bytes that end or delimit a PostScript name.
constexpr char kNameDelimiters[] = "()<>[]{}/\\%";
// A resource comment line is continued before a name would reach this column.
constexpr int32_t kResourceLineColumns = 160;
// The longest text one call shows (a character map maps at most this many at once).
constexpr int32_t kLargestShownText = 0xFFFF;
// This must equal the number of letters before "+" in kFirstSubsetPrefix, because NextSubsetPrefix
// uses it as an index into that text.
constexpr int32_t kPrefixLetters = 6;
// The made-up styles whose glyphs are wider than the face's own (bold, outline, shadow).
constexpr int32_t kWidenedStyles = 0x01 | 0x08 | 0x10;

bool IsPlainName(const std::string& text) {
    if (text.empty()) return false;
    // The unsigned type lets the test for 0x80 and above work where plain char is signed.
    // "Arial-BoldMT" passes; "My Font" fails at its space and has to be written as a string.
    for (unsigned char c : text)
        if (c <= ' ' || c >= 0x80 || std::strchr(kNameDelimiters, c)) return false;
    return true;
}

// The size the nodes scale a font to.
class XPSTextStyle final : public Sorvex::XBase<Sorvex::TInterfaceList<IPSTextStyle>> {
public:
    // One size serves both directions, so the nodes scale uniformly; the made-up styles travel
    // with it because they select a different node of the base font.
    XPSTextStyle(double size, int32_t synthetic) : size(size), synthetic(synthetic) {}
    double HorizontalScale() override { return size; }
    double VerticalScale() override { return size; }
    int32_t SyntheticStyles() override { return synthetic; }

private:
    double size;
    int32_t synthetic;
};

// The style bits the instance makes up, 0 for an instance that cannot tell.
int32_t SyntheticStylesOf(IVLUnknown* fontInstance) {
    TempRef<IFontInstance> instance;
    instance.Attach(static_cast<IFontInstance*>(fontInstance->AcquireInterface(IID_IFontInstance)));
    return instance ? instance->GetSyntheticStyles() : 0;
}

// The installed face that a font instance of this module shows, and the font service it
// belongs to; false for another object or one whose service is gone.
bool InstalledFaceOf(IVLUnknown* fontInstance, HostFonts::TFaceRecord* face,
                     XWinFontService** service) {
    TempRef<IFontInstance> instance;
    instance.Attach(static_cast<IFontInstance*>(fontInstance->AcquireInterface(IID_IFontInstance)));
    // Two kinds of instance lead to an installed face: one with a typeface, and one from a
    // collection. A failed interface request leaves a null pointer, which both casts turn into
    // null, so it ends in the false branch too.
    if (auto* document = dynamic_cast<XWinFontInstance*>(instance.Get());
        document && document->TypeFace()) {
        *face = document->TypeFace()->Record();
        *service = document->TypeFace()->Service();
    } else if (auto* catalogued = dynamic_cast<XWinUIFontInstance*>(instance.Get());
               catalogued && catalogued->Collection()) {
        *face = catalogued->Face();
        *service = catalogued->Collection()->Service();
    } else {
        return false;
    }
    // `face` may already be filled when this answers false, so callers must go by the result and
    // not by what was stored.
    return *service != nullptr;
}

// Gives empty text when there is no registry or atom table, which BaseFontOf treats as a font that
// cannot be used.
std::string NameText(uint32_t atom) {
    std::string text;
    TGlyphNameRegistry* registry = XPSStandardEncoding::Existing();
    if (registry && registry->Atoms()) registry->Atoms()->GetName(&text, atom);
    return text;
}

} // namespace

XPSFontManager::XPSFontManager() {
    ++sLiving;
}

XPSFontManager::~XPSFontManager() {
    DropFonts();
    if (point) point->Release();
    --sLiving;
}

// With dscForm 0 the name is written as program text, a literal name with its slash; other values
// give the bare form for structuring comments. Without the registry nothing is written, not even
// the slash.
void XPSFontManager::WritePSName(uint32_t name, int32_t dscForm, Sorvex::IPSFocus* focus) {
    if (!focus) return;
    TGlyphNameRegistry* registry = XPSStandardEncoding::Existing();
    if (!registry || !registry->Atoms()) return;
    std::string text;
    registry->Atoms()->GetName(&text, name);
    if (IsPlainName(text)) {
        if (dscForm == 0) focus->WriteText("/");
        focus->WriteText(text.c_str());
        return;
    }
    // A name with a space, delimiter or non-ASCII byte, or an empty one, cannot follow a slash, so
    // it goes out as a string. In program text the operator cvn then turns that string into a
    // name; a comment is not executed and gets no operator.
    focus->WriteString(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), 0);
    if (dscForm == 0) focus->WriteText("cvn");
}

bool XPSFontManager::UsesResources(int32_t kind) {
    if (kind == kPSResourcesNeeded) return needed;
    return kind == kPSResourcesSupplied && supplied;
}

void XPSFontManager::WriteResourceList(int32_t kind, Sorvex::IPSFocus* focus) {
    if (!focus || (kind != kPSResourcesSupplied && kind != kPSResourcesNeeded)) return;
    focus->WriteText("font");
    for (const TJobFont& f : fonts) {
        // The class of the font object decides the list: a font that is merely named belongs to
        // the needed ones, any other to the supplied ones. The word "font" is written even when no
        // name follows.
        const bool named = dynamic_cast<XNonSuppliedPSFont*>(f.font) != nullptr;
        if (named != (kind == kPSResourcesNeeded)) continue;
        // A CID-keyed font is sent as the fonts of its font DICTs.
        std::vector<uint32_t> names;
        if (auto* cid = dynamic_cast<XCIDBasePSFont*>(f.font)) {
            for (XCIDSingleFDPSFont* sub : cid->SubFonts())
                if (sub) names.push_back(sub->GetName());
        } else {
            names.push_back(f.font->GetName());
        }
        for (uint32_t fontName : names) {
            const std::string text = NameText(fontName);
            // The test leaves room for the space before the name. At column 150 a name of 9
            // letters stays on the line (159), while one of 10 letters reaches 160 and starts a
            // "%%+" continuation.
            if (int32_t(text.size()) + focus->GetColumn() >= kResourceLineColumns)
                focus->WriteText("\n%%+ font");
            focus->WriteText(" ");
            WritePSName(fontName, 1, focus);
        }
    }
}

const char* XPSFontManager::NextSubsetPrefix() {
    // The six letters before "+" count like an odometer, the last one fastest.
    for (int32_t i = kPrefixLetters - 1; i >= 0; --i) {
        // The start value ends in "@", the character before "A", so the first call gives
        // "TPXAAA+". After "TPXAAZ+" the last letter falls back to "A" and the carry gives
        // "TPXABA+". The returned pointer refers to the member text, which the next call changes
        // in place.
        char& c = prefix[size_t(i)];
        if (++c <= 'Z') break;
        c = 'A';
    }
    return prefix.c_str();
}

// The result points into printerFontEntries, so it must not be kept across TakePrinterFonts, which
// refills that list.
const TPPDFont* XPSFontManager::PrinterFont(const std::string& name) const {
    for (const TPPDFont& f : printerFontEntries)
        if (f.name == name) return &f;
    return nullptr;
}

void XPSFontManager::ResidentKinds(const TPPDFont& font, int32_t* charsetKind,
                                   int32_t* encodingKind) const {
    // The kinds are the typography service's character sets and tables.
    constexpr int32_t kSymbolLevelSplit = 3;
    // "Special" is understood for the font Symbol alone. Another font with that character set and
    // encoding gets 0 and 0, so it is downloaded unless the mode forbids downloads.
    const bool symbol = font.name == "Symbol";
    const bool newSymbol = languageLevel >= kSymbolLevelSplit;
    int32_t a = 0;
    if (font.charset == "Standard")
        a = 2;
    else if (font.charset == "OldStandard")
        a = 1;
    else if (font.charset == "ISOLatin1")
        a = 4;
    else if (font.charset == "ExtendedRoman")
        a = 3;
    else if (font.charset == "Expert")
        a = 5;
    else if (font.charset == "ExpertSubset")
        a = 6;
    else if (font.charset == "Special" && symbol)
        a = newSymbol ? 8 : 7;
    // The encoding is worked out apart from the character set, since a PPD may give one that is
    // known and one that is not. "Standard" for both keeps the kinds 2 and 1, while "ExpertSubset"
    // for both gives 6 and 22, and the 6 is then dropped.
    int32_t b = 0;
    if (font.encoding == "Standard")
        b = 1;
    else if (font.encoding == "ISOLatin1")
        b = 2;
    else if (font.encoding == "Expert")
        b = 21;
    else if (font.encoding == "ExpertSubset")
        b = 22;
    else if (font.encoding == "Special" && symbol)
        b = newSymbol ? 24 : 23;
    // An encoding that covers the character set makes the set redundant.
    if ((b == 2 && a == 4) || (b == 21 && a == 5) || (b == 22 && a == 6) || (b == 23 && a == 7) ||
        (b == 24 && a == 8))
        a = 0;
    *charsetKind = a;
    *encodingKind = b;
}

// A handler match is enough by itself; otherwise both names must agree, and an unknown face name
// of 0 never matches by name. The pointer returned carries no new reference.
IPSFont* XPSFontManager::FontOf(IVLUnknown* handler, uint32_t faceName, uint32_t psName) {
    for (const TJobFont& f : fonts)
        if (f.handler == handler || (faceName && f.face == faceName && f.psName == psName))
            return f.font;
    return nullptr;
}

// Subscribes once: while a point is held, later calls do nothing, whichever focus they bring. A
// focus without the event point leaves `point` null, so no event arrives through it and
// PrepareQueuedText has to be called directly.
void XPSFontManager::Advise(Sorvex::IPSFocus* focus) {
    if (point) return;
    TempRef<Sorvex::IVLConnectionPointContainer> container;
    container.Attach(static_cast<Sorvex::IVLConnectionPointContainer*>(
        focus->AcquireInterface(Sorvex::IID_IVLConnectionPointContainer)));
    if (!container) return;
    Sorvex::IVLConnectionPoint* found = container->FindConnectionPoint(Sorvex::IID_IPSFocusEvents);
    if (!found) return;
    cookie = found->Advise(static_cast<Sorvex::IPSFocusEvents*>(this));
    // Stored after Advise has returned, so a throw from Advise leaves the manager unsubscribed.
    // OnFocusDetach gives this reference back.
    point = found;
}

bool XPSFontManager::ShowCharacters(IVLUnknown* fontInstance, double size, const char16_t* text,
                                    int32_t count, float x, float y, Sorvex::IPSFocus* focus) {
    // Written as a negation so that a size that is not a number is refused along with zero and
    // negative sizes. The upper limit on count keeps the 16-bit cast in the mapping call below
    // exact.
    if (!fontInstance || !focus || !text || count <= 0 || count > kLargestShownText || !(size > 0))
        return false;
    bool queued = false;
    try {
        TempRef<IFontHandler> handler;
        IPSFont* base = BaseFontOf(fontInstance, &handler);
        if (!base) return false;
        TempRef<IUnicodeMapping> mapping;
        mapping.Attach(
            static_cast<IUnicodeMapping*>(handler->AcquireUnicodeMapping(IID_IUnicodeMapping)));
        // A made-up bold or shadow is wider: its advances are those the screen lays it out by.
        const int32_t synthetic = SyntheticStylesOf(fontInstance);
        TempRef<IFontHandler> styled;
        if (synthetic & kWidenedStyles)
            styled.Attach(static_cast<IFontHandler*>(
                handler->AcquireStyledHandler(synthetic & kWidenedStyles, IID_IFontHandler)));
        // Without a widening style, or when the styled handler cannot be had, the plain face is
        // measured. Glyph numbers still come from the plain handler's mapping.
        IFontHandler* measuring = styled ? styled.Get() : handler.Get();
        TempRef<IFontMetric> metric;
        metric.Attach(
            static_cast<IFontMetric*>(measuring->AcquireFontMetric(false, 0, IID_IFontMetric)));
        if (!mapping || !metric) return false;
        std::vector<uint16_t> glyphs(size_t(count), 0);
        // This count is required by the call but not used: FindFallbacks decides for itself which
        // characters the face lacks.
        int16_t missing = 0;
        mapping->MapCharacters(reinterpret_cast<const uint16_t*>(text), uint16_t(count),
                               glyphs.data(), nullptr, &missing);
        // Characters the font lacks print from the installed face the screen shows them in;
        // each unit remembers the face it prints in (0: the font's own).
        std::vector<size_t> faceOf(size_t(count), 0);
        std::vector<TFallbackFace> fallbacks;
        FindFallbacks(fontInstance, size, text, count, &glyphs, &faceOf, &fallbacks);
        // The characters shown: the low unit of a pair prints nothing (its glyph is its
        // high unit's), so it takes no place in a stretch.
        std::vector<uint16_t> shownGlyphs;
        std::vector<size_t> shownFace;
        shownGlyphs.reserve(size_t(count));
        shownFace.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            if (faceOf[size_t(i)] != kNoFace) {
                shownGlyphs.push_back(glyphs[size_t(i)]);
                shownFace.push_back(faceOf[size_t(i)]);
            }
        const int32_t shown = int32_t(shownGlyphs.size());
        // Running pen positions, one more than there are glyphs, so the last entry is the end of
        // the text. Advances of 0.5 and 0.25 at size 12 give 0, 6 and 9.
        std::vector<float> positions(size_t(shown) + 1, 0.0f);
        for (int32_t i = 0; i < shown; ++i) {
            const size_t k = shownFace[size_t(i)];
            // Place 0 is the text's own font, so fallback k is stored at k - 1. Fallback faces are
            // measured without the widening styles.
            IFontMetric* advances = k ? fallbacks[k - 1].metric.Get() : metric.Get();
            positions[size_t(i) + 1] =
                positions[size_t(i)] + float(advances->GetAdvance(shownGlyphs[size_t(i)]) * size);
        }
        // One text per stretch of characters of one face, each from where the stretch starts.
        // Every stretch's font is made before any is queued: the caller prints a text that
        // fails whole in another font, so a failure must leave nothing of it queued.
        struct TStretch {
            int32_t from = 0;
            int32_t to = 0;
            IVLUnknown* instance = nullptr;
            TempRef<IPSFont> leaf;
            std::vector<float> xs;
        };
        std::vector<TStretch> stretches;
        for (int32_t from = 0; from < shown;) {
            const size_t k = shownFace[size_t(from)];
            int32_t to = from + 1;
            // Faces 0 0 1 0 give three stretches, 0 to 2, 2 to 3 and 3 to 4, with `to` exclusive.
            // The return to face 0 starts a new stretch because a run has one font node.
            while (to < shown && shownFace[size_t(to)] == k)
                ++to;
            TStretch& stretch = stretches.emplace_back();
            stretch.from = from;
            stretch.to = to;
            stretch.instance = k ? fallbacks[k - 1].face.Get() : fontInstance;
            stretch.leaf.Attach(StyledLeaf(k ? fallbacks[k - 1].base : base, stretch.instance, size,
                                           to - from, shownGlyphs.data() + from, focus));
            if (!stretch.leaf) return false;
            // One offset more than the stretch has glyphs, moved so that it starts at 0. With
            // positions 0, 6, 9, 15 and a stretch from 1 to 3, the copy 6, 9, 15 becomes 0, 3, 9
            // and the run is placed at x + 6.
            stretch.xs.assign(positions.begin() + from, positions.begin() + to + 1);
            for (float& offset : stretch.xs)
                offset -= positions[size_t(from)];
            from = to;
        }
        for (TStretch& stretch : stretches) {
            // Once a stretch is queued the text counts as shown, whatever follows.
            queued = true;
            QueueLeaf(stretch.leaf.Get(), stretch.instance, x + positions[size_t(stretch.from)], y,
                      stretch.to - stretch.from, shownGlyphs.data() + stretch.from,
                      stretch.xs.data(), nullptr, focus);
        }
        return true;
    } catch (CException* e) {
        // Cancelling must reach the caller, so it is thrown on. Other exceptions end here, and the
        // answer tells whether queuing had begun: false invites the caller to print the whole text
        // again, which would double the stretches already queued.
        if (e->IsA(kCCancelExceptionClassTag)) throw;
        e->Release();
        return queued;
    }
}

void XPSFontManager::FindFallbacks(IVLUnknown* fontInstance, double size, const char16_t* text,
                                   int32_t count, std::vector<uint16_t>* glyphs,
                                   std::vector<size_t>* faceOf,
                                   std::vector<TFallbackFace>* fallbacks) {
    HostFonts::TFaceRecord own;
    XWinFontService* service = nullptr;
    // For an instance with no installed face the glyphs stay as the printer's mapping gave them,
    // and the units of surrogate pairs are not marked either.
    if (!InstalledFaceOf(fontInstance, &own, &service)) return;
    // The face's own character map, as the screen reads it: the printer's mapping may stand a
    // replacement (a space) in for a character the face lacks.
    std::unique_ptr<TFaceMeasures>& kept = shownFaces[{own.file, own.index}];
    // The map belongs to the job, so a face's character map is opened at its first text and used
    // again for later ones until DropFonts clears it.
    if (!kept) kept = std::make_unique<TFaceMeasures>(own);
    TFaceMeasures& shown = *kept;
    TempRef<IFontAccess> access;
    access.Attach(static_cast<IFontAccess*>(fontInstance->AcquireInterface(IID_IFontAccess)));
    const int32_t bits = access ? access->GetStyleBits(nullptr) : 0;
    const int32_t style = ((bits & kStyleBitBold) ? HostGraphics::kFontStyleBold : 0) |
                          ((bits & kStyleBitItalic) ? HostGraphics::kFontStyleItalic : 0);
    for (int32_t i = 0; i < count;) {
        // The length is tested first, so a high surrogate at the very end does not read past the
        // text. A surrogate without its partner is looked up as a character of its own.
        const bool pair = i + 1 < count && text[i] >= 0xD800 && text[i] < 0xDC00 &&
                          text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
        const int32_t units = pair ? 2 : 1;
        // For the units D83D and DE00 the high part gives 0x3D shifted to 0xF400 and the low part
        // 0x200; with 0x10000 added, the character is 0x1F600.
        const char32_t character =
            pair ? 0x10000 + ((char32_t(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00)
                 : char32_t(text[i]);
        if (pair) (*faceOf)[size_t(i + 1)] = kNoFace;
        // As the screen does: a character the font has no glyph for, not a control.
        const uint32_t ownGlyph = shown.GlyphOf(character);
        // Controls keep the mapped glyph even when the face has none, so no fallback face is
        // sought for a tab or a line end.
        if (character < 0x20 || ownGlyph != 0) {
            // The printer's mapping goes unit by unit: a pair's glyph is the face's own.
            if (pair) (*glyphs)[size_t(i)] = uint16_t(ownGlyph);
            i += units;
            continue;
        }
        HostGraphics::TGraphicsStatus status = HostGraphics::TGraphicsStatus::kOk;
        const std::unique_ptr<HostGraphics::TFont> font =
            HostGraphics::TFont::ForCharacter(character, float(size), style, &status);
        // This pointer is borrowed from `font`, which therefore has to live until the glyph lookup
        // at the end of the pass. A failed search shows as a null font, and the character keeps
        // its glyph.
        HostFonts::TFontFace* found = font ? font->Face().get() : nullptr;
        XWinTypeFace* face = nullptr;
        if (found) {
            const auto key = std::make_pair(found->File().Path(), found->File().Index());
            // A null typeface is remembered too, so a file the service cannot supply is asked for
            // once per job and not again for each character.
            const auto known = fallbackTypeFaces.find(key);
            face =
                known != fallbackTypeFaces.end()
                    ? known->second
                    : fallbackTypeFaces.emplace(key, service->TypeFaceOfFile(key.first, key.second))
                          .first->second;
        }
        size_t k = 0;
        // Finds the face among those this text already uses; `k` becomes its place counted from 1,
        // and 0 still means none.
        for (size_t j = 0; face && j < fallbacks->size() && !k; ++j)
            if ((*fallbacks)[j].typeFace == face) k = j + 1;
        if (face && !k) {
            TFallbackFace made;
            made.typeFace = face;
            made.face.Assign(static_cast<IVLUnknown*>(static_cast<IFontAccess*>(face)));
            TempRef<IFontHandler> handler;
            made.base = BaseFontOf(made.face.Get(), &handler);
            if (made.base)
                made.metric.Attach(static_cast<IFontMetric*>(
                    handler->AcquireFontMetric(false, 0, IID_IFontMetric)));
            // Both are needed: the font to print with and the metric to place the glyphs. If
            // either is missing, k stays 0 and the character keeps the glyph of its own font.
            if (made.base && made.metric) {
                fallbacks->push_back(std::move(made));
                k = fallbacks->size();
            }
        }
        // The fallback face's glyph by its character map, as the screen draws it.
        const uint32_t glyph = k ? found->GlyphForCharacter(character) : 0;
        // Runs carry 16-bit glyph numbers, so a larger one cannot be used, and 0 is the missing
        // glyph. Glyph and face are set together because a glyph number has meaning only in its
        // own face.
        if (glyph != 0 && glyph <= 0xFFFF) {
            (*glyphs)[size_t(i)] = uint16_t(glyph);
            (*faceOf)[size_t(i)] = k;
        }
        i += units;
    }
}

// The glyphs are already chosen, so no fallback is looked for and the whole line is one run. `xs`
// needs count + 1 entries, while `ys` may be null.
bool XPSFontManager::AddText(IVLUnknown* style, float x, float y, int32_t count,
                             const uint16_t* glyphs, const float* xs, const float* ys,
                             Sorvex::IPSFocus* focus) {
    if (!style || !focus || !glyphs || !xs || count <= 0 || count > kLargestShownText) return false;
    try {
        TempRef<IBasicCharacterStyle> basic;
        basic.Attach(
            static_cast<IBasicCharacterStyle*>(style->AcquireInterface(kIID_IBasicCharacterStyle)));
        if (!basic) return false;
        TempRef<IVLUnknown> fontInstance;
        fontInstance.Attach(basic->AcquireStyleFontInstance(IID_IVLUnknown));
        // The style holds its size in 16.16 fixed point: 786432 stands for 12.
        const double size = basic->GetSize() / 65536.0;
        if (!fontInstance || !(size > 0)) return false;
        TempRef<IFontHandler> handler;
        IPSFont* base = BaseFontOf(fontInstance.Get(), &handler);
        if (!base) return false;
        return QueueStyled(base, fontInstance.Get(), size, x, y, count, glyphs, xs, ys, focus);
    } catch (CException* e) {
        if (e->IsA(kCCancelExceptionClassTag)) throw;
        e->Release();
        return false;
    }
}

IPSFont* XPSFontManager::BaseFontOf(IVLUnknown* fontInstance, TempRef<IFontHandler>* out) {
    TempRef<IFontHandler>& handler = *out;
    TempRef<IFontAccess> access;
    access.Attach(static_cast<IFontAccess*>(fontInstance->AcquireInterface(IID_IFontAccess)));
    if (!access) return nullptr;
    TempRef<IFontAccess> face;
    // The handler is taken from the typeface where there is one, so that sizes of one face lead to
    // the same font; an object without a typeface is asked directly.
    face.Attach(static_cast<IFontAccess*>(access->AcquireTypeFace(IID_IFontAccess)));
    handler.Attach(static_cast<IFontHandler*>(
        (face ? face.Get() : access.Get())->AcquireFontHandler(IID_IFontHandler)));
    if (!handler) return nullptr;
    TempRef<IVLUnknown> identity;
    // Fonts are matched by comparing pointers, so the handler is first reduced to its base
    // interface, and this pointer is what the list keeps.
    identity.Attach(handler->AcquireInterface(IID_IVLUnknown));
    // Instances of one face at other sizes have handlers of their own: the face's full
    // name and PostScript name find its font too.
    const uint32_t own = handler->GetPostScriptName();
    const uint32_t faceName = access->FullNameAtom();
    IPSFont* base = FontOf(identity.Get(), faceName, own);
    if (!base) {
        std::string name = NameText(own);
        if (name.empty()) return nullptr;
        TGlyphNameRegistry* registry = XPSStandardEncoding::Instance();
        TempRef<IPSFont> made;
        // A font the printer lists is used with its own encoding and character set; one
        // of neither known is sent unless nothing may be.
        const TPPDFont* listed = downloadMode != kPSDownloadAll ? PrinterFont(name) : nullptr;
        int32_t charsetKind = 0;
        int32_t encodingKind = 0;
        if (listed) {
            ResidentKinds(*listed, &charsetKind, &encodingKind);
            needed = true;
        }
        // When nothing may be downloaded, even an unlisted font is named, with both kinds possibly
        // 0. In the default mode a listed font with character set "Standard" is named, while one
        // with neither kind known is sent.
        const bool resident =
            downloadMode == kPSDownloadNever || (listed && (charsetKind || encodingKind));
        uint32_t plain = 0;
        if (resident) {
            // The printer supplies the font under its own name.
            plain = registry->Intern(name);
            made.Attach(new XNonSuppliedPSFont(static_cast<IPSFontManager*>(this), plain,
                                               handler.Get(), charsetKind, encodingKind));
            needed = true;
        } else {
            // Handlers that name their own fonts get neither a number against clashes nor a subset
            // prefix, so the name sent is exactly the handler's.
            const bool ownName = NamesItsOwnFonts(handler.Get());
            // Another font of the job with this name: the new one gets a number after it.
            for (const TJobFont& f : fonts)
                if (!ownName && NameText(f.name) == name) name += "-" + std::to_string(++clashes);
            // This name has the clash number but no prefix, which lets later fonts be compared
            // with it. If "Arial" is taken, the new font becomes "Arial-1"; the counter is shared
            // by all names, so the next clash of another name ends in "-2".
            plain = registry->Intern(name);
            const uint32_t subsetName =
                ownName ? plain : registry->Intern(NextSubsetPrefix() + name);
            made.Attach(static_cast<IPSFont*>(handler->CreatePSFont(
                static_cast<IPSFontManager*>(this), subsetName, nullptr, true, IID_IPSFont)));
            if (!made) return nullptr;
            supplied = true;
        }
        // The list takes over both references, and DropFonts releases them. It also keeps the
        // handler's own name, so a font renamed after a clash is still found by FontOf and not
        // made a second time.
        fonts.push_back({identity.Forget(), made.Forget(), plain, faceName, own});
        base = fonts.back().font;
    }
    return base;
}

bool XPSFontManager::QueueStyled(IPSFont* base, IVLUnknown* fontInstance, double size, float x,
                                 float y, int32_t count, const uint16_t* glyphs, const float* xs,
                                 const float* ys, Sorvex::IPSFocus* focus) {
    TempRef<IPSFont> leaf;
    leaf.Attach(StyledLeaf(base, fontInstance, size, count, glyphs, focus));
    if (!leaf) return false;
    QueueLeaf(leaf.Get(), fontInstance, x, y, count, glyphs, xs, ys, focus);
    return true;
}

IPSFont* XPSFontManager::StyledLeaf(IPSFont* base, IVLUnknown* fontInstance, double size,
                                    int32_t count, const uint16_t* glyphs,
                                    Sorvex::IPSFocus* focus) {
    // The save level is asked for as a condition and not used further: a focus that has none fails
    // here, before a styled font is requested.
    TempRef<IVLUnknown> level;
    level.Attach(focus->AcquireSaveLevel(Sorvex::IID_IPSSaveLevel));
    if (!level) return nullptr;
    TempRef<XPSTextStyle> style;
    style.Attach(new XPSTextStyle(size, SyntheticStylesOf(fontInstance)));
    return base->AcquireStyledFont(style.Get(), glyphs, count, 0);
}

void XPSFontManager::QueueLeaf(IPSFont* leaf, IVLUnknown* fontInstance, float x, float y,
                               int32_t count, const uint16_t* glyphs, const float* xs,
                               const float* ys, Sorvex::IPSFocus* focus) {
    // Subscribing comes before queuing, so that a run is not left waiting for a close event nobody
    // asked for.
    Advise(focus);
    focus->MarkProcSetIncluded(kFontsProcSet, BaseDomain());
    if (AlgorithmicTypeOf(SyntheticStylesOf(fontInstance)))
        focus->MarkProcSetIncluded(kAlgoStylesProcSet, BaseDomain());
    QueueText(leaf, x, y, count, glyphs, xs, ys, focus);
}

void XPSFontManager::QueueText(IPSFont* font, float x, float y, int32_t count,
                               const uint16_t* glyphs, const float* xs, const float* ys,
                               Sorvex::IPSFocus* focus) {
    TempRef<XPSText> text;
    text.Attach(new XPSText(focus, font, x, y, count, glyphs, xs, ys));
    // The insertion reserves the run's place in the output now, though its codes are settled at
    // the end of the job. The pending list keeps the same order as the calls.
    focus->AddInsertion(static_cast<Sorvex::IPSInsertion*>(text.Get()));
    // The list keeps the reference it was made with.
    XPSText* queued = text.Forget();
    if (pendingTail)
        pendingTail->SetNext(queued);
    else
        pendingHead = queued;
    pendingTail = queued;
}

void XPSFontManager::PrepareQueuedText(Sorvex::IPSFocus* focus) {
    if (!focus) ThrowError(kStatusFontNoObject);
    // Every run is encoded once the job's text is known; a run one encoding cannot hold goes
    // on in the next, right after it in the list and in the output.
    for (XPSText* text = pendingHead; text; text = text->Next()) {
        // The remainder is linked in as the next element, so the loop comes to it and can split it
        // again: a run that needs three encodings becomes three neighbours. Its reference passes
        // to the list.
        XPSText* rest = text->SplitAtFontChange();
        if (!rest) continue;
        rest->SetNext(text->Next());
        text->SetNext(rest);
        // Without this, a run queued later would be linked behind the old tail and cut the
        // remainder out of the list.
        if (pendingTail == text) pendingTail = rest;
        focus->AddInsertionAfter(static_cast<Sorvex::IPSInsertion*>(rest),
                                 static_cast<Sorvex::IPSInsertion*>(text));
    }
    // This needs a pass of its own after all splitting, since a run's glyphs are final only then.
    // Placing the definitions comes last, when the fonts know all the runs that use them.
    for (XPSText* text = pendingHead; text; text = text->Next())
        text->RegisterFontUse(focus);
    for (const TJobFont& f : fonts)
        f.font->PlaceInSaveLevel();
    DropPendingText();
}

// The list is emptied before anything is released, so code that runs during a release finds no
// half-freed list. The successor is read first because the release may destroy the text.
void XPSFontManager::DropPendingText() {
    XPSText* text = pendingHead;
    pendingHead = pendingTail = nullptr;
    while (text) {
        XPSText* following = text->Next();
        text->SetNext(nullptr);
        text->Release();
        text = following;
    }
}

// The manager stores no focus, so it gets back to it through the connection point and holds it for
// this call only. Without a subscription there is no focus to write to, and the queued runs are
// dropped.
void XPSFontManager::OnFocusClose(IVLUnknown*) {
    TempRef<Sorvex::IPSFocus> focus;
    if (point) {
        TempRef<Sorvex::IVLConnectionPointContainer> container;
        container.Attach(point->GetConnectionPointContainer());
        if (!container) ThrowError(kStatusFontNoObject);
        focus.Attach(
            static_cast<Sorvex::IPSFocus*>(container->AcquireInterface(Sorvex::IID_IPSFocus)));
        if (!focus) ThrowMissingInterface(Sorvex::IID_IPSFocus);
    }
    if (focus)
        PrepareQueuedText(focus.Get());
    else
        DropPendingText();
}

void XPSFontManager::OnFocusDetach() {
    if (point) {
        // The member is cleared first, so a detach that arrives during Unadvise takes the short
        // path and does not release the point twice.
        Sorvex::IVLConnectionPoint* held = point;
        point = nullptr;
        // Unadvise may give up the last reference to the manager; this one keeps the object alive
        // until DropFonts has finished with its members.
        TempRef<XPSFontManager> keep;
        keep.Assign(this);
        held->Unadvise(cookie);
        held->Release();
        DropFonts();
        return;
    }
    DropFonts();
}

// Ends the job's state but not the manager's: printer fonts, download mode, subset prefix and
// clash counter stay, so prefixes go on counting in a following job. Queued texts go first because
// they were made with these fonts.
void XPSFontManager::DropFonts() {
    DropPendingText();
    shownFaces.clear();
    fallbackTypeFaces.clear();
    std::vector<TJobFont> all;
    // The fonts are moved to a local list, so the member is already empty while they are released.
    // The typefaces in fallbackTypeFaces are the service's and are forgotten without a release.
    all.swap(fonts);
    for (TJobFont& f : all) {
        f.font->DropDependents();
        f.font->Release();
        f.handler->Release();
    }
    supplied = false;
    needed = false;
}

} // namespace TPX
