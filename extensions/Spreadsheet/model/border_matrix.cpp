/*
 * Keeps a sheet's border lines as edges in two matrix lists, one vertical and one horizontal, and
 * changes, queries, moves, copies and walks them. An edge holds side A for the cell before the
 * line, side B for the cell after it, and winner and suppression flags. The vertical list is
 * transposed, its rows being line numbers and its columns sheet rows. Changes run from
 * ApplyBorders or ApplyCheckedChanges through ApplyBorderChanges to ApplyOne, which turns a side
 * set into line ranges and edits them. Line styles are use-counted, so setting or clearing a side
 * must move those uses.
 */
#include "extensions/Spreadsheet/model/border_matrix.h"

#include "core/lists/fixed_list.h"
#include "core/lists/use_var_list.h"

#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"

#include "components/styles/draw_styles.h"
#include "components/styles/draw_style_list.h"
#include "storage/documents/mivo_document.h"
#include "components/styles/style.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// One more than the cells, because n rows of cells have n + 1 lines. FirstBorderList and
// SecondBorderList take a list with any other row maximum for no list at all.
constexpr int16_t kBorderRowMaximum = kMatrixCells + 1;
constexpr int16_t kBorderLineEnd = kMatrixCells + 2;
constexpr uint32_t kFieldBorderVertical = 0x01676825;
constexpr uint32_t kFieldBorderHorizontal = 0x01676835;
constexpr uint32_t kFieldBorderDefault = 0x01676845;
constexpr uint32_t kTypeBorderListRef = 0x01677052;
// Cells whose format is protected keep their borders.
constexpr uint32_t kBorderProtection = 0x80;
// Not a mark stored in an edge: ApplyOne leaves it for the next change of the same change list,
// which then clears the winner instead of setting one.
constexpr uint32_t kNoWinner = 16;
// Bits that CollectBorders ORs together over the sides it meets: 1 means no side had a line, 2
// that they all had one, and 3 that both kinds occurred.
constexpr uint16_t kPresenceNone = 1;
constexpr uint16_t kPresenceSet = 2;
constexpr uint16_t kPartialFull = 1;
constexpr uint16_t kPartialSome = 2;

// Which sides of an edge a target touches.
constexpr uint32_t kSideA = 1;
// Side A belongs to the cell above or left of the line, side B to the cell below or right of it.
constexpr uint32_t kSideB = 2;

CObject* MakeStoredBorderMgr(const RItem& item, TClassInstanceSize size) {
    return new CSpMatrixBorderMgr(item, size);
}

CObject* MakeStoredBorderList(const RItem& item, TClassInstanceSize size) {
    return new CSpMatrixBorderList(item, size);
}

// The pointer is cleared before the release, so nothing that runs during the release can reach the
// list through it.
void ReleaseList(CSpMatrixBorderList*& list) {
    if (!list) return;
    CSpMatrixBorderList* gone = list;
    list = nullptr;
    gone->Release();
}

// Copies the bytes out rather than casting the pointer, since a byte record need not be aligned
// for the struct.
TSpBorderEdge EdgeOf(const uint8_t* bytes) {
    TSpBorderEdge e;
    std::memcpy(&e, bytes, sizeof e);
    return e;
}

// The lines of one list that a side set touches over a sheet range, in the list's own
// coordinates (the vertical list's are transposed), and the sides it sets there.
struct TBorderTarget {
    bool vertical;
    // The rows are line numbers and the columns run along the line, in both lists; the ends are
    // exclusive.
    T3DRange lines;
    uint32_t sides;
};

std::vector<TBorderTarget> TargetsOf(uint32_t sideSet, const T3DRange& r) {
    const auto h = [&](int32_t from, int32_t end, uint32_t sides) {
        return TBorderTarget{false,
                             T3DRange::Of(r.colStart, static_cast<int16_t>(from), r.planeStart,
                                          r.colEnd, static_cast<int16_t>(end), r.planeEnd),
                             sides};
    };
    const auto v = [&](int32_t from, int32_t end, uint32_t sides) {
        return TBorderTarget{true,
                             T3DRange::Of(r.rowStart, static_cast<int16_t>(from), r.planeStart,
                                          r.rowEnd, static_cast<int16_t>(end), r.planeEnd),
                             sides};
    };
    std::vector<TBorderTarget> out;
    const int32_t c0 = r.colStart, c1 = r.colEnd, r0 = r.rowStart, r1 = r.rowEnd;
    switch (sideSet) {
    case kBorderSideLeft:
        out.push_back(v(c0, c0 + 1, kSideB));
        break;
    case kBorderSideRight:
        out.push_back(v(c1, c1 + 1, kSideA));
        break;
    case kBorderSideTop:
        out.push_back(h(r0, r0 + 1, kSideB));
        break;
    case kBorderSideBottom:
        out.push_back(h(r1, r1 + 1, kSideA));
        break;
    case kBorderSideInnerLeft:
        out.push_back(v(c0 + 1, c1, kSideB));
        break;
    case kBorderSideInnerRight:
        out.push_back(v(c0 + 1, c1, kSideA));
        break;
    case kBorderSideInnerVertical:
        out.push_back(v(c0 + 1, c1, kSideA | kSideB));
        break;
    case kBorderSideInnerTop:
        out.push_back(h(r0 + 1, r1, kSideB));
        break;
    case kBorderSideInnerBottom:
        out.push_back(h(r0 + 1, r1, kSideA));
        break;
    case kBorderSideInnerHorizontal:
        out.push_back(h(r0 + 1, r1, kSideA | kSideB));
        break;
    case kBorderSideAll:
        // Both sides of the outer lines are taken too, so this also reaches the facing sides of
        // the neighbouring cells; the outline case below sets just the sides that belong to the
        // range.
        out.push_back(v(c0, c1 + 1, kSideA | kSideB));
        out.push_back(h(r0, r1 + 1, kSideA | kSideB));
        break;
    case kBorderSideOutline:
        out.push_back(v(c0, c0 + 1, kSideB));
        out.push_back(v(c1, c1 + 1, kSideA));
        out.push_back(h(r0, r0 + 1, kSideB));
        out.push_back(h(r1, r1 + 1, kSideA));
        break;
    default:
        break;
    }
    // A range one column or row wide has no inner lines: with c0 = 2 and c1 = 3 the inner run is 3
    // to 3, which is empty and must not reach the lists.
    std::erase_if(out, [](const TBorderTarget& t) { return t.lines.rowStart >= t.lines.rowEnd; });
    return out;
}

// The range in the vertical list's coordinates (columns and rows exchanged), and back.
T3DRange Transposed(const T3DRange& r) {
    return T3DRange::Of(r.rowStart, r.colStart, r.planeStart, r.rowEnd, r.colEnd, r.planeEnd);
}

// Exchanging columns and rows turns right into bottom and left into top, so a sheet edit to the
// right becomes an edit downwards in the vertical list. Other directions pass unchanged.
uint32_t Transposed(uint32_t direction) {
    switch (direction) {
    case kSpDirRight:
        return kSpDirBottom;
    case kSpDirBottom:
        return kSpDirRight;
    case kSpDirLeft:
        return kSpDirTop;
    case kSpDirTop:
        return kSpDirLeft;
    default:
        return direction;
    }
}

