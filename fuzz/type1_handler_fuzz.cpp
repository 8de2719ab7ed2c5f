// Random bytes as an installed Type 1 font file (.pfb or .pfa): the font file is recognised and
// turned into segments, the font handler reads the program, then every question the layout and
// the printing ask of it: names, encoding, metrics, Unicode mapping, outlines, and the download
// of the whole program. Every run ends in the readers' own errors.
#include "core/services/atom_tables.h"
#include "extensions/TPX/pfb_stream.h"
#include "extensions/TPX/ps_type_face.h"
#include "extensions/TPX/psfonts/discarding_focus.h"
#include "extensions/TPX/psfonts/ps_font.h"
#include "extensions/TPX/type1/t1_font_handler.h"
#include "fuzz/sfnt_tables_run.h"
#include "host/fonts/font_file.h"
#include "print/postscript/ps_insertion.h"

#include <algorithm>
#include <memory>

namespace {

constexpr size_t kLargestType1Input = 1 << 18;
// Typed uint16_t because the std::min call below deduces one type from both arguments, and
// GetGlyphCount is the other.
constexpr uint16_t kOutlinedGlyphs = 64;
constexpr uint16_t kMappedCharacters = 96;

// The face the handler gives the font file again through, for the download.
class XFuzzFace final : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IPSTypeFace>> {
public:
    explicit XFuzzFace(std::shared_ptr<HostFonts::TFontFile> file) : file(std::move(file)) {}
    // Each call makes a new stream over the one shared file, and the caller takes over its
    // reference; the loading step below holds it in a TempRef.
    CpfbStream* OpenFontStream(int32_t) override { return new CpfbStream(*file); }

private:
    std::shared_ptr<HostFonts::TFontFile> file;
};

// Outlines are taken and dropped.
class TNullSink final : public TPX::IGlyphOutlineSink {
public:
    // For lines and curves alike only the end point enters the sum; QuadraticTo and CubicTo leave
    // their control points unnamed and unread.
    void MoveTo(float x, float y) override { Note(x + y); }
    void LineTo(float x, float y) override { Note(x + y); }
    void QuadraticTo(float, float, float x, float y) override { Note(x + y); }
    void CubicTo(float, float, float, float, float x, float y) override { Note(x + y); }
    void ClosePath() override { Note(1); }

private:
    // The step through int32_t is for negative sums: -3.0 becomes -3 and then wraps to 4294967293,
    // whereas converting a negative float straight to uint32_t is undefined.
    static void Note(float v) { SfntFuzz::gSink = SfntFuzz::gSink + uint32_t(int32_t(v)); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > kLargestType1Input) return 0;
    HostFonts::TFontStatus status = HostFonts::TFontStatus::kOk;
    std::shared_ptr<HostFonts::TFontFile> file =
        HostFonts::TFontFile::FromBytes(std::vector<uint8_t>(data, data + size), 0, &status);
    // The null test has to come first, since Kind is called through the pointer. A font file of
    // another kind ends the input here.
    if (!file || file->Kind() != HostFonts::TFontFileKind::kType1) return 0;
    // A fresh name table per input, so that the names of a long run do not pile up.
    auto* atoms = new Sorvex::XNameAtoms;
    {
        // The block closes before atoms is released, so the registry and what was built on it go
        // while the name table is still held. Inside the block destruction runs backwards:
        // handler, face, strings, registry.
        TPX::TGlyphNameRegistry registry(atoms);
        registry.Intern(".notdef");
        // One pair is entered in both directions, 65 to the atom of A and back, so lookups by code
        // and by name each have an entry to hit.
        registry.aglCodes.insert({uint16_t('A'), registry.Intern("A")});
        registry.aglNames.insert({registry.Intern("A"), uint16_t('A')});
        TempRef<Sorvex::XStringAtoms> strings(new Sorvex::XStringAtoms);
        TempRef<XFuzzFace> face(new XFuzzFace(file));
        TempRef<TPX::XT1FontHandler> handler;
        // If opening the stream or the constructor throws, Attach is not reached and handler stays
        // null, which the test after this step relies on.
        SfntFuzz::Guarded([&] {
            TempRef<CpfbStream> stream(face->OpenFontStream(0));
            handler.Attach(new TPX::XT1FontHandler(stream.Get(), face.Get(), strings.Get(),
                                                   &registry));
        });
        if (handler) {
            SfntFuzz::Guarded([&] {
                for (int32_t kind = 0; kind <= TPX::kHandlerNameUnique; ++kind) {
                    CStr text;
                    handler->GetName(kind, 0, &text);
                }
            });
            SfntFuzz::Guarded([&] {
                uint32_t names[256];
                handler->GetEncoding(names);
            });
            SfntFuzz::Guarded([&] {
                TempRef<TPX::IFontMetric> metric(static_cast<TPX::IFontMetric*>(
                    handler->AcquireFontMetric(false, 0, TPX::IID_IFontMetric)));
                // The count is a uint16_t, at most 65535, so g reaches it without wrapping round.
                for (uint16_t g = 0; g < handler->GetGlyphCount(); ++g) {
                    TPX::TGlyphBounds box;
                    metric->GetGlyphBounds(g, &box);
                    SfntFuzz::gSink = SfntFuzz::gSink + uint32_t(metric->GetAdvance(g));
                }
            });
            SfntFuzz::Guarded([&] {
                TempRef<TPX::IUnicodeMapping> mapping(static_cast<TPX::IUnicodeMapping*>(
                    handler->AcquireUnicodeMapping(TPX::IID_IUnicodeMapping)));
                uint16_t chars[kMappedCharacters], glyphs[kMappedCharacters];
                // Fills in U+0020 to U+007F; index 33 holds 65, the code paired with a name in the
                // registry above.
                for (uint16_t i = 0; i < kMappedCharacters; ++i)
                    chars[i] = uint16_t(32 + i);
                int16_t missing = 0;
                mapping->MapCharacters(chars, kMappedCharacters, glyphs, nullptr, &missing);
                // The inverse mapping is acquired and released without a lookup.
                TempRef<IVLUnknown> inverse(
                    mapping->AcquireInverseMapping(TPX::IID_IInverseUnicodeMapping));
            });
            const uint16_t outlined = std::min(handler->GetGlyphCount(), kOutlinedGlyphs);
            TNullSink sink;
            // The guard is around one glyph, not the loop, so that an error in one outline does
            // not cost the glyphs after it.
            for (uint16_t g = 0; g < outlined; ++g)
                SfntFuzz::Guarded([&] { handler->DecodeGlyph(g, &sink); });
            SfntFuzz::Guarded([&] {
                TempRef<TPX::IPSFont> font(static_cast<TPX::IPSFont*>(handler->CreatePSFont(
                    nullptr, handler->GetPostScriptName(), nullptr, true, TPX::IID_IPSFont)));
                // The insertion is an interface of the font just made, and both references are
                // held until the download has been sent and the dependents dropped.
                TempRef<Sorvex::IPSInsertion> insertion(static_cast<Sorvex::IPSInsertion*>(
                    font->AcquireInterface(Sorvex::IID_IPSInsertion)));
                TempRef<TPX::XDiscardingFocus> focus(new TPX::XDiscardingFocus);
                insertion->SendInsertion(focus.Get(), nullptr);
                font->DropDependents();
            });
        }
    }
    atoms->Release();
    return 0;
}
