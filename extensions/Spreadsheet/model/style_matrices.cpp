/*
 * Keeps what a sheet's cells look like in two matrices of small fixed-size records: one for number
 * format, character style and flags, one for background fill and gradient patch. The range methods
 * bring a copy of the range into proper form, walk the matrix box by box, and read records or
 * write them back through the shared matrix base. Each matrix owns a data object that knows its
 * record's layout: it applies properties, swaps bytes, imports from another document and counts
 * uses. Records name styles by index in the document's lists, so a change of index must be matched
 * by a use taken and a use given back there. A remap cache carries old and new indexes through one
 * operation, so that equal records end at the same style.
 */
#include "extensions/Spreadsheet/model/style_matrices.h"

#include "extensions/Spreadsheet/model/sel_prop_cache.h"

#include "calc/format/format_data_list.h"
#include "calc/format/format_list.h"
#include "core/lists/use_var_list.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"

#include <algorithm>
#include <map>
#include <utility>
#include <cstring>

namespace {

// The last patch id: the counter starts over at 1 after it.
constexpr uint16_t kLastBgPatch = 0xFFFF;
// The background matrix's last patch id given out.
constexpr uint32_t kFieldBgPatchCounter = 0x01673815;
// The merged-cell mark of a cell style.
constexpr uint32_t kStyleMergedMark = 0x8;

// Registered below as the class's factory: it builds the matrix from a stored item, while new
// sheets use the constructor that takes an owner.
CObject* MakeStoredCellStyleMatrix(const RItem& item, TClassInstanceSize size) {
    return new CSpMatrixCellStyleList(item, size);
}

CObject* MakeStoredBgMatrix(const RItem& item, TClassInstanceSize size) {
    return new CSpMatrixBgStyleList(item, size);
}

// Copies the bytes instead of casting the pointer, so the record's alignment in the raw buffer
// does not matter. The buffer must hold at least sizeof(TRecord) bytes.
template <class TRecord>
TRecord RecordOf(const uint8_t* bytes) {
    TRecord r;
    std::memcpy(&r, bytes, sizeof r);
    return r;
}

// The boxes of the matrix over the range with their records, as `TRecord`.
template <class TRecord, class Take>
void ForEachBox(const CSpNewMatrixList* list, const T3DRange& range, Take take) {
    // The iterator fills the raw buffer and the box on each step, and `take` gets a typed copy of
    // the record. Changing that copy changes nothing in the matrix.
    TSpNewMatrixIterator walk(list, range);
    TMatrixRecord bytes{};
    T3DRange box;
    while (walk.PlusPlus(bytes.data(), &box))
        take(box, RecordOf<TRecord>(bytes.data()));
}

// The typed form of a list of raw boxes, in the same order; BoxesOf is the way back.
template <class TRecord>
std::vector<std::pair<T3DRange, TRecord>> BoxesAs(const TMatrixBoxes& boxes) {
    std::vector<std::pair<T3DRange, TRecord>> out;
    out.reserve(boxes.size());
    for (const auto& [box, bytes] : boxes)
        out.emplace_back(box, RecordOf<TRecord>(bytes.data()));
    return out;
}

template <class TRecord>
TMatrixBoxes BoxesOf(const std::vector<std::pair<T3DRange, TRecord>>& given) {
    TMatrixBoxes out;
    out.reserve(given.size());
    for (const auto& [box, record] : given) {
        // Zeroed for each box, so the bytes behind a record shorter than the buffer are 0 and not
        // leftovers. The record must not be longer than TMatrixRecord.
        TMatrixRecord bytes{};
        std::memcpy(bytes.data(), &record, sizeof record);
        out.emplace_back(box, bytes);
    }
    return out;
}

// Every cell that held the old default record takes the new one, which becomes the default.
void ReplaceDefault(CSpNewMatrixList* list, const void* record) {
    // Only the first RecordSize() bytes are compared and copied; the rest of the buffer carries no
    // data of this matrix.
    const size_t size = static_cast<size_t>(list->RecordSize());
    // A copy, so the walk keeps comparing with the old default whatever happens to the list's own
    // record meanwhile.
    TMatrixRecord old = list->DefaultRecord();
    if (std::memcmp(old.data(), record, size) == 0) return;
    // The callback answers true just for records it rewrote. Records are matched by their bytes,
    // so a cell given the old default's value explicitly changes too: with a default going from
    // fill 3 to fill 5, records equal to the old default become 5 and a record with fill 4 stays.
    list->ChangeRangeData(gMaxRangeSp, [&](uint8_t* data) {
        if (std::memcmp(data, old.data(), size) != 0) return false;
        std::memcpy(data, record, size);
        return true;
    });
    list->SetDefaultRecordOnly(record);
}

} // namespace

TClass CSpMatrixCellStyleList::sClass(kCSpMatrixCellStyleListClassTag, kCSpNewMatrixListClassTag, 0,
                                      &CSpMatrixCellStyleList::RegisterClass);
TClass CSpMatrixBgStyleList::sClass(kCSpMatrixBgStyleListClassTag, kCSpNewMatrixListClassTag, 0,
                                    &CSpMatrixBgStyleList::RegisterClass);

void CSpMatrixCellStyleList::RegisterClass() {
    // The class number returned here ties the matrix fields added next to this class, so the
    // registration has to come first.
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CSpMatrixCellStyleList),
                                                &MakeStoredCellStyleMatrix);
    AddMatrixFields(c);
}

// The record size is given to the base for the storage and again as the expected size; both must
// stay sizeof(TCellStyle).
CSpMatrixCellStyleList::CSpMatrixCellStyleList(const CObject* owner, CSpContents*)
    : CSpNewMatrixList(owner, sizeof(TCellStyle), kMatrixRowMaximum) {
    SetOptions(kMatrixOptionsSet | kMatrixFillFromNeighbours);
    SetExpectedRecordSize(sizeof(TCellStyle));
    SetDataObject(new CSpMatrixCellStyleObject(nullptr));
}