// Sets one side for a change element. Each side holds one use of its line style: a side that
// changes its style moves its use (the style list's setter moves it for a variant), and a
// side that is cleared gives it back.
class TSideSetter {
public:
    // Keeps a reference to the change, which must outlive the setter.
    TSideSetter(const TSpBorderChange& change, CDrawStyleList* styles, int16_t defaultStyle)
        : change(change), styles(styles), defaultStyle(defaultStyle) {}

    // Returns whether the side differs afterwards, which the caller needs to decide whether to
    // write the record back. A property that fails in the style list leaves the side as it was and
    // is reported through Failure.
    bool Set(TSpBorderSide* side) {
        const TSpBorderSide before = *side;
        const uint32_t tag = change.tag;
        // Fill mode 1 touches sides that already have a line, mode 2 those that have none.
        // Switching on or off is exempt from mode 2, so it can still clear an existing line.
        if (change.fillMode == 1 && side->style == 0) return false;
        if (change.fillMode == 2 && side->style != 0 && tag != kPropBorderOnOff) return false;
        if (tag == kPropBorderOnOff) {
            const uint32_t code =
                change.value ? static_cast<uint32_t>(change.value->GetEnumeration()) : kBorderOff;
            if (code == kBorderOn) {
                // A side that already has a line keeps its style when borders are switched on.
                if (side->style == 0) GiveDefault(side);
            } else {
                Clear(side);
            }
        } else if (tag == kPropBorderPartial) {
            // This changes the side's share and not its style, so no use moves.
            side->partial = change.value && change.value->GetBoolean() ? kBorderPartialShare : 0;
        } else if (tag == kPropBorderLineStyle &&
                   (!change.value || change.value->Type() == kTypeEmpty ||
                    (change.value->Type() == kTypeLineStyleIndex && change.value->payload == 0))) {
            Clear(side);
        } else if (tag == kPropBorderLineStyle && change.value->Type() == kTypeLineStyleIndex) {
            const auto index = static_cast<int16_t>(change.value->payload);
            // An index that the style list does not know is ignored and the side keeps its line.
            if (styles && index > 0 && styles->LineStyleAt(index)) Take(side, index);
        } else if (styles) {
            // Properties such as those of the line itself need a style to act on, so an empty side
            // starts from the default. With no default it stays empty and the property has no
            // effect.
            if (side->style == 0) GiveDefault(side);
            if (side->style != 0) {
                const int16_t old = side->style;
                // Sides that shared a style go on sharing one. If style 3 becomes 7 on the first
                // side, the map holds 3 to 7 and the next side with style 3 takes 7 without asking
                // the style list again.
                if (const auto found = remap.find(old); found != remap.end()) {
                    Take(side, found->second);
                } else {
                    // The setter gets a copy of the index, so a failure cannot leave a
                    // half-changed index in the side.
                    int16_t index = old;
                    const int32_t status = styles->SetLineStyleProp(&index, tag, change.value, 0);
                    if (status < 0) {
                        failure = status;
                    } else {
                        remap.emplace(old, index);
                        // Assigned directly and not through Take, because the style list has
                        // already moved this side's use to the new index.
                        side->style = index;
                    }
                }
            }
        }
        return !(*side == before);
    }
    int32_t Failure() const { return failure; }

private:
    void GiveDefault(TSpBorderSide* side) {
        if (defaultStyle > 0) Take(side, defaultStyle);
    }
    // The side names the style: a use of it is taken before the old one's is given back.
    void Take(TSpBorderSide* side, int16_t index) {
        if (side->style == index) return;
        if (styles && index > 0) styles->UseFreeAt(index, true);
        if (styles && side->style > 0) styles->UseFreeAt(side->style, false);
        side->style = index;
    }
    void Clear(TSpBorderSide* side) {
        // The use is given back before the side is reset, since the reset loses the index.
        if (styles && side->style > 0) styles->UseFreeAt(side->style, false);
        *side = TSpBorderSide{};
    }

    const TSpBorderChange& change;
    CDrawStyleList* styles;
    int16_t defaultStyle;
    // From the style a side had to the style that replaced it, valid for one change. ApplyOne
    // keeps one setter for all its ranges so that the mapping spans both lists.
    std::map<int16_t, int16_t> remap;
    // The last failing status; later sides that succeed do not reset it.
    int32_t failure = 0;
};

} // namespace

// ---- change lists ----

std::vector<TSpBorderChange> SpBorderChangesOf(CFixedList* list) {
    // The values in the copies are the list's own pointers, with no reference added, so the copies
    // must not be used after SpReleaseBorderChanges. A null list or one with another element size
    // gives an empty result.
    std::vector<TSpBorderChange> changes;
    if (!list || list->ElementSize() != static_cast<int32_t>(sizeof(TSpBorderChange)))
        return changes;
    // The list counts from 1.
    for (int32_t i = 1; i <= list->Count(); ++i) {
        TSpBorderChange change;
        list->GetAt(i, &change);
        changes.push_back(change);
    }
    return changes;
}

void SpReleaseBorderChanges(CFixedList* list) {
    // Releases the values first and empties the list afterwards, so a second call finds nothing to
    // release twice. A list with another element size is left untouched.
    for (const TSpBorderChange& change : SpBorderChangesOf(list))
        if (change.value) change.value->Release();
    if (list && list->ElementSize() == static_cast<int32_t>(sizeof(TSpBorderChange)))
        while (list->Count() > 0)
            list->DeleteAt(list->Count());
}

// ---- the border list ----

TClass CSpMatrixBorderList::sClass(kCSpMatrixBorderListClassTag, kCSpNewMatrixListClassTag, 0,
                                   &CSpMatrixBorderList::RegisterClass);

void CSpMatrixBorderList::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CSpMatrixBorderList), &MakeStoredBorderList);
    // The border list adds no fields of its own here; the style handling sits in the data object,
    // which both constructors have to attach.
    AddMatrixFields(c);
}

CSpMatrixBorderList::CSpMatrixBorderList(const CObject* owner)
    : CSpNewMatrixList(owner, sizeof(TSpBorderEdge), kBorderRowMaximum) {
    // Inserted cells get no borders of their neighbours: the edges move with their sides.
    SetOptions(kMatrixOptionsSet);
    SetExpectedRecordSize(sizeof(TSpBorderEdge));
    SetDataObject(new CSpMatrixBorderObject(nullptr));
}

CSpMatrixBorderList::CSpMatrixBorderList(const RItem& item, TClassInstanceSize size)
    : CSpNewMatrixList(item, size) {
    SetOptions(kMatrixOptionsSet);
    SetExpectedRecordSize(sizeof(TSpBorderEdge));
    // The data object's class is registered without a function to make it from a stored item, so a
    // list read from storage needs a new one here, just as a new list does.
    SetDataObject(new CSpMatrixBorderObject(nullptr));
}

// ---- the data object ----

TClass CSpMatrixBorderObject::sClass(kCSpMatrixBorderObjectClassTag, kCSpMatrixDataObjectClassTag,
                                     0, &CSpMatrixBorderObject::RegisterClass);

void CSpMatrixBorderObject::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpMatrixBorderObject), nullptr);
}

CDrawStyleList* CSpMatrixBorderObject::LineStyles(const CObject* in) const {
    // Without a document there is no style list, and the methods of this object then leave uses
    // and styles alone.
    CMivoDocument* document = DocumentOf(in);
    return document ? document->DrawStyleList() : nullptr;
}

