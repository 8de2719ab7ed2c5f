// CEPSExport: writes one page of a layout as an Encapsulated PostScript file. The program's
// PostScript focus writes the PostScript of the page's view; this translator adds the bounding
// box and the final "showpage", and, unless no preview is asked for, puts the 30-byte preview
// header in front and a TIFF of the page, drawn offscreen, behind it.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>
#include <string>

class CView;
class CObject;
class TMessage;
class TStream;

constexpr uint32_t kCEPSExportClassTag = 0x1C13842;
// The preview kinds and font options, as four-character codes.
constexpr uint32_t kEPSPreviewTIFF = 0x45705469;     // 'EpTi'
constexpr uint32_t kEPSPreviewMetafile = 0x4570576D; // 'EpWm'
constexpr uint32_t kEPSPreviewNone = 0x45704E50;     // 'EpNP'
constexpr uint32_t kEPSFontsEmbedded = 0x45704663;   // 'EpFc'
constexpr uint32_t kEPSFontsNotEmbedded = 0x45704E46; // 'EpNF'
// The request's option elements.
constexpr uint32_t kElemEPSPreview = 0x1C1381A;
constexpr uint32_t kElemEPSFonts = 0x1C1382A;
// Failures: nothing to export or no destination, an option code that is none of the above.
constexpr int32_t kStatusEPSMissing = static_cast<int32_t>(0x80041018);
constexpr int32_t kStatusEPSBadOption = static_cast<int32_t>(0x8007D118);

// The two bounding-box comments of a view of that size (16.16 points): whole points, the
// upper corner rounded up, and the exact values.
std::string EPSBoundingBoxLines(const TPoint& size);

class CEPSExport : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CEPSExport(CBaseTranslators* owner = nullptr) : CTranslator(owner) {}

    // 0, or the failure thrown.
    int32_t HandleTranslate(TMessage* message);

    uint32_t PreviewKind() const { return preview; }
    uint32_t FontOption() const { return fonts; }
    // Takes the options from the request's record (the defaults where it names none).
    void ReadOptions(TMessage* record);

    // Writes the EPS of the view (of that size, in points) into `out` from its position:
    // with a preview, the header, the PostScript, a pad byte to an even offset and the TIFF.
    void WriteEPS(CView* view, const TPoint& size, CObject* document, const CStr* title,
                  TStream* out);

private:
    uint32_t preview = kEPSPreviewTIFF;
    uint32_t fonts = kEPSFontsEmbedded;
};
