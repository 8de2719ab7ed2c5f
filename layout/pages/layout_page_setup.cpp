/*
 * Works out how a page is laid over printer sheets from dictionary settings and the provider's
 * answers, and turns the result back into dictionary entries. Setup comes first: it takes both
 * sources, loads the stored tiling and marks the provider's side unread, so that the next Refresh
 * asks for it. A changed size or mode goes through ResetTiling, which counts and centres the
 * sheets anew, while a tiling that was loaded is only brought to normal form by NormalizeTiling.
 * Along either axis the sheets advance by the printable length less the overlap, and this step
 * underlies both. Property changes stay in the object until Store writes them to a dictionary.
 */
#include "layout/pages/layout_page_setup.h"
#include "layout/pages/page_size_view.h"

#include "components/kernel/mivo_component.h"
#include "core/collections/default_value.h"
#include "core/collections/property_dict.h"
#include "core/kernel/value.h"
#include "print/driver/print_driver.h"
#include "print/job/print_geometry.h"
#include "print/job/print_job.h"
#include "runtime/hooks/application_files.h"

#include <algorithm>
#include <utility>

namespace {

// One sheet down unless the dictionary says otherwise.
const TDefaultValue sSheetsDownDefault(kPropSheetsDown, kTypeInt16, 1, 0, &gPrintDefaults);

// Sheet numbers and counts live in 16-bit signed fields, so this is the largest value they can
// hold.
constexpr int32_t kMostSheets = INT16_MAX;

// A null `out` is accepted, so that a caller can ask for a property's status without its value.
void PutPoint(TValue* out, const TPoint& p) {
    if (out) out->AddToList(kTypePoint, &p, sizeof p, false, true);
}

CPropertyDict* AsDict(CObject* object) {
    return CObject::IsA(object, kCPropertyDictClassTag) ? static_cast<CPropertyDict*>(object)
                                                        : nullptr;
}

// The stored entry of the dictionary, when there is one.
bool Stored(CObject* dictionary, uint32_t tag, TValue* out) {
    // An entry counts as stored only if the lookup finds it, the read succeeds and the value is
    // not empty; otherwise callers keep the value they already have.
    CPropertyDict* dict = AsDict(dictionary);
    if (!dict || dict->Lookup(tag) <= 0) return false;
    return dict->GetDictProperty(tag, out) >= 0 && !out->IsEmpty();
}

// Sheets are numbered from 1, so zero and negative numbers become 1. The argument is 64 bits wide
// so that results of the tiling arithmetic are limited before they are narrowed.
int16_t ClampSheets(int64_t n) {
    return static_cast<int16_t>(std::clamp<int64_t>(n, 1, kMostSheets));
}

// A plain difference, which may be negative. For paperArea, whose right and bottom are measured
// from the paper's far edges, it is the correction to add to the paper size.
Fixed Width(const TRect& r) {
    return r.right - r.left;
}
Fixed Height(const TRect& r) {
    return r.bottom - r.top;
}

// 16.16 quotient a / b, kept within 32 bits; 0 for a zero divisor.
Fixed FixedQuotient(Fixed a, Fixed b) {
    // The dividend is widened before it is scaled, since scaling a 16.16 number by 0x10000 would
    // overflow 32 bits. For example, 300.0 / 600.0 gives 0x8000, one half.
    if (b == 0) return 0;
    const int64_t q = (static_cast<int64_t>(a) * 0x10000) / b;
    return static_cast<Fixed>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

// ⌈a / b⌉ for b > 0.
int64_t CeilDiv(int64_t a, int64_t b) {
    // Integer division truncates toward zero, which is already the ceiling for a negative
    // quotient: -7 / 3 gives -2, while 7 / 3 is rounded up to 3.
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// The tiling along one axis, brought to its normal form: the offset within the first sheet,
// the first sheet on the page and the offset within the sheets shown. Steps are whole multiples
// at once, so that a far offset costs no more than a near one.
void NormalizeAxis(Fixed printable, Fixed overlap, Fixed paper, Fixed page, int16_t count,
                   Fixed* offset, int16_t* first) {
    // The step from one sheet to the next. Without a positive step the sheets do not advance, the
    // divisions below would have no meaning, and the tiling is left as it is.
    const int64_t s = static_cast<int64_t>(printable) - overlap;
    if (s <= 0) return;
    int64_t o = *offset;
    int64_t f = *first;
    // Moves a negative offset up by whole steps and the first sheet by as many, which keeps (f -
    // 1) * s - o, the place of the printed sheets on the page. With s = 500, o = -700 and f = 1, k
    // is 2, giving o = 200 + 100 = 300 and f = 3; both forms place the sheets at 700.
    if (o < 0) {
        const int64_t k = CeilDiv(-o, s);
        o += k * s;
        f += k;
    }
    // The opposite move, for an offset of a step or more. It stops at sheet 1, so some excess may
    // remain: with s = 500, o = 1200 and f = 2, only one step is taken, leaving o = 700 and f = 1.
    if (o >= s && f > 1) {
        const int64_t k = std::min(o / s, f - 1);
        o -= k * s;
        f -= k;
    }
    // The far edge of the page, measured from the start of the sheet grid. A first sheet that
    // begins at or past it is brought back to the last one that begins before it: with s = 500, o
    // = 300 and a page of 600, reach is 900, so sheet 5, beginning at 2000, becomes sheet 2,
    // beginning at 500.
    const int64_t reach = o + page;
    if (f > 1 && (f - 1) * s >= reach)
        f = reach <= 0 ? 1 : std::min(f - 1, CeilDiv(reach, s) - 1) + 1;
    // The far edge of the last printed sheet. An offset at or past it would put the page wholly
    // beyond the printed sheets, so it drops by whole steps until it lies below. With paper 600, s
    // = 500 and a single first sheet, an offset of 1200 becomes 200.
    const int64_t bound = paper + (static_cast<int64_t>(count) + f - 2) * s;
    if (o >= bound) o -= ((o - bound) / s + 1) * s;
    *offset = static_cast<Fixed>(std::clamp<int64_t>(o, INT32_MIN, INT32_MAX));
    *first = ClampSheets(f);
}

// The number of sheets a page needs along one axis beyond the first.
int16_t SheetsFor(Fixed page, Fixed paper, Fixed slack, int64_t step) {
    // The first sheet covers a full paper length and each further one adds a step. In points, a
    // page of 1000 on paper of 600 with a slack of 0.75 and a step of 500 leaves 399.25, hence two
    // sheets. A page within the slack, or a step that is not positive, gives one.
    const int64_t beyond = static_cast<int64_t>(page) - (static_cast<int64_t>(paper) + slack);
    if (beyond <= 0 || step <= 0) return 1;
    return ClampSheets(CeilDiv(beyond, step) + 1);
}

} // namespace

TLayoutPageSetup::TLayoutPageSetup(CPrintJob* job) : job(job), paperFormat(kPaperCustom) {}

TLayoutPageSetup::~TLayoutPageSetup() {
    if (view) view->DetachSetup(this);
}

void TLayoutPageSetup::AttachView(CPageSizeView* next) {
    // Attaching the same view again does nothing, and null just releases the current one. The
    // state is refreshed before the new view is handed the setup, so that the view starts from the
    // provider's settings.
    if (view == next) return;
    if (view) view->DetachSetup(this);
    view = next;
    if (!view) return;
    Refresh(false);
    view->AttachSetup(this);
}

void TLayoutPageSetup::DetachView(CPageSizeView* gone) {
    // A view that has already been replaced may still report its departure; it must not clear its
    // successor.
    if (gone == view) view = nullptr;
}

void TLayoutPageSetup::ClearTiling() {
    // The overlap is deliberately absent here: it is a setting that outlives a reset, and
    // ResetTiling needs it for the step.
    tilingOffset = TPoint();
    firstColumn = across = firstRow = down = 1;
}

void TLayoutPageSetup::SetSheets(int16_t column, int16_t row, int16_t acrossCount,
                                 int16_t downCount) {
    firstColumn = ClampSheets(column);
    firstRow = ClampSheets(row);
    across = ClampSheets(acrossCount);
    down = ClampSheets(downCount);
}

void TLayoutPageSetup::Setup(CObject* dictionary_, CObject* provider_, const TPoint& size,
                             bool own) {
    dictionary = dictionary_;
    // The dictionary and the provider are kept as bare pointers, so both must outlive their use
    // here or be replaced by another Setup.
    provider = provider_;
    pageSize = size;
    // Until the provider names a paper size, the page's own size stands in for it.
    paperSize = size;
    ownSize = own;
    // Only a default: Load may replace it from the dictionary, but not for a page with its own
    // size, which does not follow the paper.
    followPaper = !own;
    paperArea = TRect();
    ClearTiling();
    overlap = 0;
    // These must be cleared before the two calls below: RecomputePrintable depends on
    // automaticPaper, and Load would skip the stored tiling while automaticScale is set. Clearing
    // loaded makes the next Refresh read the provider.
    cropMarks = automaticPaper = automaticScale = loaded = false;
    adornmentComputed = false;
    RecomputePrintable();
    Load();
}

void TLayoutPageSetup::Load() {
    TValue value;
    if (!ownSize && Stored(dictionary, kPropFollowPaper, &value)) followPaper = value.GetBoolean();
    // In these modes the stored tiling does not apply. Refresh calls Load again once automatic
    // scaling ends, which picks up what was skipped here.
    if (followPaper || automaticScale) return;
    TPoint offset;
    value.Dispose();
    if (Stored(dictionary, kPropTilingOffset, &value) && ReadPointValue(value, &offset))
        tilingOffset = offset;
    const std::pair<uint32_t, int16_t*> sheets[] = {{kPropFirstSheetColumn, &firstColumn},
                                                    {kPropSheetsAcross, &across},
                                                    {kPropFirstSheetRow, &firstRow},
                                                    {kPropSheetsDown, &down}};
    for (const auto& [tag, field] : sheets) {
        value.Dispose();
        if (Stored(dictionary, tag, &value)) *field = ClampSheets(value.GetInt16());
    }
    value.Dispose();
    if (Stored(dictionary, kPropSheetOverlap, &value))
        overlap = std::max<Fixed>(0, value.GetFixed());
}

int32_t TLayoutPageSetup::ProviderProperty(uint32_t tag, TValue* out) {
    out->Dispose();
    if (!provider) return kStatusRefused;
    const int32_t answer = provider->GetProperty(tag, out, nullptr, false);
    // An empty answer is turned into a refusal, so callers need only test for a status of zero or
    // more before they read the value.
    if (answer < 0 || out->IsEmpty()) return answer < 0 ? answer : kStatusRefused;
    return answer;
}

void TLayoutPageSetup::RecomputePrintable() {
    // Automatic paper takes the page's size, with no margins to deduct. Otherwise paperArea is
    // added as a correction: paper 595 wide with left 18 and right -18 leaves 559.
    if (automaticPaper) {
        printableWidth = pageSize.x;
        printableHeight = pageSize.y;
        return;
    }
    printableWidth = paperSize.x + Width(paperArea);
    printableHeight = paperSize.y + Height(paperArea);
}

const TRect& TLayoutPageSetup::Adornment() {
    // Fetched on first use and kept until Refresh or Setup drops it. Without a job the rectangle
    // stays as constructed.
    if (!adornmentComputed) {
        adornment = TRect();
        if (job) job->AdornSize(0, &adornment);
        adornmentComputed = true;
    }
    return adornment;
}

bool TLayoutPageSetup::Refresh(bool forced, uint32_t) {
    if (loaded && !forced) return false;
    const bool first = !loaded;
    // Set before the work starts, because ResetTiling below calls Refresh(false), which must then
    // return at once instead of recursing.
    loaded = true;
    bool changed = false;
    TValue value;
    uint32_t format = 0;
    // The provider's paper format takes precedence over the dictionary's. The value is emptied
    // between the two attempts, and with neither answer the format stays 0.
    if (ProviderProperty(kPropPaperFormat, &value) >= 0 ||
        (value.Dispose(), Stored(dictionary, kPropPaperFormat, &value)))
        format = static_cast<uint32_t>(value.GetEnumeration());
    automaticPaper = format == kPaperAutomatic;
    // With automatic paper, neither the scaling nor the paper size is asked for; both keep their
    // previous values.
    if (!automaticPaper) {
        if (ProviderProperty(kPropAutoScale, &value) >= 0) {
            const bool scaling = value.GetBoolean();
            if (scaling != automaticScale) {
                automaticScale = scaling;
                changed = true;
                // Load passed over the tiling while scaling was on, so the stored one is read now.
                // The flag is already cleared, as Load tests it.
                if (!scaling) Load();
            }
        }
        TPoint paper;
        if (ProviderProperty(kPropPrintedPaperSize, &value) >= 0 && ReadPointValue(value, &paper) &&
            paper != paperSize) {
            paperSize = paper;
            changed = true;
        }
    }
    TRect area;
    if (ProviderProperty(kPropShownMargins, &value) >= 0 && ReadRectValue(value, &area) &&
        !(area == paperArea)) {
        paperArea = area;
        changed = true;
    }
    if (ProviderProperty(kPropCutmarks, &value) >= 0 && value.GetBoolean() != cropMarks) {
        cropMarks = !cropMarks;
        changed = true;
    }
    adornmentComputed = false;
    // The printable size must be current before either branch below, since the sheet step is
    // derived from it.
    RecomputePrintable();
    GuessPaperFormat();
    // The first read keeps the tiling that came from the dictionary and merely normalizes it. A
    // change found by a later read makes that tiling obsolete, so it is computed afresh, as it is
    // on each read under automatic paper or scaling.
    if ((changed && !first && forced) || automaticPaper || automaticScale) {
        ResetTiling();
    } else {
        NormalizeTiling();
        if (changed && view) view->AnimateTo(nullptr);
    }
    return changed;
}

void TLayoutPageSetup::GuessPaperFormat() {
    // Names the size in effect: the paper when the page follows it, else the page. Without a
    // driver or a matching format the result is custom and not landscape.
    const TPoint size = followPaper ? paperSize : pageSize;
    CPrintDriver* driver = CPrintDriver::Installed();
    TPaperFormat found;
    uint16_t flags = 0;
    if (driver && driver->GuessPaperFormat(size.x, size.y, &found, &flags)) {
        paperFormat = found.id;
        landscape = (flags & kPaperTurned) != 0;
        return;
    }
    paperFormat = kPaperCustom;
    landscape = false;
}

void TLayoutPageSetup::ResetTiling() {
    ClearTiling();
    // Makes sure the provider has been read, for callers that come here first. When Refresh itself
    // is the caller, this returns immediately.
    Refresh(false);
    // Untiled, the view still shows the new paper.
    if (followPaper || automaticPaper) {
        if (view) view->AnimateTo(nullptr);
        return;
    }
    const int64_t sx = static_cast<int64_t>(printableWidth) - overlap;
    const int64_t sy = static_cast<int64_t>(printableHeight) - overlap;
    // Under automatic scaling the counts stay at the 1 that ClearTiling set, and only the centring
    // below applies.
    if (!automaticScale) {
        across = SheetsFor(pageSize.x, paperSize.x, kTilingSlackWidth, sx);
        down = SheetsFor(pageSize.y, paperSize.y, kTilingSlackHeight, sy);
    }
    // Half of what the sheets span beyond the page. Two sheets of paper 600 with a step of 500
    // span 1100, so a page of 1000 gets an offset of 50. The offset is negative when the page is
    // larger than the span.
    const auto centre = [](int16_t count, int64_t step, Fixed paper, Fixed page) {
        const int64_t o = ((count - 1) * step + paper - page) / 2;
        return static_cast<Fixed>(std::clamp<int64_t>(o, INT32_MIN, INT32_MAX));
    };
    tilingOffset = TPoint(centre(across, sx, paperSize.x, pageSize.x),
                          centre(down, sy, paperSize.y, pageSize.y));
    if (view) view->AnimateTo(nullptr);
}

void TLayoutPageSetup::NormalizeTiling() {
    NormalizeAxis(printableWidth, overlap, paperSize.x, pageSize.x, across, &tilingOffset.x,
                  &firstColumn);
    NormalizeAxis(printableHeight, overlap, paperSize.y, pageSize.y, down, &tilingOffset.y,
                  &firstRow);
}

TRect* TLayoutPageSetup::PrintableArea(TRect* area) {
    // Starts from one sheet's printable rectangle, widens it by a step for each further sheet and
    // then shifts it into page coordinates. With paper 600, margins 18 and -18, no overlap, two
    // sheets across from column 1 and an offset of 50, 18 to 582 grows to 18 to 1146 and lands at
    // -32 to 1096. The result is not cut to the page.
    TRect r(paperArea.left, paperArea.top, paperSize.x + paperArea.right,
            paperSize.y + paperArea.bottom);
    const int64_t sx = static_cast<int64_t>(Width(r)) - overlap;
    const int64_t sy = static_cast<int64_t>(Height(r)) - overlap;
    const auto clamp = [](int64_t v) {
        return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    r.right = clamp(r.right + (across - 1) * sx);
    r.bottom = clamp(r.bottom + (down - 1) * sy);
    const int64_t dx = (firstColumn - 1) * sx - tilingOffset.x;
    const int64_t dy = (firstRow - 1) * sy - tilingOffset.y;
    *area = TRect(clamp(r.left + dx), clamp(r.top + dy), clamp(r.right + dx), clamp(r.bottom + dy));
    return area;
}

void TLayoutPageSetup::AutoScaleFactor(const TRect& area, bool paperFromPage, TPoint* size,
                                       Fixed* factor) {
    // The two directions undo each other: a page 500 wide, with area width -36 and adornment width
    // 20, needs paper 556, and paper 556 gives room 500 and a factor of 1.0. When the adornment is
    // empty, `area` plays no part.
    const TRect& adorn = Adornment();
    const bool adorned = !adorn.Empty();
    if (paperFromPage) {
        if (!size) return;
        *size = pageSize;
        if (adorned) {
            size->x += Width(adorn) - Width(area);
            size->y += Height(adorn) - Height(area);
        }
        return;
    }
    if (!factor || !size) return;
    // A copy, so that the caller's paper size stays unchanged in this direction.
    TPoint room = *size;
    if (adorned) {
        room.x += Width(area) - Width(adorn);
        room.y += Height(area) - Height(adorn);
    }
    *factor = std::min(FixedQuotient(room.x, pageSize.x), FixedQuotient(room.y, pageSize.y));
}

bool TLayoutPageSetup::ApplyPaperAsPage() {
    const bool scaling = automaticScale;
    // Scaling is switched off at the provider and the state read again first, so that the paper
    // size taken below is the one reported without scaling.
    if (scaling && provider) {
        const TValue off(kTypeBoolean, 0u);
        if (provider->SetProperty(kPropAutoScale, &off, nullptr) >= 0) Refresh(true);
    }
    bool changed = false;
    if (paperSize != pageSize) {
        pageSize = paperSize;
        ResetTiling();
        GuessPaperFormat();
        changed = true;
    }
    // Scaling goes back on at the provider only after the page size has been taken.
    if (scaling && provider) {
        const TValue on(kTypeBoolean, 1u);
        provider->SetProperty(kPropAutoScale, &on, nullptr);
    }
    return changed;
}

void TLayoutPageSetup::Store(CObject* target) {
    CPropertyDict* dict = AsDict(target ? target : dictionary);
    if (!dict) return;
    if (!ownSize) {
        const TValue follow(kTypeBoolean, followPaper ? 1u : 0u);
        dict->SetDictProperty(kPropFollowPaper, &follow);
    } else {
        // A page with its own size has no choice to record, and Load ignores this entry for it.
        dict->SetDictProperty(kPropFollowPaper, nullptr);
    }
    constexpr uint32_t kTiling[] = {kPropTilingOffset,  kPropFirstSheetColumn, kPropSheetsAcross,
                                    kPropFirstSheetRow, kPropSheetsDown,       kPropSheetOverlap};
    if (followPaper || automaticPaper) {
        for (uint32_t tag : kTiling)
            dict->SetDictProperty(tag, nullptr);
        return;
    }
    // The stored tiling entries are left untouched, so that Load can bring them back when scaling
    // ends.
    if (automaticScale) return;
    TValue offset;
    PutPoint(&offset, tilingOffset);
    dict->SetDictProperty(kPropTilingOffset, &offset);
    const std::pair<uint32_t, int16_t> sheets[] = {{kPropFirstSheetColumn, firstColumn},
                                                   {kPropSheetsAcross, across},
                                                   {kPropFirstSheetRow, firstRow},
                                                   {kPropSheetsDown, down}};
    for (const auto& [tag, n] : sheets) {
        // Passing through the unsigned 16-bit type keeps a sign from spreading into the upper half
        // of the word.
        const TValue v(kTypeInt16, static_cast<uint32_t>(static_cast<uint16_t>(n)));
        dict->SetDictProperty(tag, &v);
    }
    const TValue o(kTypeFixed, static_cast<uint32_t>(overlap));
    dict->SetDictProperty(kPropSheetOverlap, &o);
}

bool TLayoutPageSetup::IsSetupProperty(uint32_t tag) {
    // Both the getter and the setter ask this first, so a new tag must be listed here as well as
    // in their switches, or it is refused.
    switch (tag) {
    case kPropFollowPaper:
    case kPropTilingOffset:
    case kPropFirstSheetColumn:
    case kPropSheetsAcross:
    case kPropFirstSheetRow:
    case kPropSheetsDown:
    case kPropSheetOverlap:
    case kPropSetupPageSize:
    case kPropSetupPageWidth:
    case kPropSetupPageHeight:
    case kPropSetupPaperFormat:
    case kPropSetupLandscape:
        return true;
    default:
        return false;
    }
}

int32_t TLayoutPageSetup::GetSetupProperty(uint32_t tag, TValue* out) {
    if (!IsSetupProperty(tag)) return kStatusRefused;
    Refresh(false);
    // The size reported is the one in effect, which is the paper's while the page follows it. The
    // value is delivered even when the status says that it cannot be changed now.
    const TPoint size = followPaper ? paperSize : pageSize;
    const int32_t sizeStatus = followPaper || ownSize ? kStatusCannotChangeNow : 0;
    const int32_t tilingStatus = followPaper ? kStatusCannotChangeNow : 0;
    const auto put = [out](uint32_t type, uint32_t v) {
        if (out) out->AddToList(type, static_cast<uintptr_t>(v), true);
    };
    switch (tag) {
    case kPropSetupPageSize:
        PutPoint(out, size);
        return sizeStatus;
    case kPropSetupPageWidth:
        put(kTypeHorizontalLength, static_cast<uint32_t>(size.x));
        return sizeStatus;
    case kPropSetupPageHeight:
        put(kTypeVerticalLength, static_cast<uint32_t>(size.y));
        return sizeStatus;
    case kPropSetupPaperFormat:
        put(kTypeEnumeration, paperFormat);
        return sizeStatus;
    case kPropSetupLandscape:
        // A custom size has no named format to be turned against, so no orientation is answered.
        if (paperFormat == kPaperCustom) return kStatusRefused;
        put(kTypeBoolean, landscape ? 1u : 0u);
        return sizeStatus;
    case kPropFollowPaper:
        if (ownSize) return kStatusRefused;
        put(kTypeBoolean, followPaper ? 1u : 0u);
        return 0;
    case kPropTilingOffset:
        PutPoint(out, tilingOffset);
        return tilingStatus;
    case kPropFirstSheetColumn:
    case kPropSheetsAcross:
    case kPropFirstSheetRow:
    case kPropSheetsDown: {
        const int16_t n = tag == kPropFirstSheetColumn ? firstColumn
                          : tag == kPropSheetsAcross   ? across
                          : tag == kPropFirstSheetRow  ? firstRow
                                                       : down;
        put(kTypeInt16, static_cast<uint16_t>(n));
        return tilingStatus;
    }
    case kPropSheetOverlap:
        if (followPaper || automaticPaper || automaticScale) return kStatusNotAvailable;
        put(kTypeFixed, static_cast<uint32_t>(overlap));
        return 0;
    default:
        return kStatusRefused;
    }
}

int32_t TLayoutPageSetup::SetSetupProperty(uint32_t tag, const TValue* value) {
    if (!IsSetupProperty(tag)) return kStatusRefused;
    if (!value) return kStatusBadParameter;
    switch (tag) {
    case kPropSheetOverlap: {
        if (followPaper || automaticPaper || automaticScale) return kStatusNotAvailable;
        const Fixed v = value->GetFixed();
        const int64_t m = std::min<int64_t>(static_cast<int64_t>(printableWidth) + paperSize.x,
                                            static_cast<int64_t>(printableHeight) + paperSize.y);
        IntRangeCheck(0, v, static_cast<int32_t>(std::clamp<int64_t>(2 * m / 3, 0, INT32_MAX)), 0,
                      kTypeFixed, nullptr);
        if (v == overlap) return 0;
        overlap = v;
        return kStatusFlagChanged;
    }
    case kPropSetupPageSize:
    case kPropSetupPageWidth:
    case kPropSetupPageHeight: {
        if (followPaper || ownSize) return kStatusPrintReadOnly;
        // Starting from the current size lets a change of width or height alone keep the other
        // dimension; both are then checked together.
        TPoint size = pageSize;
        if (tag == kPropSetupPageSize) {
            if (!ReadPointValue(*value, &size)) return kStatusBadParameter;
        } else if (tag == kPropSetupPageWidth) {
            size.x = value->GetFixed();
        } else {
            size.y = value->GetFixed();
        }
        if (size.x <= 0 || size.y <= 0) return kStatusBadParameter;
        if (size == pageSize) return 0;
        // The new size must be in place before the tiling and the format name are derived from it.
        pageSize = size;
        ResetTiling();
        GuessPaperFormat();
        return kStatusFlagChanged;
    }
    case kPropFollowPaper: {
        if (ownSize) return kStatusNotAvailable;
        if (value->GetBoolean() == followPaper) return 0;
        followPaper = !followPaper;
        ResetTiling();
        GuessPaperFormat();
        return kStatusFlagChanged;
    }
    case kPropTilingOffset: {
        if (followPaper) return kStatusPrintReadOnly;
        TPoint offset;
        if (!ReadPointValue(*value, &offset)) return kStatusBadParameter;
        if (offset == tilingOffset) return 0;
        tilingOffset = offset;
        return kStatusFlagChanged;
    }
    case kPropFirstSheetColumn:
    case kPropSheetsAcross:
    case kPropFirstSheetRow:
    case kPropSheetsDown: {
        if (followPaper) return kStatusPrintReadOnly;
        const int16_t n = value->GetInt16();
        IntRangeCheck(1, n, kMostSheets, 0, kTypeInt16, nullptr);
        int16_t* field = tag == kPropFirstSheetColumn ? &firstColumn
                         : tag == kPropSheetsAcross   ? &across
                         : tag == kPropFirstSheetRow  ? &firstRow
                                                      : &down;
        if (*field == n) return 0;
        *field = n;
        return kStatusFlagChanged;
    }
    case kPropSetupPaperFormat: {
        if (followPaper || ownSize) return kStatusPrintReadOnly;
        const auto code = static_cast<uint32_t>(value->GetEnumeration());
        CPrintDriver* driver = CPrintDriver::Installed();
        TPaperFormat format;
        if (!driver || !driver->GetPaperFormat(code, &format) || format.width <= 0 ||
            format.height <= 0)
            return kStatusBadParameter;
        const TPoint size(format.width, format.height);
        if (size == pageSize && paperFormat == code && !landscape) return 0;
        pageSize = size;
        landscape = false;
        ResetTiling();
        return kStatusFlagChanged;
    }
    case kPropSetupLandscape: {
        if (paperFormat == kPaperCustom) return kStatusRefused;
        if (followPaper || ownSize) return kStatusPrintReadOnly;
        if (value->GetBoolean() == landscape) return 0;
        // The landscape flag is not set here; GuessPaperFormat derives it from the swapped size.
        std::swap(pageSize.x, pageSize.y);
        ResetTiling();
        GuessPaperFormat();
        return kStatusFlagChanged;
    }
    default:
        return kStatusRefused;
    }
}