void CSpMatrixBorderObject::SwapDataBytes(uint8_t* r) const {
    // The record is four two-byte values followed by one four-byte value, 12 bytes in all. A
    // change to the layout of TSpBorderEdge has to be matched here, or stored records are swapped
    // wrongly.
    for (int i = 0; i < 8; i += 2)
        std::swap(r[i], r[i + 1]);
    std::swap(r[8], r[11]);
    std::swap(r[9], r[10]);
}

// Counts by side, not by record: an edge with style 5 on both sides takes or gives back two uses
// of it.
void CSpMatrixBorderObject::UseData(const uint8_t* record, bool use, const CObject* in) {
    const TSpBorderEdge e = EdgeOf(record);
    if (e.a.style <= 0 && e.b.style <= 0) return;
    CDrawStyleList* styles = LineStyles(in);
    if (!styles || !styles->Elements()) return;
    // Indexes that the style list no longer holds are skipped, so a stale record cannot touch a
    // missing element.
    for (const int16_t style : {e.a.style, e.b.style})
        if (style > 0 && styles->Elements()->ElementValid(style)) styles->UseFreeAt(style, use);
}

void CSpMatrixBorderObject::SuspendUseCounts() {
    if (CDrawStyleList* styles = LineStyles()) styles->SuspendUseCounts();
}

void CSpMatrixBorderObject::ResumeUseCounts() {
    if (CDrawStyleList* styles = LineStyles()) styles->ResumeUseCounts();
}

// Rewrites the record's style indexes from the source's style list to this one. The cache makes a
// style cross over once however many records name it, and ReleaseImported later gives back one use
// for each pair in it.
void CSpMatrixBorderObject::ImportData(uint8_t* record, CSpMatrixDataObject* source,
                                       TStyleRemapCache* cache) {
    auto* theirs = source ? static_cast<CSpMatrixBorderObject*>(source)->LineStyles() : nullptr;
    CDrawStyleList* ours = LineStyles();
    // When both sides share one style list the indexes already fit and the record stays as it is.
    if (!theirs || !ours || theirs == ours || !cache) return;
    TSpBorderEdge e = EdgeOf(record);
    for (TSpBorderSide* side : {&e.a, &e.b}) {
        if (side->style <= 0) continue;
        const TStyleRemapCache::TPair* known = cache->Find(0, side->style);
        if (!known) {
            CStyle* style = theirs->StyleAt(side->style, 0);
            const auto index = static_cast<int16_t>(
                style
                    ? ours->Transfer(theirs, side->style, kStyleTransferBetweenLists, style->Kind())
                    : 0);
            // A style that could not be brought over is cached as 0 as well, so it is not tried
            // again and its sides end up without a line.
            cache->Add(0, side->style, index);
            // The pointer goes into the vector and is read before the next Add, which could move
            // the elements.
            known = &cache->pairs.back();
        }
        side->style = known->to;
    }
    std::memcpy(record, &e, sizeof e);
}

// Call this once the imported records hold their own uses; giving the cached uses back earlier
// could leave a new style with none. The pairs are cleared even without a style list, so a second
// call does nothing.
void CSpMatrixBorderObject::ReleaseImported(TStyleRemapCache* cache) {
    if (!cache) return;
    CDrawStyleList* styles = LineStyles();
    for (auto p = cache->pairs.rbegin(); styles && p != cache->pairs.rend(); ++p)
        if (p->to > 0 && styles->Elements() && styles->Elements()->ElementValid(p->to))
            styles->UseFreeAt(p->to, false);
    cache->pairs.clear();
}

// An edge marked as suppressed belongs to one particular merged cell, so a single marked entry
// keeps the whole set from being extended.
bool CSpMatrixBorderObject::EntriesMayExtend(const TMatrixEntry* entries, int32_t count) const {
    for (int32_t i = 0; i < count; ++i)
        if (EdgeOf(entries[i].data.data()).flags & kBorderMarks) return false;
    return true;
}

void CSpMatrixBorderObject::ClearLocalFlags(uint8_t* record) const {
    TSpBorderEdge e = EdgeOf(record);
    // Just the marks go; the winner bits and both sides stay.
    e.flags &= ~kBorderMarks;
    std::memcpy(record, &e, sizeof e);
}

// True as soon as one side of one entry has a style that answers the non-printing property with
// true. A style that cannot answer counts as printing.
bool CSpMatrixBorderObject::HasNonPrintingData(const TMatrixEntry* entries, int32_t count) const {
    CDrawStyleList* styles = LineStyles();
    for (int32_t i = 0; styles && i < count; ++i) {
        const TSpBorderEdge e = EdgeOf(entries[i].data.data());
        for (const int16_t index : {e.a.style, e.b.style}) {
            CStyle* style = index > 0 ? styles->StyleAt(index, 0) : nullptr;
            TValue answer;
            if (style && style->GetProperty(kFillPropNonPrinting, &answer, nullptr, false) >= 0 &&
                answer.GetBoolean())
                return true;
        }
    }
    return false;
}

// Takes the list's own coordinates: for the vertical list `column` is the sheet row and `row` the
// line number, as the calls in BordersOfCell show. `run`, when given, receives the stretch over
// which the answer holds.
TSpBorderEdge CSpMatrixBorderList::EdgeAt(int16_t column, int16_t row, int16_t plane,
                                          T2DRange* run) const {
    TSpBorderEdge e;
    LookupAt(T3DCoords(column, row, plane), &e, run);
    return e;
}

// ---- the manager ----

TClass CSpMatrixBorderMgr::sClass(kCSpMatrixBorderMgrClassTag, kCObjectClassTag, 0,
                                  &CSpMatrixBorderMgr::RegisterClass);

void CSpMatrixBorderMgr::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CSpMatrixBorderMgr), &MakeStoredBorderMgr);
    // The two lists and the default style are the fields registered for storage. The sheet and the
    // change receiver are not among them, so neither comes back with a stored manager.
    gClassList->AddField(c, kFieldBorderVertical, kTypeBorderListRef, 0,
                         VL_FIELD_OFFSET(CSpMatrixBorderMgr, vertical));
    gClassList->AddField(c, kFieldBorderHorizontal, kTypeBorderListRef, 0,
                         VL_FIELD_OFFSET(CSpMatrixBorderMgr, horizontal));
    gClassList->AddField(c, kFieldBorderDefault, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CSpMatrixBorderMgr, defaultBorder));
}

CSpMatrixBorderMgr::CSpMatrixBorderMgr(const CObject* owner, CSpContents* sheet)
    : CObject(owner), contents(sheet) {}

CSpMatrixBorderMgr::CSpMatrixBorderMgr(const RItem& item, TClassInstanceSize size)
    : CObject(item, size) {}

CSpMatrixBorderMgr::~CSpMatrixBorderMgr() {
    ReleaseList(vertical);
    ReleaseList(horizontal);
}

void CSpMatrixBorderMgr::FlattenExtra(int16_t phase, void* parameterBlock) {
    // The base class goes first, so the list pointers have been through its work when they are
    // checked. A missing list passes, as an absent list simply means no borders.
    CObject::FlattenExtra(phase, parameterBlock);
    // What was read in place of a list is no border list: the sheet goes on without it.
    if (phase == kFlattenReadExtra) {
        for (CSpMatrixBorderList** list : {&vertical, &horizontal})
            if (*list && !CObject::IsA(*list, kCSpMatrixBorderListClassTag))
                ThrowError(kStatusBadCluster);
    }
}