// Sets the same options, expected size and data object as the constructor for new matrices. The
// data object is made afresh here, so a change to one constructor belongs in the other as well.
CSpMatrixCellStyleList::CSpMatrixCellStyleList(const RItem& item, TClassInstanceSize size)
    : CSpNewMatrixList(item, size) {
    SetOptions(kMatrixOptionsSet | kMatrixFillFromNeighbours);
    SetExpectedRecordSize(sizeof(TCellStyle));
    SetDataObject(new CSpMatrixCellStyleObject(nullptr));
}

// The route for any style property, text properties included: the base's SetRangeProperty is named
// explicitly because this class has one of its own, which changes the cell style record alone. A
// range that cannot be made proper gives 0, nothing changed.
int32_t CSpMatrixCellStyleList::SetStyleProperty(const T3DRange& range, uint32_t tag,
                                                 const TValue* value, TStyleRemapCache* cache) {
    T3DRange r = range;
    r.ValidateColRow();
    if (!r.MakeProperRange()) return 0;
    return CSpNewMatrixList::SetRangeProperty(r, tag, value, cache, nullptr);
}

void CSpMatrixCellStyleList::SetDefault(const TCellStyle& style) {
    ReplaceDefault(this, &style);
}

TCellStyle CSpMatrixCellStyleList::Default() const {
    return RecordOf<TCellStyle>(DefaultRecord().data());
}

TCellStyle CSpMatrixCellStyleList::CellStyleAt(const T3DCoords& cell) const {
    TCellStyle style;
    LookupAt(cell, &style, nullptr);
    return style;
}

void CSpMatrixCellStyleList::SetRangeStyle(const T3DRange& range, const TCellStyle& style) {
    T3DRange r = range;
    r.ValidateColRow();
    SetRangeData(r, &style);
}

// Only boxes that differ from the default are listed, so the default itself has to be kept
// separately by whoever needs it.
TCellStylePatches CSpMatrixCellStyleList::Patches() const {
    return BoxesAs<TCellStyle>(NonDefaultBoxes());
}

void CSpMatrixCellStyleList::PutPatches(const TCellStylePatches& given) {
    PutBoxes(BoxesOf(given));
}

// Takes (use true) or gives back (use false) the uses of the styles named by patches kept outside
// the matrix. The matrix's cells are not written.
void CSpMatrixCellStyleList::UsePatches(const TCellStylePatches& kept, bool use) {
    UseBoxes(BoxesOf(kept), use);
}

// Looks along one row, in columns first up to but not including end, for a cell with none of the
// given flag bits; one set bit is enough to pass a cell over. With columns 3 to 6 flagged and 6 to
// 10 not, ends excluded, the answer is 6 forwards and 9 backwards. 0 means that none was found or
// the span was empty.
int16_t CSpMatrixCellStyleList::FindColumnWithout(uint32_t flags, int16_t row, int16_t plane,
                                                  int16_t first, int16_t end, bool forwards) const {
    if (first >= end) return 0;
    TSpNewMatrixIterator walk(this,
                              T3DRange::Of(first, row, plane, end, static_cast<int16_t>(row + 1),
                                           static_cast<int16_t>(plane + 1)));
    walk.SetIterDirection(forwards);
    TCellStyle style;
    T3DRange box;
    // Walking backwards, the first box that fits is the rightmost one, and its last column is
    // colEnd - 1 because ends are exclusive.
    while (walk.PlusPlus(&style, &box))
        if (!(style.flags & flags))
            return forwards ? box.colStart : static_cast<int16_t>(box.colEnd - 1);
    return 0;
}

// One of the bits set in one cell is enough. An improper range yields no parts and so the answer
// false.
bool CSpMatrixCellStyleList::AnyWithFlags(const T3DRange& range, uint32_t flags) const {
    std::vector<T3DRange> parts;
    StyledParts(
        range, [flags](const TCellStyle& style) { return (style.flags & flags) != 0; }, &parts);
    return !parts.empty();
}

// Appends the boxes whose style passes `pick`, in the order of the walk. It does not clear
// `parts`, so callers may gather several ranges into one list.
void CSpMatrixCellStyleList::StyledParts(const T3DRange& range,
                                         const std::function<bool(const TCellStyle&)>& pick,
                                         std::vector<T3DRange>* parts) const {
    T3DRange r = range;
    r.ValidateColRow();
    if (!r.MakeProperRange()) return;
    ForEachBox<TCellStyle>(this, r, [&](const T3DRange& box, const TCellStyle& style) {
        if (pick(style)) parts->push_back(box);
    });
}

uint16_t CSpMatrixCellStyleList::MaxCharStyleStamp(uint16_t start, uint32_t kind,
                                                   const CObject* in) const {
    // `in` lets a caller have the styles looked up in another object's document; without it the
    // matrix's own document counts.
    CMivoDocument* document = dynamic_cast<CMivoDocument*>((in ? in : this)->Document());
    // For the format list the cells are not examined: the answer is one above start as soon as the
    // document has such a list.
    if (kind == kFormatListNoticeKind)
        return document && document->FormatList() ? static_cast<uint16_t>(start + 1) : start;
    CTextStyles* texts = document ? document->TextStyles() : nullptr;
    uint16_t most = start;
    if (!texts) return most;
    // Index 0 stands for no style of its own, and an index the list no longer knows is passed
    // over, so neither lowers or raises the result.
    const auto take = [&](int16_t index) {
        if (index == 0) return;
        if (const CStyle* style = texts->StyleAt(index, 0))
            most = std::max(most, style->DocuStyleStamp());
    };
    // The default style is the style of every cell that has none of its own.
    take(Default().charStyle);
    // With nothing but default cells the default style taken above has settled the answer, and the
    // walk can be spared.
    if (IsAllDefault()) return most;
    // Goes through the stored entries themselves and not through boxes, since the position of a
    // style plays no part in the maximum.
    for (const TMatrixBand& band : Levels())
        for (const TMatrixLine& line : band.lines)
            for (const TMatrixEntry& e : line.entries)
                take(RecordOf<TCellStyle>(e.data.data()).charStyle);
    return most;
}

