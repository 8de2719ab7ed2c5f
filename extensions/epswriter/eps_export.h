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
class TRecord;
class TStream;

constexpr uint32_t kCEPSExportClassTag = 0x1C13842;
// The preview kinds and font options, as four-character codes.
constexpr uint32_t kEPSPreviewTIFF = 0x45705469;      // 'EpTi'
constexpr uint32_t kEPSPreviewMetafile = 0x4570576D;  // 'EpWm'
constexpr uint32_t kEPSPreviewNone = 0x45704E50;      // 'EpNP'
constexpr uint32_t kEPSFontsEmbedded = 0x45704663;    // 'EpFc'
constexpr uint32_t kEPSFontsNotEmbedded = 0x45704E46; // 'EpNF'
// The request's option elements.
constexpr uint32_t kElemEPSPreview = 0x1C1381A;
constexpr uint32_t kElemEPSFonts = 0x1C1382A;
// The request's element that asks for the options dialog first, and the dialog.
constexpr uint32_t kElemEPSAskOptions = 0x7D2E7;
// The request's element that says whether the user's kept options apply (they do without it).
constexpr uint32_t kElemEPSUsePreferences = 0x7D2D7;
constexpr uint32_t kEPSOptionsDialog = 0x1C13817;
// Failures: nothing to export or no destination, an option code that is none of the above.
constexpr int32_t kStatusEPSMissing = static_cast<int32_t>(0x80041018);
constexpr int32_t kStatusEPSBadOption = static_cast<int32_t>(0x8007D118);
// The property of the export dialog's control that shows the option description, and the
// strings of the description (list 226: 7 the sentence with ^0 and ^1, 8 and 9 with and without
// a preview, 10 and 11 fonts embedded or not).
constexpr uint32_t kPropEPSDescription = 0x8B0F7;
constexpr int16_t kStrListEPSOptions = 226;
constexpr int32_t kStrEPSDescription = 7;
constexpr int32_t kStrEPSWithPreview = 8;
constexpr int32_t kStrEPSWithoutPreview = 9;
constexpr int32_t kStrEPSFontsEmbedded = 10;
constexpr int32_t kStrEPSFontsNotEmbedded = 11;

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
    // Takes the options from the request's record, else (when asked) from the user's kept
    // ones, else the defaults: the preview as a code or as a boolean (true a TIFF preview,
    // false none), the fonts as a code or a boolean (true embedded).
    void ReadOptions(const TRecord* record, bool usePreferences = false);
    // The options dialog over the record, the answers kept for the next export.
    void OptionsDialog(TRecord* record) override;
    // The options dialog: it shows the record's options (the ones read where it names none,
    // added for the dialog and taken out again when it fails), writes the answers back and,
    // with the preferences, keeps them there.
    void AskOptions(TRecord* record, bool usePreferences);
    // Chosen in the export dialog: keeps the dialog's description control (not counted: the
    // dialog outlives the choice), reads the options (the kept ones where the record names
    // none) and describes them there; answers 1: the dialog's Options… button opens them.
    uint16_t SelectedByUser(bool selected, CObject* target, uint32_t kind, const TRecord* record,
                            const TMatchParams* params) override;
    // The one-line description of the options read.
    CStr* DescribeOptions() const;

    // Writes the EPS of the view (of that size, in points) into `out` from its position:
    // with a preview, the header, the PostScript, a pad byte to an even offset and the TIFF.
    void WriteEPS(CView* view, const TPoint& size, CObject* document, const CStr* title,
                  TStream* out);

private:
    void UpdateDescription();

    CObject* descriptionTarget = nullptr;
    uint32_t preview = kEPSPreviewTIFF;
    uint32_t fonts = kEPSFontsEmbedded;
};