CSpMatrixBorderList* CSpMatrixBorderMgr::FirstBorderList() const {
    // A list of the wrong class or size is answered as null, so readers see no borders and
    // CreateVerticalList replaces it. Code that goes to the member directly has to call the create
    // method first.
    if (!vertical || !CObject::IsA(vertical, kCSpMatrixBorderListClassTag) ||
        vertical->RowMaximum() != kBorderRowMaximum)
        return nullptr;
    return vertical;
}

CSpMatrixBorderList* CSpMatrixBorderMgr::SecondBorderList() const {
    if (!horizontal || !CObject::IsA(horizontal, kCSpMatrixBorderListClassTag) ||
        horizontal->RowMaximum() != kBorderRowMaximum)
        return nullptr;
    return horizontal;
}

void CSpMatrixBorderMgr::TellChangesTo(CSpContents* sheet) {
    // Remembered as well as passed on, because a list that is created later must report to the
    // same sheet.
    changeReceiver = sheet;
    for (CSpMatrixBorderList* list : {FirstBorderList(), SecondBorderList()})
        if (list) list->TellChangesTo(sheet, kCSpMatrixBorderListClassTag);
}

void CSpMatrixBorderMgr::CreateVerticalList() {
    if (FirstBorderList()) return;
    // What is still here failed the check in FirstBorderList, so it is dropped before the new list
    // takes its place.
    ReleaseList(vertical);
    vertical = new CSpMatrixBorderList(this);
    // The matrix is set up before the list is told where to report, and the manager is marked
    // dirty last, since a new list has to be stored with it.
    vertical->InitializeMatrix(nullptr);
    vertical->TellChangesTo(changeReceiver, kCSpMatrixBorderListClassTag);
    SetClusterDirty();
}

void CSpMatrixBorderMgr::CreateHorizontalList() {
    if (SecondBorderList()) return;
    ReleaseList(horizontal);
    horizontal = new CSpMatrixBorderList(this);
    horizontal->InitializeMatrix(nullptr);
    horizontal->TellChangesTo(changeReceiver, kCSpMatrixBorderListClassTag);
    SetClusterDirty();
}

bool CSpMatrixBorderMgr::HasNoBorders() const {
    const CSpMatrixBorderList* v = FirstBorderList();
    const CSpMatrixBorderList* h = SecondBorderList();
    // A missing list counts as one without borders.
    return (!v || v->IsAllDefault()) && (!h || h->IsAllDefault());
}

// The answer is a status and not a truth value: 0 means yes and kStatusRefused means no.
// BorderValueForRange relies on the refusal being negative.
int32_t CSpMatrixBorderMgr::IsBorderProperty(uint32_t tag) {
    switch (tag) {
    case kPropBorderAccepted:
    case kPropBorderPresence:
    case kPropBorderPartial:
    case kPropBorderOnOff:
    case kPropBorderSuppressed:
        return 0;
    default:
        return CDrawStyleList::DrawStylesInfo(tag) ? 0 : kStatusRefused;
    }
}

// Returns the ranges less the cells whose format protects their borders. A range that cannot be
// made proper is dropped, and the result may hold more ranges than were given, or none.
std::vector<T3DRange> CSpMatrixBorderMgr::AllowedRanges(const std::vector<T3DRange>& ranges,
                                                        bool skipProtection) const {
    std::vector<T3DRange> allowed;
    CSpMatrixCellStyleList* cellStyles = contents ? contents->CellStyleMatrixList() : nullptr;
    for (T3DRange r : ranges) {
        r.ValidateColRow();
        if (!r.MakeProperRange()) continue;
        if (skipProtection || !cellStyles) {
            allowed.push_back(r);
            continue;
        }
        std::vector<T3DRange> held;
        cellStyles->ProtectedParts(r, kBorderProtection, &held);
        std::vector<T3DRange> rest{r};
        for (const T3DRange& hole : held) {
            // Each hole is cut from the pieces that the earlier holes left. A hole in the middle
            // of a block leaves several pieces, and the next hole is then tried on each of them.
            std::vector<T3DRange> next;
            for (const T3DRange& piece : rest)
                SpCutOutRange(piece, hole, &next);
            rest.swap(next);
        }
        allowed.insert(allowed.end(), rest.begin(), rest.end());
    }
    return allowed;
}

// Looks at the lines inside the range and not at its outer ones, so a single cell answers false:
// it has no inner lines.
bool CSpMatrixBorderMgr::AnySuppressed(const T3DRange& given) const {
    T3DRange range = given;
    if (!range.MakeProperRange()) return false;
    for (const uint32_t sides : {kBorderSideInnerHorizontal, kBorderSideInnerVertical})
        for (const TBorderTarget& target : TargetsOf(sides, range)) {
            const CSpMatrixBorderList* list =
                target.vertical ? FirstBorderList() : SecondBorderList();
            if (!list || !target.lines.IsNotEmpty()) continue;
            TSpNewMatrixIterator walk(list, target.lines);
            TSpBorderEdge e;
            T3DRange box;
            while (walk.PlusPlus(&e, &box))
                if (e.flags & kBorderMarks) return true;
        }
    return false;
}

// Applies one property to one side set. A positive status means that something changed, and the
// change is counted once here, since ApplyBorderChanges counts just when it throws.
int32_t CSpMatrixBorderMgr::ApplyBorders(uint32_t tag, const std::vector<T3DRange>& ranges,
                                         const TValue* value, uint32_t sideSet, int32_t fillMode,
                                         bool skipProtection, CDrawStyleList* styles,
                                         std::vector<T3DRange>* changed) {
    // Suppressed sides give up their draw styles' uses: the document's list when none is given.
    if (tag == kPropBorderSuppressed && !styles && contents) styles = DrawStyleListOf(contents);
    // Suppression follows from merging cells rather than from formatting, so protected cells do
    // not escape it.
    const std::vector<T3DRange> allowed =
        AllowedRanges(ranges, skipProtection || tag == kPropBorderSuppressed);
    // The partial line is a property of vertical lines only.
    if (tag == kPropBorderPartial && sideSet != kBorderSideLeft && sideSet != kBorderSideRight &&
        sideSet != kBorderSideAll && sideSet != kBorderSideInnerVertical &&
        sideSet != kBorderSideOutline && sideSet != kBorderSideInnerLeft &&
        sideSet != kBorderSideInnerRight)
        return 0;
    const std::vector<TSpBorderChange> changes{TSpBorderChange{tag, value, sideSet, fillMode}};
    const int32_t status = ApplyBorderChanges(changes, allowed, styles, changed);
    if (status > 0) CountChange();
    return status;
}

// Takes a whole list of changes and always respects protection. The ranges left by the protection
// check are then widened over merged cells, so a merged cell is formatted as one.
int32_t CSpMatrixBorderMgr::ApplyCheckedChanges(const std::vector<TSpBorderChange>& changes,
                                                const std::vector<T3DRange>& ranges,
                                                CDrawStyleList* styles,
                                                std::vector<T3DRange>* changed) {
    std::vector<T3DRange> allowed = AllowedRanges(ranges, false);
    if (CUnionList* unions = contents ? contents->Unions() : nullptr)
        for (T3DRange& r : allowed)
            r = unions->WidenedOver(r);
    // The partial line goes on vertical lines only: a change of it for horizontal ones is
    // left out.
    std::vector<TSpBorderChange> kept;
    for (const TSpBorderChange& c : changes)
        if (c.tag != kPropBorderPartial ||
            (c.sideSet != kBorderSideTop && c.sideSet != kBorderSideBottom &&
             c.sideSet != kBorderSideInnerHorizontal && c.sideSet != kBorderSideInnerTop &&
             c.sideSet != kBorderSideInnerBottom))
            kept.push_back(c);
    // The filtered changes go through in one call, because the winner state passes from one change
    // to the next within it.
    const int32_t status = ApplyBorderChanges(kept, allowed, styles, changed);
    if (status > 0) CountChange();
    return status;
}