// Hands each box's style to the cache, so equal styles in different boxes, or in ranges that
// overlap, are offered more than once.
void CSpMatrixCellStyleList::CollectProps(const std::vector<T3DRange>& ranges,
                                          TSpSelPropCache* cache) const {
    if (!cache) return;
    for (T3DRange r : ranges) {
        r.ValidateColRow();
        if (!r.MakeProperRange()) continue;
        ForEachBox<TCellStyle>(
            this, r, [&](const T3DRange&, const TCellStyle& style) { cache->AddCellStyle(style); });
    }
}

// Finds the parts where CheckProtection refuses `what` with a negative status. The boxes are added
// to `parts` when the caller wants them; 0 means that nothing in the range is held.
int32_t CSpMatrixCellStyleList::ProtectedParts(const T3DRange& range, uint32_t what,
                                               std::vector<T3DRange>* parts) const {
    std::vector<T3DRange> held;
    StyledParts(
        range, [what](const TCellStyle& style) { return style.CheckProtection(what, nullptr) < 0; },
        &held);
    if (held.empty()) return 0;
    const T3DRange& first = held.front();
    // StyledParts keeps only the boxes, so the status is asked again, from the first cell of the
    // first held box. Where parts refuse with different statuses, that first one is reported.
    const int32_t status = CellStyleAt({first.colStart, first.rowStart, first.planeStart})
                               .CheckProtection(what, nullptr);
    if (parts) parts->insert(parts->end(), held.begin(), held.end());
    return status;
}

// Changes the cell style record directly through TCellStyle::SetProperty, without a remap cache
// and without going to the document's style lists.
int32_t CSpMatrixCellStyleList::SetRangeProperty(const T3DRange& range, uint32_t tag,
                                                 const TValue* value) {
    return ChangeRangeStyles(range,
                             [&](TCellStyle* style) { return style->SetProperty(tag, value); });
}

// The result of `change` steers each box: negative refuses, 0 leaves it alone, positive marks it
// for writing. Results of 1, 0 and -5 for three boxes return -5 and write nothing; 1, 0 and 1
// write two boxes and return kStatusCellStyleChanged.
int32_t
CSpMatrixCellStyleList::ChangeRangeStyles(const T3DRange& range,
                                          const std::function<int32_t(TCellStyle*)>& change) {
    T3DRange r = range;
    r.ValidateColRow();
    if (!r.MakeProperRange()) return 0;
    // Every box's style changed first: a refusal leaves the whole range as it was.
    TCellStylePatches changed;
    int32_t refusal = 0;
    ForEachBox<TCellStyle>(this, r, [&](const T3DRange& box, TCellStyle style) {
        // The walk cannot be stopped from inside, so after the first refusal the remaining boxes
        // are passed over and that first status is kept.
        if (refusal < 0) return;
        const int32_t status = change(&style);
        if (status < 0)
            refusal = status;
        else if (status > 0)
            changed.emplace_back(box, style);
    });
    if (refusal < 0) return refusal;
    if (changed.empty()) return 0;
    // Written only after the walk has ended, since SetRangeData changes the very matrix the
    // iterator was reading.
    for (const auto& [box, style] : changed)
        SetRangeData(box, &style);
    return kStatusCellStyleChanged;
}

void CSpMatrixBgStyleList::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CSpMatrixBgStyleList), &MakeStoredBgMatrix);
    AddMatrixFields(c);
    // The counter is a field of the class like the matrix's own, so the numbering of patches goes
    // on from where a stored matrix left it.
    gClassList->AddField(c, kFieldBgPatchCounter, kTypeInt16, 0,
                         VL_FIELD_OFFSET(CSpMatrixBgStyleList, patchCounter));
}

CSpMatrixBgStyleList::CSpMatrixBgStyleList(const CObject* owner, CSpContents*)
    : CSpNewMatrixList(owner, sizeof(TBackgroundRecord), kMatrixRowMaximum) {
    SetOptions(kMatrixOptionsSet | kMatrixFillFromNeighbours);
    SetExpectedRecordSize(sizeof(TBackgroundRecord));
    SetDataObject(new CSpMatrixBgStyleObject(nullptr));
}

// Must set up the same options, record size and data object as the constructor above.
CSpMatrixBgStyleList::CSpMatrixBgStyleList(const RItem& item, TClassInstanceSize size)
    : CSpNewMatrixList(item, size) {
    SetOptions(kMatrixOptionsSet | kMatrixFillFromNeighbours);
    SetExpectedRecordSize(sizeof(TBackgroundRecord));
    SetDataObject(new CSpMatrixBgStyleObject(nullptr));
}

void CSpMatrixBgStyleList::SetDefault(int16_t background) {
    // The record is the patch followed by the fill. ReplaceDefault compares both, so a cell that
    // shows the old default fill as part of a patch does not equal a default without one and keeps
    // its record.
    const TBackgroundRecord record{0, background};
    ReplaceDefault(this, &record);
}

int16_t CSpMatrixBgStyleList::Default() const {
    return RecordOf<TBackgroundRecord>(DefaultRecord().data()).fill;
}

