// TLayoutPageSetup: the page setup state of a layout's print handler while a layout (or one of
// its pages) prints or has its page setup edited. It puts the page to print together with the
// printer's paper and decides how the page lies on sheets: either the paper follows the page, or
// the page is tiled over a grid of overlapping sheets, placed on it by a tiling offset, of which
// a rectangle of sheets (first column and row, number across and down) is printed. Its settings
// live in the print dictionary; the printer's come from the printer property provider.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CObject;
class CPageSizeView;
class CPrintJob;
class CPropertyDict;
class TValue;

// The setup's own print-dictionary entries.
constexpr uint32_t kPropFollowPaper = 0x014B604A;
constexpr uint32_t kPropTilingOffset = 0x014B801A;
constexpr uint32_t kPropFirstSheetColumn = 0x014B803A;
constexpr uint32_t kPropFirstSheetRow = 0x014B804A;
constexpr uint32_t kPropSheetsAcross = 0x014B805A;
constexpr uint32_t kPropSheetsDown = 0x014B806A;
constexpr uint32_t kPropSheetOverlap = 0x0146087A;
// What the setup answers but does not store.
constexpr uint32_t kPropSetupPageSize = 0x014B601A;
constexpr uint32_t kPropSetupPageWidth = 0x014B602A;
constexpr uint32_t kPropSetupPageHeight = 0x014B603A;
constexpr uint32_t kPropSetupPaperFormat = 0x014B808A;
constexpr uint32_t kPropSetupLandscape = 0x014B809A;
// The value type of the setup itself, as the handler answers it to the page-size view.
constexpr uint32_t kTypeLayoutPageSetup = 0x014C6050;

// How much wider or taller than the paper a page may be and still print on one sheet.
constexpr Fixed kTilingSlackWidth = 0xC000; // 0.75 points
constexpr Fixed kTilingSlackHeight = 0x30000;

class TLayoutPageSetup {
public:
    explicit TLayoutPageSetup(CPrintJob* job);
    // The page-size view that shows the state lets go of it.
    ~TLayoutPageSetup();
    TLayoutPageSetup(const TLayoutPageSetup&) = delete;
    TLayoutPageSetup& operator=(const TLayoutPageSetup&) = delete;

    // Takes the dictionary, the provider, the page size and whether that size is fixed, starts
    // from an untiled state and loads the dictionary's settings.
    void Setup(CObject* dictionary, CObject* provider, const TPoint& pageSize, bool ownSize);
    // Reads the dictionary's settings; missing ones keep their values.
    void Load();
    // Reads the provider's settings (skipped once loaded unless forced): whether anything
    // changed.
    bool Refresh(bool forced, uint32_t reason = 0);
    // Writes the settings into the dictionary (the tiling only where it applies).
    void Store(CObject* dictionary);
    // Untiled again, then as many sheets as the page needs, centred on them.
    void ResetTiling();
    // Brings the offset within the first sheet and the first sheet onto the page.
    void NormalizeTiling();
    void GuessPaperFormat();
    // The part of the page that the printed sheets cover, in page points.
    TRect* PrintableArea(TRect* area);
    // With `paperFromPage` the paper the page needs goes to `size`; else the largest factor at
    // which the page fits on `size`.
    void AutoScaleFactor(const TRect& area, bool paperFromPage, TPoint* size, Fixed* factor);
    // Takes the paper as the page size; whether anything changed.
    bool ApplyPaperAsPage();

    // The setup's properties: 0x8003C038 for another tag.
    int32_t GetSetupProperty(uint32_t tag, TValue* out);
    // 0x3C028 after a change, 0 when unchanged, or a refusal.
    int32_t SetSetupProperty(uint32_t tag, const TValue* value);
    static bool IsSetupProperty(uint32_t tag);

    // ---- state ----
    CPrintJob* Job() const { return job; }
    CObject* Provider() const { return provider; }
    const TPoint& PaperSize() const { return paperSize; }
    const TRect& PaperArea() const { return paperArea; }
    const TPoint& PageSize() const { return pageSize; }
    uint32_t PaperFormat() const { return paperFormat; }
    Fixed PrintableWidth() const { return printableWidth; }
    Fixed PrintableHeight() const { return printableHeight; }
    const TPoint& TilingOffset() const { return tilingOffset; }
    int16_t FirstColumn() const { return firstColumn; }
    int16_t FirstRow() const { return firstRow; }
    int16_t SheetsAcross() const { return across; }
    int16_t SheetsDown() const { return down; }
    Fixed Overlap() const { return overlap; }
    bool CropMarks() const { return cropMarks; }
    bool OwnSize() const { return ownSize; }
    bool Landscape() const { return landscape; }
    bool FollowPaper() const { return followPaper; }
    bool AutomaticPaper() const { return automaticPaper; }
    bool AutomaticScale() const { return automaticScale; }
    bool Loaded() const { return loaded; }
    // The job's adornment room (fetched once after each refresh).
    const TRect& Adornment();

    // The page-size view that shows the state (not owned): attaching refreshes the state; the
    // view moves to every new tiling.
    void AttachView(CPageSizeView* view);
    void DetachView(CPageSizeView* view);
    CPageSizeView* View() const { return view; }

    // For the page-size view's dragging and choosing, and for tests.
    void SetTilingOffset(const TPoint& offset) { tilingOffset = offset; }
    void SetSheets(int16_t column, int16_t row, int16_t acrossCount, int16_t downCount);
    void SetOverlap(Fixed value) { overlap = value; }

private:
    int32_t ProviderProperty(uint32_t tag, TValue* out);
    void ClearTiling();
    void RecomputePrintable();

    CPrintJob* job;                // not counted
    CObject* dictionary = nullptr; // not counted
    CObject* provider = nullptr;   // not counted
    TPoint paperSize;
    TRect paperArea;
    TPoint pageSize;
    uint32_t paperFormat;
    TRect adornment;
    Fixed printableWidth = 0;
    Fixed printableHeight = 0;
    TPoint tilingOffset;
    int16_t firstColumn = 1;
    int16_t across = 1;
    int16_t firstRow = 1;
    int16_t down = 1;
    Fixed overlap = 0;
    bool cropMarks = false;
    bool ownSize = false;
    bool adornmentComputed = false;
    bool landscape = false;
    bool followPaper = false;
    bool automaticPaper = false;
    bool automaticScale = false;
    bool loaded = false;
    CPageSizeView* view = nullptr; // not owned
};