void CSpMatrixBorderMgr::CountChange() {
    // Through the sheet, so that the edit's undo record counts it once and undo takes it back.
    if (contents)
        contents->CountStoredChange();
    else
        IncDirty();
}

int32_t CSpMatrixBorderMgr::ApplyBorderChanges(const std::vector<TSpBorderChange>& changes,
                                               const std::vector<T3DRange>& ranges,
                                               CDrawStyleList* styles,
                                               std::vector<T3DRange>* changed) {
    // A change that took effect outweighs the others; otherwise the last status stands. Refused,
    // changed, 0 gives changed, while refused, 0 gives 0.
    int32_t result = 0;
    // Lives as long as this list of changes, so one call's winner state never reaches the next
    // call.
    uint32_t winnerOverride = 0;
    try {
        for (const TSpBorderChange& change : changes) {
            const int32_t status = ApplyOne(change, ranges, styles, &winnerOverride, changed);
            if (status == kStatusMatrixChanged || result != kStatusMatrixChanged)
                result = status > 0 || result != kStatusMatrixChanged ? status : result;
        }
    } catch (...) {
        // A failure part-way may leave sides already set: they count, so that a quit asks to
        // save them rather than losing them (a failure before any side changed asks too).
        SetClusterDirty();
        CountChange();
        throw;
    }
    if (result > 0) SetClusterDirty();
    return result;
}

int32_t CSpMatrixBorderMgr::ApplyOne(const TSpBorderChange& change,
                                     const std::vector<T3DRange>& ranges, CDrawStyleList* styles,
                                     uint32_t* winnerOverride, std::vector<T3DRange>* changed) {
    int32_t result = 0;
    // Changes the style that later empty sides start from. The ranges play no part, no edge is
    // touched, and the winner state for the next change stays as it was.
    if (change.sideSet == kBorderSideDefault) {
        if (!styles) return kStatusRefused;
        int16_t index = defaultBorder;
        // The setter works on a copy of the index with an extra use to move. If it fails or
        // answers the same index, that use is given back below and the default stays.
        if (index > 0) styles->UseFreeAt(index, true);
        const int32_t status = styles->SetLineStyleProp(&index, change.tag, change.value, 0);
        if (status < 0 || index == defaultBorder) {
            if (defaultBorder > 0) styles->UseFreeAt(defaultBorder, false);
            return status;
        }
        defaultBorder = index;
        SetClusterDirty();
        return kStatusMatrixChanged;
    }
    // Both lists must exist from here on, because the loop below goes to the members without a
    // check.
    CreateVerticalList();
    CreateHorizontalList();
    TSideSetter setter(change, styles, defaultBorder);
    // These side sets come in pairs, such as inner left and inner right, where the second change
    // sets the other side of the same lines. The flag tells the following change not to declare a
    // winner.
    const bool pair =
        change.sideSet == kBorderSideLeft || change.sideSet == kBorderSideRight ||
        change.sideSet == kBorderSideInnerLeft || change.sideSet == kBorderSideInnerRight ||
        change.sideSet == kBorderSideInnerTop || change.sideSet == kBorderSideInnerBottom;
    for (T3DRange r : ranges) {
        r.ValidateColRow();
        if (!r.MakeProperRange()) continue;
        bool any = false;
        for (const TBorderTarget& target : TargetsOf(change.sideSet, r)) {
            CSpMatrixBorderList* list = target.vertical ? vertical : horizontal;
            const uint32_t sides = target.sides;
            // Copied for the callback: the value set by the previous change holds for all ranges
            // of this one and is replaced after the loop.
            const uint32_t override = *winnerOverride;
            const int32_t status = list->ChangeRangeData(
                target.lines,
                [&](uint8_t* bytes) {
                    TSpBorderEdge e = EdgeOf(bytes);
                    const TSpBorderEdge before = e;
                    if (change.tag == kPropBorderSuppressed) {
                        if (change.value && change.value->GetBoolean()) {
                            // The sides inside a merged cell go, and their styles' uses with them.
                            for (const int16_t style : {e.a.style, e.b.style})
                                if (styles && style > 0) styles->UseFreeAt(style, false);
                            e.flags |= kBorderMarks;
                            e.a = TSpBorderSide{};
                            e.b = TSpBorderSide{};
                            e.flags &= ~kBorderWinnerMask;
                        } else {
                            // Lifting the suppression does not bring the old lines back: the sides
                            // stay empty until a later change sets them.
                            e.flags &= ~kBorderMarks;
                        }
                    } else {
                        // Lines inside a merged cell take no formatting, whatever the side set.
                        if (e.flags & kBorderMarks) return false;
                        bool set = false;
                        // The setter is called before the test of `set`; the other way round, a
                        // change on side A would skip side B.
                        if (sides & kSideA) set = setter.Set(&e.a) || set;
                        if (sides & kSideB) set = setter.Set(&e.b) || set;
                        if (e.a.style == 0 || e.b.style == 0 || sides == (kSideA | kSideB) ||
                            override == kNoWinner)
                            e.flags &= ~kBorderWinnerMask;
                        else if (set)
                            e.flags = (e.flags & ~kBorderWinnerMask) |
                                      (sides == kSideB ? kBorderWinnerB : kBorderWinnerA);
                    }
                    // The flags are compared too, so clearing a winner alone counts as a change.
                    if (e == before) return false;
                    std::memcpy(bytes, &e, sizeof e);
                    return true;
                },
                nullptr, true);
            if (status > 0) any = true;
        }
        // A failure is reported when nothing has changed so far; once a range has changed, that
        // result stands.
        if (setter.Failure() < 0 && result != kStatusMatrixChanged) result = setter.Failure();
        if (any) {
            result = kStatusMatrixChanged;
            if (changed) {
                T3DRange grown;
                // Reports more than the range itself, because the cells on the far side of its
                // outer lines may look different too.
                AffectedRange(r, &grown);
                changed->push_back(grown);
            }
        }
    }
    *winnerOverride = pair ? kNoWinner : 0;
    return result;
}

// Adds to what the outputs already hold, so the caller starts them empty. `styles` receives each
// index once, with 0 standing for a side without a line; any output may be null.
void CSpMatrixBorderMgr::CollectBorders(const T3DRange& range, uint32_t sideSet,
                                        std::vector<int16_t>* styles, uint16_t* presence,
                                        uint16_t* partial) const {
    for (const TBorderTarget& target : TargetsOf(sideSet, range)) {
        const CSpMatrixBorderList* list = target.vertical ? FirstBorderList() : SecondBorderList();
        const auto take = [&](const TSpBorderSide& side) {
            if (presence) *presence |= side.style ? kPresenceSet : kPresenceNone;
            if (side.style && partial)
                *partial |= (side.partial & 0x7F) ? kPartialSome : kPartialFull;
            if (styles && std::find(styles->begin(), styles->end(), side.style) == styles->end())
                styles->push_back(side.style);
        };
        if (!list) {
            // A list that does not exist answers as one side without a line, so presence is still
            // reported.
            take(TSpBorderSide{});
            continue;
        }
        TSpNewMatrixIterator walk(list, target.lines);
        TSpBorderEdge e;
        T3DRange box;
        while (walk.PlusPlus(&e, &box)) {
            // Suppressed edges are passed over: a merged cell's inside does not count as cells
            // without borders.
            if (e.flags & kBorderMarks) continue;
            if (target.sides & kSideA) take(e.a);
            if (target.sides & kSideB) take(e.b);
        }
    }
}