TBackgroundPatches CSpMatrixBgStyleList::Patches() const {
    return BoxesAs<TBackgroundRecord>(NonDefaultBoxes());
}

void CSpMatrixBgStyleList::PutPatches(const TBackgroundPatches& given) {
    PutBoxes(BoxesOf(given));
}

void CSpMatrixBgStyleList::UsePatches(const TBackgroundPatches& kept, int16_t keptDefault,
                                      bool use) {
    TMatrixBoxes boxes = BoxesOf(kept);
    TMatrixRecord fill{};
    const TBackgroundRecord record{0, keptDefault};
    std::memcpy(fill.data(), &record, sizeof record);
    // The kept default joins the patches as one more box over the whole sheet, so its fill is
    // counted with theirs. The box serves the counting alone and is not put into the matrix.
    boxes.emplace_back(gMaxRangeSp, fill);
    UseBoxes(boxes, use);
}

// Every box's fill is inserted as it stands, the default's among them and 0 for no fill too.
void CSpMatrixBgStyleList::CollectFills(const std::vector<T3DRange>& ranges,
                                        TStyleIndexList* out) const {
    if (!out) return;
    for (T3DRange r : ranges) {
        r.ValidateColRow();
        if (!r.MakeProperRange()) continue;
        ForEachBox<TBackgroundRecord>(this, r, [&](const T3DRange&, const TBackgroundRecord& b) {
            out->InsertStyleIndex(b.fill);
        });
    }
}

// Appends what is left of `box` without `hole`, as at most six boxes that do not overlap. Take one
// plane, a box of columns 1 to 10 and rows 1 to 10, and a hole of columns 3 to 5 and rows 4 to 6,
// ends excluded. The parts are columns 1 to 3 and 5 to 10 at full height, then columns 3 to 5 in
// rows 1 to 4 and 6 to 10. A hole over the whole box appends nothing.
void SpCutOutRange(const T3DRange& box, const T3DRange& hole, std::vector<T3DRange>* out) {
    if (!box.Intersects(hole)) {
        out->push_back(box);
        return;
    }
    // The hole is first limited to the box, so one that sticks out cannot produce parts outside
    // the box.
    T3DRange cut = box & hole;
    if (!cut.MakeProperRange()) {
        out->push_back(box);
        return;
    }
    // A hole that touches an edge leaves a part of no width, height or depth there; such parts are
    // dropped.
    const auto add = [out](T3DRange part) {
        if (part.colStart < part.colEnd && part.rowStart < part.rowEnd &&
            part.planeStart < part.planeEnd)
            out->push_back(part);
    };
    // The columns before and after the hole, then its columns above and below it, then its
    // columns and rows in front of and behind it.
    add(T3DRange::Of(box.colStart, box.rowStart, box.planeStart, cut.colStart, box.rowEnd,
                     box.planeEnd));
    add(T3DRange::Of(cut.colEnd, box.rowStart, box.planeStart, box.colEnd, box.rowEnd,
                     box.planeEnd));
    add(T3DRange::Of(cut.colStart, box.rowStart, box.planeStart, cut.colEnd, cut.rowStart,
                     box.planeEnd));
    add(T3DRange::Of(cut.colStart, cut.rowEnd, box.planeStart, cut.colEnd, box.rowEnd,
                     box.planeEnd));
    // The four parts before this took the full depth, so in front of and behind the hole only its
    // own columns and rows are left; wider parts would overlap them.
    add(T3DRange::Of(cut.colStart, cut.rowStart, box.planeStart, cut.colEnd, cut.rowEnd,
                     cut.planeStart));
    add(T3DRange::Of(cut.colStart, cut.rowStart, cut.planeEnd, cut.colEnd, cut.rowEnd,
                     box.planeEnd));
}

int16_t CSpMatrixBgStyleList::BackgroundAt(const T3DCoords& cell) const {
    TBackgroundRecord record;
    LookupAt(cell, &record, nullptr);
    return record.fill;
}

// Patch 0 says that the cells' fill does not run across a common area.
void CSpMatrixBgStyleList::SetRangeBackground(const T3DRange& range, int16_t fill) {
    SetRangeRecord(range, TBackgroundRecord{0, fill});
}

// Writes the record with its patch as given; a patch for a new area comes from NewPatch.
void CSpMatrixBgStyleList::SetRangeRecord(const T3DRange& range, TBackgroundRecord record) {
    T3DRange r = range;
    r.ValidateColRow();
    SetRangeData(r, &record);
}

// Counts in 16 unsigned bits though the field is signed: after 32767 comes 32768, held as -32768,
// and so on up to 65534. The step that would reach 0xFFFF gives 1 instead. 0 is skipped because it
// marks a record without a patch.
int16_t CSpMatrixBgStyleList::NewPatch() {
    const auto patch = static_cast<int16_t>(static_cast<uint16_t>(patchCounter) + 1);
    patchCounter = static_cast<uint16_t>(patch) == kLastBgPatch ? 1 : patch;
    // The counter is stored with the matrix, so taking an id is a change that has to be saved even
    // if no cell changes.
    SetClusterDirty();
    return patchCounter;
}

