/*
 * Builds the tree of PostScript fonts that text is drawn with and writes their definitions: a base
 * font at the root, below it an encoder, made-up faces and scalings, each defined in terms of its
 * parent. AcquireStyledFont goes down the tree to a scaling and makes the nodes that are missing;
 * EncodeGlyph repeats a chain of faces and scalings under an encoding node. UseGlyph, SetOption
 * and ShowGlyphs go up towards the base font. NoteSaveLevel must come before PlaceInSaveLevel,
 * which queues parents ahead of their dependents, and DropDependents has to undo the references
 * between the two at the end.
 */
#include "extensions/TPX/psfonts/ps_font_node.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/psfonts/ps_encodings.h"
#include "graphics/typography/font_handler.h"
#include "print/postscript/ps_font_manager.h"

#include <cmath>
#include <string>

namespace TPX {

namespace {

constexpr int32_t kStatusMissingObject = static_cast<int32_t>(0x80041018);
constexpr int32_t kStatusUnsupported = static_cast<int32_t>(0x8003B018);
constexpr int32_t kNameForComments = 1;
constexpr int32_t kNameInProgram = 0;
// The option of a base font that asks for the glyphs' outlines in the download.
constexpr int32_t kOptionOutlines = 1;
// Below this language level hollow faces stroke the glyphs' outlines, which a Type 42 font
// does not give.
constexpr int32_t kLevelWithType42Paths = 3;

// Synthesized style bits.
constexpr int32_t kSynthBold = 0x01;
constexpr int32_t kSynthItalic = 0x02;
constexpr int32_t kSynthOutline = 0x08;
constexpr int32_t kSynthShadow = 0x10;

// The name is written into the program as it stands; a width of 0 makes SendInsertion leave the
// /ow setting out.
struct TAlgoProcedure {
    const char* name;
    float width; // the outline's width in ems, 0 for none
};
// By type, from 1.
constexpr TAlgoProcedure kAlgoProcedures[] = {
    {":mi", 0.0f},   {":msb", 0.0f},  {":mo", 0.012f},
    {":mo", 0.036f}, {":ms", 0.012f}, {":ms", 0.036f},
};

// A null style or one without IPSTextStyle throws, so that it cannot pass for a style with no
// made-up bits.
int32_t SyntheticStylesOf(IVLUnknown* style) {
    if (!style) ThrowError(kStatusMissingObject);
    TempRef<IPSTextStyle> text;
    text.Attach(static_cast<IPSTextStyle*>(style->AcquireInterface(IID_IPSTextStyle)));
    if (!text) ThrowMissingInterface(IID_IPSTextStyle);
    return text->SyntheticStyles();
}

} // namespace

// The prefix is drawn only once the name's text is known, so a call that stops at a missing name
// takes none from the manager.
uint32_t SubsetNameFor(IPSFontManager* manager, uint32_t name) {
    TGlyphNameRegistry* registry = XPSStandardEncoding::Instance();
    if (!manager || !registry || !registry->Atoms() || !name) return 0;
    std::string text;
    registry->Atoms()->GetName(&text, name);
    if (text.empty()) return 0;
    return registry->Intern(manager->NextSubsetPrefix() + text);
}

bool NamesItsOwnFonts(IFontHandler* handler) {
    TFontKind kind;
    // GetFontKind fills `kind`, so it has to succeed before the formats are compared.
    return handler && handler->GetFontKind(&kind) &&
           (kind.format == kFontFormatType1 || kind.format == kFontFormatOpenTypeCFF ||
            kind.outlines == kOutlinesCubic);
}

int32_t PSFixedOf(float value) {
    // Worked in double, since a float's 24 bits would lose the low bits of larger values: 0.5
    // gives 32768, 0.012 gives 786. The cast drops the fraction towards zero, so the half rounds
    // only non-negative values to the nearest.
    const double v = double(value) * 65536.0 + 0.5;
    // Only NaN differs from itself. It and values beyond the range are settled before the cast,
    // which is undefined for them; 32768 and above give INT32_MAX.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The node starts with one reference, the creator's; callers therefore attach a new node to a
// TempRef instead of adding a reference.
XPSFontNode::XPSFontNode(IPSFontManager* fontManager, IPSFont* parentNode)
    : manager(fontManager), parent(parentNode) {
    if (manager) manager->AddRef();
    if (parent) parent->AddRef();
}

// A dependent made with this node as its parent holds a reference to it, so while such dependents
// are listed the count does not reach zero; DropDependents has to come first.
XPSFontNode::~XPSFontNode() {
    if (saveLevel) saveLevel->Release();
    for (IPSFont* d : dependents)
        d->Release();
    if (parent) parent->Release();
    if (manager) manager->Release();
}

IVLUnknown* XPSFontNode::AcquireInterface(const TGUID& iid) {
    // The node has two interface bases, so each answer is cast to the base asked for. The caller
    // casts the result straight back to that interface, and another base's address would break
    // that cast.
    if (iid == IID_IVLUnknown || iid == IID_IPSFont) {
        AddRef();
        return static_cast<IPSFont*>(this);
    }
    if (iid == Sorvex::IID_IPSInsertion) {
        AddRef();
        return static_cast<Sorvex::IPSInsertion*>(this);
    }
    return nullptr;
}

int32_t XPSFontNode::Release() {
    // The last reference deletes without counting down, so the object must not be touched after
    // this call.
    if (refCount == 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

void XPSFontNode::AddDependent(IVLUnknown* node) {
    if (!node) ThrowError(kStatusMissingObject);
    // The reference that AcquireInterface returns is the one the list keeps; the caller still has
    // to release its own.
    auto* font = static_cast<IPSFont*>(node->AcquireInterface(IID_IPSFont));
    if (!font) ThrowMissingInterface(IID_IPSFont);
    dependents.push_back(font);
}

// The caller must hold a reference of its own: the dependents give back theirs to this node as
// they go, and the loop still uses the node after each one.
int32_t XPSFontNode::DropDependents() {
    while (!dependents.empty()) {
        IPSFont* first = dependents.front();
        // The dependent's own dependents go first, because their parent references would otherwise
        // keep it alive after the release below.
        first->DropDependents();
        dependents.erase(dependents.begin());
        first->Release();
    }
    return 0;
}

// The first call keeps the level itself. Later ones replace it by the level common to the held and
// the new one, so that a single definition serves both places; only then is the focus needed.
void XPSFontNode::NoteSaveLevel(IVLUnknown* level, Sorvex::IPSFocus* focus) {
    if (saveLevel) {
        if (!focus) ThrowError(kStatusMissingObject);
        auto* common = static_cast<Sorvex::IPSSaveLevel*>(
            focus->CommonSaveLevel(saveLevel, level, Sorvex::IID_IPSSaveLevel));
        if (!common) ThrowError(kStatusMissingObject);
        saveLevel->Release();
        saveLevel = common;
    } else {
        if (!level) ThrowError(kStatusMissingObject);
        auto* held =
            static_cast<Sorvex::IPSSaveLevel*>(level->AcquireInterface(Sorvex::IID_IPSSaveLevel));
        if (!held) ThrowMissingInterface(Sorvex::IID_IPSSaveLevel);
        saveLevel = held;
    }
    // The parent gets the level as it came in, since its definition has to be in force wherever
    // one derived from it is used.
    if (parent) parent->NoteSaveLevel(level, focus);
}

void XPSFontNode::PlaceInSaveLevel() {
    // A node that was never noted is skipped with all below it; a dependent's level is passed up
    // by NoteSaveLevel, so a node in use has one here too.
    if (!saveLevel) return;
    // Queued before the dependents, whose definitions refer to this font and would otherwise name
    // one that is not defined yet.
    saveLevel->AddInsertion(static_cast<Sorvex::IPSInsertion*>(this));
    for (IPSFont* d : dependents)
        d->PlaceInSaveLevel();
}

// Goes up until a font answers for itself, such as a base font that records the glyph for its
// download; a chain that ends without one accepts the glyph.
bool XPSFontNode::UseGlyph(uint16_t glyph) {
    return parent ? parent->UseGlyph(glyph) : true;
}

IPSFont* XPSFontNode::FindDependent(IPSFont* pattern) {
    if (!pattern) return nullptr;
    for (IPSFont* d : dependents) {
        // The pattern judges the match, so its class decides what counts as equal. EncodeGlyph
        // passes the node itself to find its counterpart under another parent.
        if (pattern->IsSameAs(d)) {
            d->AddRef();
            return d;
        }
    }
    return nullptr;
}

void XPSFontNode::SetOption(int32_t kind) {
    if (parent) parent->SetOption(kind);
}

void XPSFontNode::ShowGlyphs(Sorvex::IPSFocus* focus, const uint8_t* codes, int32_t count, float x,
                             float y, const float* positions, int32_t reserved) {
    if (parent) parent->ShowGlyphs(focus, codes, count, x, y, positions, reserved);
}

uint32_t XPSFontNode::GetName() {
    return parent ? parent->GetName() : 0;
}

IVLUnknown* XPSFontNode::AcquireFontInterface(const TGUID& iid) {
    return parent ? parent->AcquireFontInterface(iid) : nullptr;
}

XPSBaseFont::XPSBaseFont(IPSFontManager* fontManager, uint32_t fontName, IPSFont* parentNode)
    : XPSFontNode(fontManager, parentNode), name(fontName) {}

IPSFont* XPSBaseFont::Encoder() {
    if (!encoder) {
        TempRef<IPSFont> made;
        // A null result is not remembered, so the next call asks CreateEncoder again.
        made.Attach(CreateEncoder());
        if (!made) return nullptr;
        AddDependent(made.Get());
        // AddDependent has just appended it, so the last entry is the encoder. The member adds no
        // reference and is valid only as long as the list holds the node.
        encoder = dependents.back();
    }
    return encoder;
}

IPSFont* XPSBaseFont::AcquireStyledFont(IVLUnknown* context, const uint16_t* glyphs, int32_t count,
                                        int32_t extra) {
    IPSFont* made = Encoder();
    return made ? made->AcquireStyledFont(context, glyphs, count, extra) : nullptr;
}

int32_t XPSBaseFont::DropDependents() {
    // Cleared before the list lets go of the encoder, or the member would point at a node that may
    // be deleted.
    encoder = nullptr;
    return XPSFontNode::DropDependents();
}

IVLUnknown* XPSBaseFont::AcquireFontInterface(const TGUID& iid) {
    // Reads the member instead of calling Encoder(), so a query makes no encoder; before the first
    // text the answer is null.
    return encoder ? encoder->AcquireFontInterface(iid) : nullptr;
}

// `positions` must hold count + 1 offsets from x, because each advance is the difference of two
// neighbours. With count 2 and offsets 0, 0.5 and 1.25 the advances are 32768 and 49152, that is
// 0.5 and 0.75.
void XPSBaseFont::ShowGlyphs(Sorvex::IPSFocus* focus, const uint8_t* codes, int32_t count, float x,
                             float y, const float* positions, int32_t) {
    if (!focus) ThrowError(kStatusMissingObject);
    // Offsets are needed even for a count of 0, as the first one sets the starting point; the
    // codes are not.
    if (count < 0 || !positions || (count > 0 && !codes)) ThrowError(kStatusMissingObject);
    focus->WriteFixed("^0 ^1 :M\n", 2, PSFixedOf(x + positions[0]), PSFixedOf(y));
    focus->WriteString(codes, count, 0);
    focus->WriteText("\n[");
    for (int32_t i = 0; i < count; ++i)
        focus->WriteFixed("^0\n", 1, PSFixedOf(positions[i + 1] - positions[i]));
    focus->WriteText("]xsh\n");
}

void XPSBaseFont::BeginFontResource(Sorvex::IPSFocus* focus) {
    focus->WriteText("%%BeginResource: font ");
    if (manager) manager->WritePSName(name, kNameForComments, focus);
    focus->WriteText("\n");
}

void XPSBaseFont::EndFontResource(Sorvex::IPSFocus* focus) {
    focus->WriteText("%%EndResource\n");
}

void XPSBaseFont::WriteFindFont(Sorvex::IPSFocus* focus) {
    if (manager) manager->WritePSName(name, kNameInProgram, focus);
    focus->WriteText(" findfont\n");
}

XScaledPSFont::XScaledPSFont(IPSFontManager* fontManager, IPSFont* parentNode, double h, double v)
    : XPSFontNode(fontManager, parentNode), horizontal(h), vertical(v) {
    if (!fontManager) ThrowError(kStatusMissingObject);
    fontNumber = fontManager->NewFontNumber();
}

void XScaledPSFont::WriteFontReference(Sorvex::IPSFocus* focus) {
    focus->WriteFormatted("f^0\n", Sorvex::kPSArgInt, fontNumber, 0u);
}

// The parent writes its own reference, "/<name> findfont" for a base font or "f<n>" for a numbered
// one, so this definition works below either.
void XScaledPSFont::SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) {
    focus->WriteFormatted("/f^0 ", Sorvex::kPSArgInt, fontNumber, 0u);
    if (parent) parent->WriteFontReference(focus);
    // The vertical scale is converted first and negated afterwards, so that both scales round
    // alike: 12 gives 786432 and -786432, while converting -12 would give -786431. The minus turns
    // the glyphs' vertical axis over.
    focus->WriteFixed("[^0 0. 0. ^1 0. 0.]:mf def\n", 2, PSFixedOf(float(horizontal)),
                      -PSFixedOf(float(vertical)));
}

// The parent is not compared, since EncodeGlyph looks for the same scales under a parent other
// than this node's.
bool XScaledPSFont::IsSameAs(IPSFont* other) {
    auto* scaled = dynamic_cast<XScaledPSFont*>(other);
    return scaled && scaled->horizontal == horizontal && scaled->vertical == vertical;
}

// Each level asks its parent first, so the chain is rebuilt from the top: a scaling under a
// made-up bold gets the encoding, then a bold under it, then the scaling under that bold. The
// result comes with a reference, found or made.
IPSFont* XScaledPSFont::EncodeGlyph(uint16_t* glyphs, int32_t* count) {
    if (!parent) return nullptr;
    TempRef<IPSFont> encoding;
    encoding.Attach(parent->EncodeGlyph(glyphs, count));
    if (!encoding) return nullptr;
    IPSFont* found = encoding->FindDependent(this);
    if (found) return found;
    // AddDependent belongs to XPSFontNode and not to IPSFont, so the encoding must be a node of
    // that class.
    auto* node = dynamic_cast<XPSFontNode*>(encoding.Get());
    if (!node) ThrowMissingInterface(IID_IPSFont);
    TempRef<IPSFont> made;
    made.Attach(new XScaledPSFont(manager, encoding.Get(), horizontal, vertical));
    node->AddDependent(made.Get());
    return made.Forget();
}

// One type is returned even when several bits are set: 0x03, bold and italic, gives 2, and the
// italic is left to XAlgorithmicPSFont::AcquireStyledFont.
int32_t AlgorithmicTypeOf(int32_t bits) {
    const bool bold = (bits & kSynthBold) != 0;
    if (bits & kSynthShadow) return bold ? kAlgoPSBoldShadow : kAlgoPSShadow;
    if (bits & kSynthOutline) return bold ? kAlgoPSBoldOutline : kAlgoPSOutline;
    if (bold) return kAlgoPSBold;
    if (bits & kSynthItalic) return kAlgoPSItalic;
    return 0;
}

XAlgorithmicPSFont::XAlgorithmicPSFont(IPSFontManager* fontManager, IPSFont* parentNode,
                                       int32_t styleType)
    : XPSFontNode(fontManager, parentNode), type(styleType) {
    if (!fontManager) ThrowError(kStatusMissingObject);
    // The type serves as an index into kAlgoProcedures, so it has to lie in 1 to 6.
    if (type < kAlgoPSItalic || type > kAlgoPSBoldShadow) ThrowError(kStatusUnsupported);
    fontNumber = fontManager->NewFontNumber();
    // Types 3 to 6 are the hollow and shadowed faces. The request climbs to the base font and must
    // arrive before that font sends its program.
    if (type >= kAlgoPSOutline && parent && fontManager->GetLanguageLevel() < kLevelWithType42Paths)
        parent->SetOption(kOptionOutlines);
}

void XAlgorithmicPSFont::WriteFontReference(Sorvex::IPSFocus* focus) {
    focus->WriteFormatted("f^0\n", Sorvex::kPSArgInt, fontNumber, 0u);
}

void XAlgorithmicPSFont::SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) {
    if (type < kAlgoPSItalic || type > kAlgoPSBoldShadow) ThrowError(kStatusUnsupported);
    // Types count from 1 and the table from 0: type 4 takes entry 3, ":mo" with 0.036, so /ow is
    // set to 2359 in 16.16 ahead of the procedure.
    const TAlgoProcedure& procedure = kAlgoProcedures[type - 1];
    focus->WriteFormatted("/f^0 ", Sorvex::kPSArgInt, fontNumber, 0u);
    if (parent) parent->WriteFontReference(focus);
    if (procedure.width != 0.0f) focus->WriteFixed("/ow ^0 store ", 1, PSFixedOf(procedure.width));
    focus->WriteText(procedure.name);
    focus->WriteText(" def\n");
}

IPSFont* XAlgorithmicPSFont::AcquireStyledFont(IVLUnknown* style, const uint16_t* glyphs,
                                               int32_t count, int32_t extra) {
    TempRef<IPSFont> next;
    // Bold with italic gets an italic node under this one. That node has the italic type and goes
    // on to the scaling, which ends the descent.
    if (type != kAlgoPSItalic && (SyntheticStylesOf(style) & kSynthItalic))
        next.Attach(AlgorithmicForType(this, kAlgoPSItalic));
    if (!next) next.Attach(ScalingForStyle(this, style));
    return next->AcquireStyledFont(style, glyphs, count, extra);
}

bool XAlgorithmicPSFont::IsSameAs(IPSFont* other) {
    auto* algorithmic = dynamic_cast<XAlgorithmicPSFont*>(other);
    return algorithmic && algorithmic->type == type;
}

IPSFont* XAlgorithmicPSFont::EncodeGlyph(uint16_t* glyphs, int32_t* count) {
    if (!parent) return nullptr;
    TempRef<IPSFont> encoding;
    encoding.Attach(parent->EncodeGlyph(glyphs, count));
    if (!encoding) return nullptr;
    IPSFont* found = encoding->FindDependent(this);
    if (found) return found;
    auto* node = dynamic_cast<XPSFontNode*>(encoding.Get());
    if (!node) ThrowMissingInterface(IID_IPSFont);
    TempRef<IPSFont> made;
    made.Attach(new XAlgorithmicPSFont(manager, encoding.Get(), type));
    node->AddDependent(made.Get());
    return made.Forget();
}

// Reusing the face keeps one definition and one font number per type under a node, however often
// the style is asked for.
IPSFont* AlgorithmicForType(XPSFontNode* node, int32_t type) {
    for (int32_t i = 0; i < node->DependentCount(); ++i) {
        auto* d = dynamic_cast<XAlgorithmicPSFont*>(node->DependentAt(i));
        if (d && d->Type() == type) {
            d->AddRef();
            return d;
        }
    }
    TempRef<IPSFont> made;
    made.Attach(new XAlgorithmicPSFont(node->Manager(), node, type));
    node->AddDependent(made.Get());
    return made.Forget();
}

XNonSuppliedPSFont::XNonSuppliedPSFont(IPSFontManager* fontManager, uint32_t fontName,
                                       IVLUnknown* fontHandler, int32_t charset, int32_t encoding)
    : XPSBaseFont(fontManager, fontName, nullptr), handler(fontHandler), charsetKind(charset),
      encodingKind(encoding) {
    if (handler) handler->AddRef();
}

XNonSuppliedPSFont::~XNonSuppliedPSFont() {
    if (handler) handler->Release();
}

void XNonSuppliedPSFont::WriteFontReference(Sorvex::IPSFocus* focus) {
    WriteFindFont(focus);
}

void XNonSuppliedPSFont::SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) {
    // The encoder is made when text first asks for a font, so without one nothing was drawn and
    // the document needs no such resource.
    if (!encoder) return;
    focus->WriteText("%%IncludeResource: font ");
    if (manager) manager->WritePSName(name, kNameForComments, focus);
    focus->WriteText("\n");
}

IPSFont* XNonSuppliedPSFont::CreateEncoder() {
    if (!handler) ThrowError(kStatusMissingObject);
    TempRef<IFontHandler> fontHandler;
    fontHandler.Attach(static_cast<IFontHandler*>(handler->AcquireInterface(IID_IFontHandler)));
    if (!fontHandler) ThrowMissingInterface(IID_IFontHandler);
    // Either kind being known is enough to try the printer's own encoding; with both 0 the glyphs
    // go by name at once.
    if (charsetKind || encodingKind) {
        try {
            return new XPSResidentFontEncoder(manager, this, fontHandler.Get(), charsetKind,
                                              encodingKind);
        } catch (CException* e) {
            // Without the tables of the printer's encoding the font is re-encoded by names.
            if (e->IsA(kCCancelExceptionClassTag)) throw;
            // The exception is caught by pointer and ends here, so its reference is given back
            // before the fallback.
            e->Release();
        }
    }
    return new XPSFontEncoder(manager, this, fontHandler.Get());
}

IPSFont* ScalingForStyle(XPSFontNode* node, IVLUnknown* style) {
    if (!style) ThrowError(kStatusMissingObject);
    TempRef<IPSTextStyle> text;
    text.Attach(static_cast<IPSTextStyle*>(style->AcquireInterface(IID_IPSTextStyle)));
    if (!text) ThrowMissingInterface(IID_IPSTextStyle);
    const double h = text->HorizontalScale();
    const double v = text->VerticalScale();
    for (int32_t i = 0; i < node->DependentCount(); ++i) {
        auto* d = dynamic_cast<XScaledPSFont*>(node->DependentAt(i));
        // The scales are compared exactly: equal styles share a node, and the slightest difference
        // gets a definition of its own.
        if (d && d->Horizontal() == h && d->Vertical() == v) {
            d->AddRef();
            return d;
        }
    }
    TempRef<IPSFont> made;
    made.Attach(new XScaledPSFont(node->Manager(), node, h, v));
    node->AddDependent(made.Get());
    return made.Forget();
}

} // namespace TPX