int32_t CSpMatrixBorderMgr::BorderValueForRange(uint32_t tag, const T3DRange& range, TValue* answer,
                                                uint32_t sideSet) const {
    int32_t result = IsBorderProperty(tag);
    // Without an answer to fill, the call just tells whether the tag is a border property, and the
    // range is not looked at.
    if (!answer) return result;
    T3DRange r = range;
    r.ValidateColRow();
    if (!r.MakeProperRange()) return kStatusSpRangeOutside;
    // Inner lines need at least two rows or columns: rows 4 to 5 (end exclusive) are a single row
    // and have none.
    if ((sideSet == kBorderSideInnerHorizontal && r.rowEnd - r.rowStart < 2) ||
        (sideSet == kBorderSideInnerVertical && r.colEnd - r.colStart < 2))
        return kStatusRefused;
    if (tag == kPropBorderPartial &&
        (sideSet == kBorderSideTop || sideSet == kBorderSideBottom ||
         sideSet == kBorderSideInnerHorizontal || sideSet == kBorderSideInnerTop ||
         sideSet == kBorderSideInnerBottom))
        return kStatusRefused;
    if (result < 0) return result;
    std::vector<int16_t> styles;
    uint16_t presence = 0;
    uint16_t partial = 0;
    CollectBorders(r, sideSet, &styles, &presence, &partial);
    if (tag == kPropBorderPresence) {
        answer->Set(kTypeUInt8, presence == kPresenceSet    ? kBorderPresenceAll
                                : presence == kPresenceNone ? kBorderPresenceNone
                                                            : kBorderPresenceMixed);
    } else if (tag == kPropBorderPartial) {
        // One side with a partial line is enough for true, just as one side with a line is enough
        // for on.
        answer->Set(kTypeBoolean, (partial & kPartialSome) != 0);
    } else if (tag == kPropBorderOnOff) {
        answer->Set(kTypeEnumeration, (presence & kPresenceSet) ? kBorderOn : kBorderOff);
    } else {
        // One line style throughout answers it; none or a mix answers 0.
        answer->Set(kTypeLineStyleIndex,
                    styles.size() == 1 ? static_cast<uintptr_t>(static_cast<uint16_t>(styles[0]))
                                       : 0);
    }
    return 0;
}

namespace {

// Whether the edit moves whole lines of the list (rows of its own space) rather than runs
// along them.
bool MovesLines(const CSpNewMatrixList* list, const T3DRange& range, uint32_t direction,
                bool insert) {
    // Works on a copy, since normalising changes the range and the caller still needs the original
    // for the edit.
    T3DRange r = range;
    bool valid = false;
    const int kind = list->NormaliseRange(&r, &valid);
    if (!valid) return false;
    // A range of whole rows moves lines whatever the direction. A block does so when its cells are
    // pushed down by an insertion or pulled up by a removal; sideways edits shift runs along the
    // lines.
    return kind == kMatrixRangeRows ||
           (kind == kMatrixRangeBlock && direction == (insert ? kSpDirBottom : kSpDirTop));
}

// The boxes of side A of one line over the range's columns and planes.
TMatrixBoxes SideAOfLine(const CSpMatrixBorderList* list, const T3DRange& range, int16_t line) {
    // The boxes carry the complete records, side B included; it is PutSideA that takes just side A
    // from them.
    TMatrixBoxes out;
    TSpNewMatrixIterator walk(list,
                              T3DRange::Of(range.colStart, line, range.planeStart, range.colEnd,
                                           static_cast<int16_t>(line + 1), range.planeEnd));
    TMatrixRecord bytes{};
    T3DRange box;
    while (walk.PlusPlus(bytes.data(), &box))
        out.emplace_back(box, bytes);
    return out;
}

// Gives the line the side A of the boxes (moved to that line); the winners follow.
void PutSideA(CSpMatrixBorderList* list, const TMatrixBoxes& boxes, int16_t line) {
    for (const auto& [box, bytes] : boxes) {
        const TSpBorderSide side = EdgeOf(bytes.data()).a;
        // The boxes are placed by line, whatever line they came from, which lets EditLines use the
        // same boxes for two different lines.
        T3DRange at = box;
        at.rowStart = line;
        at.rowEnd = static_cast<int16_t>(line + 1);
        list->ChangeRangeData(at, [&](uint8_t* record) {
            TSpBorderEdge e = EdgeOf(record);
            e.a = side;
            // A winner needs two lines to choose from, so it goes when either side is empty.
            if (!e.a.style || !e.b.style) e.flags &= ~kBorderWinnerMask;
            std::memcpy(record, &e, sizeof e);
            return true;
        });
    }
}

// An inserted or removed run of lines: the line at the edit's first line is the bottom of the
// cell before it (side A) and the top of the cell after it (side B). Side A stays with the cell
// before, side B goes with the cells that move; the inserted lines hold no borders.
void EditLines(CSpMatrixBorderList* list, const T3DRange& range, uint32_t direction, bool insert) {
    // A missing list has no borders to move, and an edit does not create one.
    if (!list) return;
    T3DRange r = range;
    bool valid = false;
    list->NormaliseRange(&r, &valid);
    if (!valid) return;
    // Runs that shift along their lines take both sides with them, so the list's own edit is
    // enough.
    if (!MovesLines(list, range, direction, insert)) {
        if (insert)
            list->InsertRange(range, direction);
        else
            list->RemoveRange(range, direction);
        return;
    }
    // The kept sides' styles stay in use while their line is away.
    CSpNewMatrixList::TUseBatch batch(list);
    // Read before the edit, because the edit moves or deletes this line.
    const TMatrixBoxes kept = SideAOfLine(list, r, r.rowStart);
    if (insert) {
        list->InsertRange(range, direction);
        // The old line now lies after the inserted ones: its side A goes back.
        const int16_t moved = r.rowEnd;
        // An insertion that reaches past the last line has pushed the old line out of the matrix,
        // so there is nothing to clear.
        if (moved <= list->RowMaximum()) {
            TMatrixBoxes cleared = kept;
            for (auto& [box, bytes] : cleared) {
                TSpBorderEdge e = EdgeOf(bytes.data());
                e.a = TSpBorderSide{};
                std::memcpy(bytes.data(), &e, sizeof e);
            }
            PutSideA(list, cleared, moved);
        }
    } else {
        list->RemoveRange(range, direction);
    }
    PutSideA(list, kept, r.rowStart);
}

} // namespace

void CSpMatrixBorderMgr::InsertRange(const T3DRange& range, uint32_t direction) {
    // The same sheet edit reaches both lists: the horizontal one takes it as it is, the vertical
    // one with range and direction transposed. Inserting rows thus moves lines in the first and
    // runs along the lines in the second.
    EditLines(SecondBorderList(), range, direction, true);
    EditLines(FirstBorderList(), Transposed(range), Transposed(direction), true);
}

void CSpMatrixBorderMgr::RemoveRange(const T3DRange& range, uint32_t direction) {
    EditLines(SecondBorderList(), range, direction, false);
    EditLines(FirstBorderList(), Transposed(range), Transposed(direction), false);
}