// Changes a fill property over several ranges and reports the outcome as one status. A change in
// one range outweighs refusals in others; without a change, the last refusal is returned.
// `changed` receives the ranges that did change, in their proper form.
int32_t CSpMatrixBgStyleList::SetPropertyForRanges(const std::vector<T3DRange>& ranges,
                                                   uint32_t tag, const TValue* value,
                                                   CDrawStyleList* styles,
                                                   std::vector<T3DRange>* changed) {
    // Without the fill list or the data object there is nothing that could carry out the change,
    // so the call refuses before touching a range.
    if (!styles || !DataObject()) return kStatusPropertyRefused;
    // Equal fills of the call change into the same variant.
    TStyleRemapCache cache;
    int32_t result = 0;
    for (const T3DRange& given : ranges) {
        T3DRange r = given;
        r.ValidateColRow();
        if (!r.MakeProperRange()) continue;
        // Each range gets its own candidate id, one above the counter, and `used` starts out
        // false. The counter moves on below only if a gradient took the id, so plain fills consume
        // none.
        TBgPatchUse patch{static_cast<int16_t>(static_cast<uint16_t>(patchCounter) + 1), false};
        const int32_t status = CSpNewMatrixList::SetRangeProperty(r, tag, value, &cache, &patch);
        bool any = status == kStatusStyleChanged;
        if (status < 0 && result != kStatusStyleChanged) result = status;
        if (r == gMaxRangeSp) {
            // The cells nobody formatted take the fill too; the default record holds its own
            // use, which moves with the change.
            TBackgroundRecord next = RecordOf<TBackgroundRecord>(DefaultRecord().data());
            // Works on a copy of the default record with the same cache, so a default fill that
            // cells also held explicitly goes to the variant already made for them. Only the fill
            // can change here; the patch of the default stays.
            const int32_t own = DataObject()->SetPropertyOnData(reinterpret_cast<uint8_t*>(&next),
                                                                tag, value, &cache);
            if (own == kStatusStyleChanged) {
                SetDefaultRecordOnly(&next, true);
                any = true;
            } else if (own < 0 && result != kStatusStyleChanged) {
                result = own;
            }
        }
        if (!any) continue;
        // Moves the counter to the id just used, or to 1 when that id was 0xFFFF, so the next
        // range starts from a different one.
        if (patch.used)
            patchCounter = static_cast<uint16_t>(patch.patch) == kLastBgPatch ? 1 : patch.patch;
        if (changed) changed->push_back(r);
        result = kStatusStyleChanged;
    }
    return result;
}

// ---- the data objects ----

TClass CSpMatrixCellStyleObject::sClass(kCSpMatrixCellStyleObjectClassTag,
                                        kCSpMatrixDataObjectClassTag, 0,
                                        &CSpMatrixCellStyleObject::RegisterClass);
TClass CSpMatrixBgStyleObject::sClass(kCSpMatrixBgStyleObjectClassTag, kCSpMatrixDataObjectClassTag,
                                      0, &CSpMatrixBgStyleObject::RegisterClass);

void CSpMatrixCellStyleObject::RegisterClass() {
    // Registered without a factory: the matrix constructors create the data objects themselves.
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpMatrixCellStyleObject), nullptr);
}

void CSpMatrixBgStyleObject::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpMatrixBgStyleObject), nullptr);
}

namespace {

// The style lists a cell style names, told apart in a remap cache.
constexpr int kRemapFormat = 1;
constexpr int kRemapCharStyle = 2;
constexpr int kRemapFill = 3;

// Guards every use count taken or given back from a record: an index of 0 or below names no style,
// and a record may name an element its list does not hold.
bool TextStyleKnown(CTextStyles* texts, int16_t index) {
    return texts && index > 0 && texts->Elements() && texts->Elements()->ElementValid(index);
}

bool FormatKnown(CFormatList* formats, int16_t index) {
    return formats && index > 0 && formats->Formats() && formats->Formats()->ElementValid(index);
}

bool FillKnown(CDrawStyleList* fills, int16_t index) {
    return fills && index > 0 && fills->Elements() && fills->Elements()->ElementValid(index);
}

// A style of another list brought into `to`, with one use there (0 when it is gone).
int16_t BringStyle(CStyleList* from, CStyleList* to, int16_t index) {
    // With a single list, or with one of the two missing, the index is returned as it is and no
    // use is taken.
    if (!from || !to || from == to) return index;
    CStyle* style = from->StyleAt(index, 0);
    return static_cast<int16_t>(
        style ? to->Transfer(from, index, kStyleTransferBetweenLists, style->Kind()) : 0);
}

} // namespace

// The record is two 16-bit values and one 32-bit value, each turned round in place: 01 02 03 04 05
// 06 07 08 becomes 02 01 04 03 08 07 06 05. A second call restores it.
void CSpMatrixCellStyleObject::SwapDataBytes(uint8_t* record) const {
    std::swap(record[0], record[1]);
    std::swap(record[2], record[3]);
    std::swap(record[4], record[7]);
    std::swap(record[5], record[6]);
}

// Entries stand on their own here: one that refuses does not undo or stop the others, unlike in
// ChangeRangeStyles. One changed entry makes the result kStatusCellStyleChanged; otherwise the
// last refusal is returned, or 0.
int32_t CSpMatrixCellStyleObject::SetPropertyOnEntries(TMatrixEntry* entries, int32_t first,
                                                       int32_t count, uint32_t tag,
                                                       const TValue* value, TStyleRemapCache* cache,
                                                       void*) {
    int32_t result = 0;
    for (int32_t i = first; i < first + count; ++i) {
        const int32_t status = SetPropertyOnData(entries[i].data.data(), tag, value, cache);
        if (status == kStatusCellStyleChanged)
            result = kStatusCellStyleChanged;
        else if (status < 0 && result != kStatusCellStyleChanged)
            result = status;
    }
    return result;
}

// Changes a local copy and writes it back only at the end, so a refusal leaves the record's bytes
// alone. Flag properties stay in the record; everything else becomes a variant of the character
// style, with the entry's one use moved from the old style to the new.
int32_t CSpMatrixCellStyleObject::SetPropertyOnData(uint8_t* record, uint32_t tag,
                                                    const TValue* value, TStyleRemapCache* cache) {
    TCellStyle style = RecordOf<TCellStyle>(record);
    const TCellStyle before = style;
    int32_t status = 0;
    if (TCellStyle::IsCellStyleProp(tag)) {
        // The flag word alone: no style list is touched.
        status = style.SetProperty(tag, value);
    } else {
        CMivoDocument* document = DocumentOf(nullptr);
        CTextStyles* texts = document ? document->TextStyles() : nullptr;
        if (!texts) return kStatusPropertyRefused;
        // What the text styles take on for the cells (a variant, the tables it draws with)
        // counts as the cells' change, once, where the cells changed: a variant tried and
        // dropped again asks nothing.
        const TUncountedChanges quiet(document);
        const int16_t old = style.charStyle;
        // Say three entries hold style 7 and the first has been turned into variant 12. The pair 7
        // to 12 then serves the other two: each takes a use of 12 and gives back one of 7, and no
        // second variant is made.
        if (const TStyleRemapCache::TPair* known =
                cache ? cache->Find(kRemapCharStyle, old) : nullptr) {
            // The entry's use goes from the old style to the one the operation made of it.
            if (known->to != old) {
                if (known->to > 0) texts->UseFreeAt(known->to, true);
                if (old > 0) texts->UseFreeAt(old, false);
                style.charStyle = known->to;
            }
        } else {
            // A cell without a text style of its own shows the document's default character
            // style: its variant starts from that, the entry holding a use of it meanwhile.
            int16_t slot = old;
            if (slot <= 0) {
                CStyle* standard = texts->DefaultSheet(kCCharStyleClassTag);
                slot = standard ? static_cast<int16_t>(standard->Index()) : 0;
                if (slot > 0) texts->UseFreeAt(slot, true);
            }
            // If the change throws, the use of the default style taken just above has to be given
            // back, or that style would stay counted for an entry that never got it.
            try {
                // The slot goes in by address and comes back as the index of the resulting style,
                // which may be a new variant.
                status = slot > 0 ? texts->SetDirectProperty(&slot, tag, value, 0)
                                  : kStatusPropertyRefused;
            } catch (...) {
                if (old <= 0 && slot > 0) texts->UseFreeAt(slot, false);
                throw;
            }
            // An entry without a style of its own must also come out without one when the status
            // is 0; otherwise it would be tied to the default style by index.
            if (status < 0 || (old <= 0 && status == 0)) {
                // Nothing changed: the entry keeps no text style.
                if (old <= 0 && slot > 0) texts->UseFreeAt(slot, false);
                slot = old;
            } else if (slot > 0 && slot != old) {
                // A new variant that shows as the style the entry showed (Plain where the text
                // was plain already: a variant of a named style, or of the default for an entry
                // without one) changes nothing either: it goes, and the entry keeps its style,
                // taking back the use the change gave up. A named style given is a change.
                CStyle* shown = old > 0 ? texts->StyleAt(old, kCCharStyleClassTag)
                                        : texts->DefaultSheet(kCCharStyleClassTag);
                CStyle* made = texts->StyleAt(slot, kCCharStyleClassTag);
                // For example, style 7 led to variant 12, which compares equal to 7: the entry
                // takes its use of 7 again, 12 is deleted, and the status becomes 0. An entry
                // without a style has no use to take back and returns to its old index.
                if (shown && made && made != shown && !made->Named() &&
                    made->Compare(shown, 1, 0)) {
                    if (old > 0) texts->UseFreeAt(old, true);
                    texts->DeleteAt(slot);
                    slot = old;
                    status = 0;
                }
            }
            if (status < 0) return status;
            // An unchanged style is remembered as well, as a pair of equal indexes, so later equal
            // entries skip the trial. Refusals return before this line and are tried again for
            // each entry.
            if (cache) cache->Add(kRemapCharStyle, old, slot);
            style.charStyle = slot;
        }
    }
    if (status < 0) return status;
    // The comparison covers the cached path too, where the status is still 0 although the style
    // may have changed.
    if (style == before) return 0;
    std::memcpy(record, &style, sizeof style);
    return kStatusCellStyleChanged;
}

// Takes or gives back one use of the number format and one of the character style. Records that
// name neither leave before the document is looked up.
void CSpMatrixCellStyleObject::UseData(const uint8_t* record, bool use, const CObject* in) {
    const TCellStyle style = RecordOf<TCellStyle>(record);
    if (style.charStyle <= 0 && style.numberFormat <= 0) return;
    CMivoDocument* document = DocumentOf(in);
    if (!document) return;
    if (FormatKnown(document->FormatList(), style.numberFormat))
        document->FormatList()->UseFreeAt(style.numberFormat, use);
    if (TextStyleKnown(document->TextStyles(), style.charStyle))
        document->TextStyles()->UseFreeAt(style.charStyle, use);
}

// Both lists the record points into are suspended together; ResumeUseCounts has to follow, and
// covers the same two.
void CSpMatrixCellStyleObject::SuspendUseCounts() {
    CMivoDocument* document = DocumentOf(nullptr);
    if (!document) return;
    if (CFormatList* formats = document->FormatList()) formats->SuspendUseCounts();
    if (CTextStyles* texts = document->TextStyles()) texts->SuspendUseCounts();
}

void CSpMatrixCellStyleObject::ResumeUseCounts() {
    CMivoDocument* document = DocumentOf(nullptr);
    if (!document) return;
    if (CFormatList* formats = document->FormatList()) formats->ResumeUseCounts();
    if (CTextStyles* texts = document->TextStyles()) texts->ResumeUseCounts();
}