namespace {

// The lists of a line of cells: the one whose lines run along it, and the one whose lines
// cross it (both in their own coordinates: rows are the line numbers, columns the across).
struct TCellLineLists {
    // For a line of cells that is a row this is the horizontal list; for a column it is the
    // vertical one.
    CSpMatrixBorderList* along;
    CSpMatrixBorderList* across;
};

// One side of the edges over the range, as boxes.
TMatrixBoxes SideOf(const CSpMatrixBorderList* list, const T3DRange& range, bool sideB) {
    TMatrixBoxes out;
    if (!list) return out;
    TSpNewMatrixIterator walk(list, range);
    TMatrixRecord bytes{};
    T3DRange box;
    while (walk.PlusPlus(bytes.data(), &box)) {
        // The other side is blanked in the copy, because it belongs to a neighbouring cell outside
        // the copied line.
        TSpBorderEdge e = EdgeOf(bytes.data());
        if (sideB)
            e.a = TSpBorderSide{};
        else
            e.b = TSpBorderSide{};
        std::memcpy(bytes.data(), &e, sizeof e);
        out.emplace_back(box, bytes);
    }
    return out;
}

// Gives the edges of the boxes moved by the offset their side; the winner goes when a side is
// left alone.
void PutSide(CSpMatrixBorderList* list, const TMatrixBoxes& boxes, const T3DCoords& offset,
             bool sideB) {
    if (!list) return;
    for (const auto& [box, bytes] : boxes) {
        const TSpBorderEdge from = EdgeOf(bytes.data());
        list->ChangeRangeData(box + offset, [&](uint8_t* record) {
            TSpBorderEdge e = EdgeOf(record);
            const TSpBorderEdge before = e;
            // Overwrites one side and leaves the other as found at the target. An empty side in
            // the boxes is put as well, so it clears a line that was there.
            if (sideB)
                e.b = from.b;
            else
                e.a = from.a;
            if (!e.a.style || !e.b.style) e.flags &= ~kBorderWinnerMask;
            if (e == before) return false;
            std::memcpy(record, &e, sizeof e);
            return true;
        });
    }
}

} // namespace

TSpBorderCellLine CSpMatrixBorderMgr::CopyCellLine(bool rows, int16_t line,
                                                   const T3DRange& range) const {
    TSpBorderCellLine copy;
    const TCellLineLists lists{rows ? SecondBorderList() : FirstBorderList(),
                               rows ? FirstBorderList() : SecondBorderList()};
    const int16_t a0 = rows ? range.colStart : range.rowStart;
    const int16_t a1 = rows ? range.colEnd : range.rowEnd;
    const auto next = static_cast<int16_t>(line + 1);
    const auto at = [&](int16_t c0, int16_t r0, int16_t c1, int16_t r1) {
        return T3DRange::Of(c0, r0, range.planeStart, c1, r1, range.planeEnd);
    };
    copy.before = SideOf(lists.along, at(a0, line, a1, next), true);
    copy.after = SideOf(lists.along, at(a0, next, a1, static_cast<int16_t>(next + 1)), false);
    if (lists.across) {
        copy.first = SideOf(lists.across, at(line, a0, next, static_cast<int16_t>(a0 + 1)), true);
        copy.last = SideOf(lists.across, at(line, a1, next, static_cast<int16_t>(a1 + 1)), false);
        // A line one cell wide has no lines between its cells, and `inner` stays empty.
        if (a0 + 1 < a1)
            copy.inner =
                lists.across->AcquireMatrixLines(at(line, static_cast<int16_t>(a0 + 1), next, a1));
    }
    return copy;
}

// Puts a copy from CopyCellLine at another line; `rows` and `range` must be the ones it was copied
// with, since they choose the lists and place the inner lines. A missing list is skipped and not
// created.
void CSpMatrixBorderMgr::PutCellLine(const TSpBorderCellLine& copy, bool rows, int16_t from,
                                     int16_t to, const T3DRange& range) {
    const TCellLineLists lists{rows ? SecondBorderList() : FirstBorderList(),
                               rows ? FirstBorderList() : SecondBorderList()};
    const auto shift = static_cast<int16_t>(to - from);
    PutSide(lists.along, copy.before, T3DCoords(0, shift, 0), true);
    PutSide(lists.along, copy.after, T3DCoords(0, shift, 0), false);
    PutSide(lists.across, copy.first, T3DCoords(shift, 0, 0), true);
    PutSide(lists.across, copy.last, T3DCoords(shift, 0, 0), false);
    if (lists.across && !copy.inner.empty()) {
        const int16_t a0 = rows ? range.colStart : range.rowStart;
        const int16_t a1 = rows ? range.colEnd : range.rowEnd;
        const T3DRange place = T3DRange::Of(to, static_cast<int16_t>(a0 + 1), range.planeStart,
                                            static_cast<int16_t>(to + 1), a1, range.planeEnd);
        TMatrixPaste paste;
        paste.offset = T3DCoords(shift, 0, 0);
        // The clip keeps the paste on the target line and between the outer lines, whose sides
        // were set one by one above. It points to a local that must live until the paste is done.
        paste.clip = &place;
        lists.across->PasteLinesInBands(copy.inner, paste);
    }
    SetClusterDirty();
}

// Writes the block's edges with both their sides at the offset and replaces what was there. When
// `from` and `to` differ, styles are carried over into `to`; with the same or a missing style list
// the indexes are kept.
void CSpMatrixBorderMgr::CopyBorders(const CSpMatrixBorderMgr* source, const T3DRange& given,
                                     const T3DCoords& offset, CDrawStyleList* from,
                                     CDrawStyleList* to) {
    T3DRange range = given;
    if (!source || !range.MakeProperRange()) return;
    const CSpMatrixBorderList* lists[2] = {source->FirstBorderList(), source->SecondBorderList()};
    if (!lists[0] && !lists[1]) return;
    // The loop below writes through the members directly, so both lists have to exist even when
    // the source has just one.
    CreateVerticalList();
    CreateHorizontalList();
    // Each style brought over holds one use until the pasted edges hold theirs.
    std::map<int16_t, int16_t> brought;
    struct TGiveBack {
        std::map<int16_t, int16_t>& brought;
        CDrawStyleList* to;
        // Runs on an exception as well. Locals are destroyed in reverse order, so the two batches
        // declared below end before these uses are given back, and the map outlives them all.
        // Moving the declarations would break that order.
        ~TGiveBack() {
            for (const auto& [theirs, ours] : brought)
                if (ours > 0 && to && to->Elements() && to->Elements()->ElementValid(ours))
                    to->UseFreeAt(ours, false);
        }
    } giveBack{brought, to};
    CSpNewMatrixList::TUseBatch verticalBatch(vertical);
    CSpNewMatrixList::TUseBatch horizontalBatch(horizontal);
    const auto bring = [&](TSpBorderSide& side) {
        if (side.style <= 0 || !from || !to || from == to) return;
        auto found = brought.find(side.style);
        if (found == brought.end()) {
            CStyle* style = from->StyleAt(side.style, 0);
            const auto index = static_cast<int16_t>(
                style ? to->Transfer(from, side.style, kStyleTransferBetweenLists, style->Kind())
                      : 0);
            // A style that cannot be transferred is remembered as 0: its sides arrive without a
            // line, and no second attempt is made.
            found = brought.emplace(side.style, index).first;
        }
        side.style = found->second;
    };
    for (int k = 0; k < 2; ++k) {
        if (!lists[k]) continue;
        const bool verticalList = k == 0;
        CSpMatrixBorderList* into = verticalList ? vertical : horizontal;
        // The block's lines in the list's own coordinates, its own outer lines included.
        const T3DRange sheetLines =
            verticalList
                ? T3DRange::Of(range.colStart, range.rowStart, range.planeStart,
                               static_cast<int16_t>(range.colEnd + 1), range.rowEnd, range.planeEnd)
                : T3DRange::Of(range.colStart, range.rowStart, range.planeStart, range.colEnd,
                               static_cast<int16_t>(range.rowEnd + 1), range.planeEnd);
        const T3DRange lines = verticalList ? Transposed(sheetLines) : sheetLines;
        const T3DCoords shift =
            verticalList ? T3DCoords(offset.row, offset.col, offset.plane) : offset;
        // The boxes are collected before anything is written, because the source may be this
        // manager, and a walk over a list that is being changed could meet edges just pasted.
        TMatrixBoxes boxes;
        {
            TSpNewMatrixIterator walk(lists[k], lines);
            TMatrixRecord bytes{};
            T3DRange box;
            while (walk.PlusPlus(bytes.data(), &box))
                boxes.emplace_back(box, bytes);
        }
        for (auto& [box, bytes] : boxes) {
            TSpBorderEdge e = EdgeOf(bytes.data());
            bring(e.a);
            bring(e.b);
            T3DRange placed = box + shift;
            into->SetRangeData(placed, &e);
        }
    }
    SetClusterDirty();
}