// Rewrites the record's indexes from the source document's lists to this document's. Each distinct
// index is transferred once and remembered, so a thousand cells with format 5 make one transfer
// and one pair. A style that could not be brought becomes 0, and the cell then has none of its
// own.
void CSpMatrixCellStyleObject::ImportData(uint8_t* record, CSpMatrixDataObject* source,
                                          TStyleRemapCache* cache) {
    CMivoDocument* ours = DocumentOf(nullptr);
    CMivoDocument* theirs =
        source ? source->Matrix() ? dynamic_cast<CMivoDocument*>(source->Matrix()->Document())
                                  : nullptr
               : nullptr;
    // Within one document the indexes already hold, so the record stays as it is. The cache is
    // required because ReleaseImported works from its pairs.
    if (!ours || !theirs || ours == theirs || !cache) return;
    TCellStyle style = RecordOf<TCellStyle>(record);
    if (style.numberFormat > 0) {
        const TStyleRemapCache::TPair* known = cache->Find(kRemapFormat, style.numberFormat);
        if (!known) {
            CFormatList* to = ours->FormatList();
            CFormatList* from = theirs->FormatList();
            const auto index = static_cast<int16_t>(
                to && from ? to->TransferFormat(from, style.numberFormat, kCloneKindCopyIn) : 0);
            cache->Add(kRemapFormat, style.numberFormat, index);
            // Fetched after Add and used at once, before another Add could move the pairs.
            known = &cache->pairs.back();
        }
        style.numberFormat = known->to;
    }
    if (style.charStyle > 0) {
        const TStyleRemapCache::TPair* known = cache->Find(kRemapCharStyle, style.charStyle);
        if (!known) {
            const int16_t index =
                BringStyle(theirs->TextStyles(), ours->TextStyles(), style.charStyle);
            cache->Add(kRemapCharStyle, style.charStyle, index);
            known = &cache->pairs.back();
        }
        style.charStyle = known->to;
    }
    std::memcpy(record, &style, sizeof style);
}

// Gives back one use per remembered pair, not per record, matching the single transfer ImportData
// made for it. Pairs that ended at 0 are passed over by the known checks, and clearing the list
// makes a second call do nothing.
void CSpMatrixCellStyleObject::ReleaseImported(TStyleRemapCache* cache) {
    if (!cache) return;
    CMivoDocument* document = DocumentOf(nullptr);
    // Given back in reverse, the last brought first.
    for (auto p = cache->pairs.rbegin(); document && p != cache->pairs.rend(); ++p) {
        if (p->kind == kRemapFormat && FormatKnown(document->FormatList(), p->to))
            document->FormatList()->UseFreeAt(p->to, false);
        else if (p->kind == kRemapCharStyle && TextStyleKnown(document->TextStyles(), p->to))
            document->TextStyles()->UseFreeAt(p->to, false);
    }
    cache->pairs.clear();
}

// One merged cell among the entries keeps the whole group from being extended, since the mark
// belongs to particular cells. An empty group may not extend either.
bool CSpMatrixCellStyleObject::EntriesMayExtend(const TMatrixEntry* entries, int32_t count) const {
    if (count <= 0) return false;
    for (int32_t i = 0; i < count; ++i)
        if (RecordOf<TCellStyle>(entries[i].data.data()).flags & kStyleMergedMark) return false;
    return true;
}

// Compares two records as if neither were merged: flags 0x9 and 0x1 count as equal when the rest
// agrees, and `out` then receives the record with 0x1. When they differ, `out` is left untouched.
bool CSpMatrixCellStyleObject::EntryDataEquals(const uint8_t* a, const uint8_t* b,
                                               uint8_t* out) const {
    TCellStyle x = RecordOf<TCellStyle>(a);
    TCellStyle y = RecordOf<TCellStyle>(b);
    x.flags &= ~kStyleMergedMark;
    y.flags &= ~kStyleMergedMark;
    const bool equal = x == y;
    if (equal && out) std::memcpy(out, &x, sizeof x);
    return equal;
}

// Strips the merged mark, the one flag EntryDataEquals ignores too, and leaves the styles and the
// other flags.
void CSpMatrixCellStyleObject::ClearLocalFlags(uint8_t* record) const {
    TCellStyle style = RecordOf<TCellStyle>(record);
    style.flags &= ~kStyleMergedMark;
    std::memcpy(record, &style, sizeof style);
}

CDrawStyleList* CSpMatrixBgStyleObject::Fills(const CObject* in) const {
    CMivoDocument* document = DocumentOf(in);
    return document ? document->DrawStyleList() : nullptr;
}

// Two 16-bit values, the patch and then the fill, are each turned round in place.
void CSpMatrixBgStyleObject::SwapDataBytes(uint8_t* record) const {
    std::swap(record[0], record[1]);
    std::swap(record[2], record[3]);
}

int32_t CSpMatrixBgStyleObject::SetPropertyOnEntries(TMatrixEntry* entries, int32_t first,
                                                     int32_t count, uint32_t tag,
                                                     const TValue* value, TStyleRemapCache* cache,
                                                     void* extra) {
    // The candidate patch of the range being changed, as SetPropertyForRanges prepares it. It may
    // be null, and gradients then get patch 0.
    auto* patch = static_cast<TBgPatchUse*>(extra);
    CDrawStyleList* fills = Fills();
    if (!fills) return kStatusPropertyRefused;
    int32_t result = 0;
    for (int32_t i = first; i < first + count; ++i) {
        TBackgroundRecord record = RecordOf<TBackgroundRecord>(entries[i].data.data());
        const TBackgroundRecord before = record;
        // Runs on the local copy; the patch is settled afterwards because it depends on the fill
        // that came out.
        const int32_t status =
            SetPropertyOnData(reinterpret_cast<uint8_t*>(&record), tag, value, cache);
        if (status < 0) {
            if (result != kStatusStyleChanged) result = status;
            continue;
        }
        // A gradient runs across all the cells of the change: they share its patch.
        CStyle* style = record.fill ? fills->StyleAt(record.fill, 0) : nullptr;
        if (style && style->IsA(kCGradientFillClassTag) && patch) {
            record.patch = patch->patch;
            patch->used = true;
        } else {
            // A fill that is no gradient, or no fill at all, leaves the patch it belonged to.
            record.patch = 0;
        }
        // The patch counts in the comparison: a gradient whose fill index stays 4 but whose patch
        // goes from 2 to 9 is a change, since the area it runs across is a new one.
        if (record == before) continue;
        std::memcpy(entries[i].data.data(), &record, sizeof record);
        result = kStatusStyleChanged;
    }
    return result;
}