// Grows the range by one cell on each side where lines exist, as neighbours share its outer lines.
// Rows 5 to 7 (rowEnd 8) become 4 to 8 (rowEnd 9), kept within 1 and kSpEndLine. A direction whose
// list is empty is not grown.
void CSpMatrixBorderMgr::AffectedRange(const T3DRange& range, T3DRange* out) const {
    if (!out) return;
    T3DRange r = range;
    const CSpMatrixBorderList* h = SecondBorderList();
    const CSpMatrixBorderList* v = FirstBorderList();
    if (h && !h->IsAllDefault()) {
        r.rowStart = static_cast<int16_t>(std::max(1, r.rowStart - 1));
        r.rowEnd = static_cast<int16_t>(std::min<int32_t>(kSpEndLine, r.rowEnd + 1));
    }
    if (v && !v->IsAllDefault()) {
        r.colStart = static_cast<int16_t>(std::max(1, r.colStart - 1));
        r.colEnd = static_cast<int16_t>(std::min<int32_t>(kSpEndLine, r.colEnd + 1));
    }
    *out = r;
}

// Raises `last` where borders reach further and never lowers it, so the caller can pass in an
// extent found elsewhere.
void CSpMatrixBorderMgr::UsedExtent(T3DCoords* last, uint32_t options) const {
    if (!last) return;
    if (const CSpMatrixBorderList* h = SecondBorderList()) {
        T3DCoords at(1, 1, 1);
        h->UsedExtent(&at, options);
        // The line below the last row counts with that row.
        if (at.row > 1) --at.row;
        last->col = std::max(last->col, at.col);
        last->row = std::max(last->row, at.row);
        last->plane = std::max(last->plane, at.plane);
    }
    if (const CSpMatrixBorderList* v = FirstBorderList()) {
        T3DCoords at(1, 1, 1);
        v->UsedExtent(&at, options);
        // Here the row is a vertical line number: a last line of 6 is the right edge of column 5.
        // Column and row are exchanged when they go into `last`.
        if (at.row > 1) --at.row;
        last->col = std::max(last->col, at.row);
        last->row = std::max(last->row, at.col);
        last->plane = std::max(last->plane, at.plane);
    }
}

// Answers the cell's own four sides: side B of the lines before it and side A of those after it.
// Winners and suppression are not looked at, and a missing list leaves its two sides empty.
TSpAllBorders CSpMatrixBorderMgr::BordersOfCell(const T3DCoords& c) const {
    TSpAllBorders out;
    if (const CSpMatrixBorderList* v = FirstBorderList()) {
        const TSpBorderEdge left = v->EdgeAt(c.row, c.col, c.plane, nullptr);
        const TSpBorderEdge right =
            v->EdgeAt(c.row, static_cast<int16_t>(c.col + 1), c.plane, nullptr);
        out.left = left.b;
        out.right = right.a;
    }
    if (const CSpMatrixBorderList* h = SecondBorderList()) {
        const TSpBorderEdge top = h->EdgeAt(c.col, c.row, c.plane, nullptr);
        const TSpBorderEdge bottom =
            h->EdgeAt(c.col, static_cast<int16_t>(c.row + 1), c.plane, nullptr);
        out.top = top.b;
        out.bottom = bottom.a;
    }
    return out;
}

// ---- the walk ----

TSpNewMatrixBorderIterator::TSpNewMatrixBorderIterator(const CSpMatrixBorderMgr* borders,
                                                       const T3DRange& given)
    : manager(borders), range(given) {
    range.ValidateColRow();
    // Without a manager or a proper range the walk is over at once: PlusPlus then answers false
    // before it uses the manager.
    valid = borders && range.MakeProperRange();
    Reset();
}

void TSpNewMatrixBorderIterator::Reset() {
    row = range.rowStart;
    column = range.colStart;
}

// Walks row by row and gives runs of cells with the same four borders, in the first plane of the
// range. Either output may be null. Two runs in succession can have equal borders, since a run
// ends wherever one of its edges' runs does.
bool TSpNewMatrixBorderIterator::PlusPlus(TSpAllBorders* borders, T3DRange* run) {
    if (!valid || row >= range.rowEnd) return false;
    const int16_t plane = range.planeStart;
    const T3DCoords cell(column, row, plane);
    const TSpAllBorders here = manager->BordersOfCell(cell);
    // The run goes on while no line breaks it: the edges' runs bound it.
    int32_t end = range.colEnd;
    if (const CSpMatrixBorderList* h = manager->SecondBorderList()) {
        T2DRange a, b;
        h->EdgeAt(column, row, plane, &a);
        h->EdgeAt(column, static_cast<int16_t>(row + 1), plane, &b);
        // The top and bottom lines run along the row, so their column ends bound the run directly.
        end = std::min<int32_t>(end, std::min(a.colEnd, b.colEnd));
    }
    if (const CSpMatrixBorderList* v = manager->FirstBorderList()) {
        T2DRange left, right;
        v->EdgeAt(row, column, plane, &left);
        v->EdgeAt(row, static_cast<int16_t>(column + 1), plane, &right);
        // Left edges hold for the columns of the left line's run, right edges for one less.
        end = std::min<int32_t>(end, std::min<int32_t>(left.rowEnd, right.rowEnd - 1));
    }
    // A run covers at least one column; without this the walk could stay on the same cell for
    // ever.
    end = std::max<int32_t>(end, column + 1);
    if (borders) *borders = here;
    if (run)
        *run = T3DRange::Of(column, row, plane, static_cast<int16_t>(end),
                            static_cast<int16_t>(row + 1), static_cast<int16_t>(plane + 1));
    column = static_cast<int16_t>(end);
    // The end of a row leads to the first column of the next one; the test at the top ends the
    // walk once the rows are used up.
    if (column >= range.colEnd) {
        column = range.colStart;
        ++row;
    }
    return true;
}