// Touches the fill alone; the patch is the business of SetPropertyOnEntries. Returns 0 when the
// fill index stays the same, even if the call had a property to apply.
int32_t CSpMatrixBgStyleObject::SetPropertyOnData(uint8_t* bytes, uint32_t tag, const TValue* value,
                                                  TStyleRemapCache* cache) {
    CDrawStyleList* fills = Fills();
    if (!fills) return kStatusPropertyRefused;
    TBackgroundRecord record = RecordOf<TBackgroundRecord>(bytes);
    const int16_t old = record.fill;
    if (const TStyleRemapCache::TPair* known = cache ? cache->Find(kRemapFill, old) : nullptr) {
        // A remembered pair of equal indexes means that the change did nothing to this fill, so no
        // use moves.
        if (known->to == old) return 0;
        // The record's use goes from the old fill to the one the operation made of it.
        if (known->to > 0) fills->UseFreeAt(known->to, true);
        if (old > 0) fills->UseFreeAt(old, false);
        record.fill = known->to;
    } else {
        int16_t fill = old;
        const int32_t status = fills->SetFillStyleProp(&fill, tag, value, 0);
        if (status < 0) return status;
        // Remembered before the test for a change, so fills that stay as they are get looked up
        // next time too; a refusal has already returned and is not remembered.
        if (cache) cache->Add(kRemapFill, old, fill);
        if (fill == old) return 0;
        record.fill = fill;
    }
    std::memcpy(bytes, &record, sizeof record);
    return kStatusStyleChanged;
}

// A fill index of 0 or below holds no use, and one that the list does not know is left uncounted.
void CSpMatrixBgStyleObject::UseData(const uint8_t* record, bool use, const CObject* in) {
    const TBackgroundRecord fill = RecordOf<TBackgroundRecord>(record);
    if (fill.fill <= 0) return;
    CDrawStyleList* fills = Fills(in);
    if (FillKnown(fills, fill.fill)) fills->UseFreeAt(fill.fill, use);
}

void CSpMatrixBgStyleObject::SuspendUseCounts() {
    if (CDrawStyleList* fills = Fills()) fills->SuspendUseCounts();
}

void CSpMatrixBgStyleObject::ResumeUseCounts() {
    if (CDrawStyleList* fills = Fills()) fills->ResumeUseCounts();
}

void CSpMatrixBgStyleObject::ImportData(uint8_t* bytes, CSpMatrixDataObject* source,
                                        TStyleRemapCache* cache) {
    // The cast takes the source for a background data object, so only matrices of the same kind
    // may be paired for an import.
    auto* from = source ? static_cast<CSpMatrixBgStyleObject*>(source)->Fills() : nullptr;
    CDrawStyleList* to = Fills();
    TBackgroundRecord record = RecordOf<TBackgroundRecord>(bytes);
    // Nothing to bring over when the lists are the same or the record has no fill. The patch
    // number is kept as it is by the import.
    if (!from || !to || from == to || !cache || record.fill <= 0) return;
    const TStyleRemapCache::TPair* known = cache->Find(kRemapFill, record.fill);
    if (!known) {
        const int16_t index = BringStyle(from, to, record.fill);
        cache->Add(kRemapFill, record.fill, index);
        known = &cache->pairs.back();
    }
    record.fill = known->to;
    std::memcpy(bytes, &record, sizeof record);
}

// One use per remembered fill is given back, the last brought first; with no fill list the pairs
// are just cleared.
void CSpMatrixBgStyleObject::ReleaseImported(TStyleRemapCache* cache) {
    if (!cache) return;
    CDrawStyleList* fills = Fills();
    for (auto p = cache->pairs.rbegin(); p != cache->pairs.rend(); ++p)
        if (p->kind == kRemapFill && FillKnown(fills, p->to)) fills->UseFreeAt(p->to, false);
    cache->pairs.clear();
}

void CSpMatrixBgStyleObject::GetEntryData(const TMatrixEntry& entry, void* out) const {
    // The fill sits behind the 16-bit patch, hence the offset of 2; `out` must have room for an
    // int16_t.
    if (out) std::memcpy(out, entry.data.data() + 2, sizeof(int16_t));
}

bool CSpMatrixBgStyleObject::HasNonPrintingData(const TMatrixEntry* entries, int32_t count) const {
    CDrawStyleList* fills = Fills();
    // Stops at the first entry whose fill says it does not print. Without a fill list the loop is
    // not entered and the answer is false.
    for (int32_t i = 0; fills && i < count; ++i) {
        const TBackgroundRecord record = RecordOf<TBackgroundRecord>(entries[i].data.data());
        CStyle* style = record.fill > 0 ? fills->StyleAt(record.fill, 0) : nullptr;
        // Made anew for each entry, so an earlier fill's answer cannot carry over. A fill that
        // fails to answer the property counts as printing.
        TValue answer;
        if (style && style->GetProperty(kFillPropNonPrinting, &answer, nullptr, false) >= 0 &&
            answer.GetBoolean())
            return true;
    }
    return false;
}
