/*
 * Loads the older run-length formatting lists of a sheet (backgrounds, cell styles, borders) from
 * storage and rewrites them as the nested matrices of new_matrix_list.h. An old list has two
 * halves: elements, which are arrays of entries over position intervals, and a side table that
 * maps intervals of 32-bit keys to element numbers. On reading, FlattenExtra puts the elements
 * into machine byte order and loads the side table; only then can a conversion run. A conversion
 * walks the table with ForEachRecordOfKind, fetches entries through EntriesOf and writes them into
 * a newly allocated target. Backgrounds and cell styles share SpConvertOldList, while borders walk
 * four kinds of keys themselves, because each stored side becomes half of an edge.
 */
#include "extensions/Spreadsheet/model/old_matrix_lists.h"

#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/style_matrices.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/style.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kFieldOldClassIndex = 0x0166C025;
constexpr uint32_t kFieldOldSideCount = 0x0166C035;
constexpr uint32_t kFieldOldEntrySize = 0x0166C045;
// Entry sizes count two 16-bit bounds (first and end) before the data, so 8 leaves 4 data bytes
// and 12 leaves 8.
constexpr int16_t kBackgroundTreeEntry = 8;
constexpr int16_t kCellStylesTreeEntry = 12;
constexpr int16_t kBorderListEntry = 8;
// A side table larger than this is not a sheet's: every row of every plane of four kinds.
constexpr int32_t kMostSideRecords = 1 << 22;
// Three 32-bit numbers: start key, end key and element number.
constexpr int32_t kSideRecordBytes = 12;
// Keys are stored without their top three bits in the packed form of the table.
constexpr uint32_t kKeyKindStep = 0x20000000;
// Unpacking adds no further step from here on: a key below this limit grows to less than
// 0xE0000000, so the addition cannot wrap around 32 bits.
constexpr uint32_t kKeyKindLimit = 0xC0000000;
constexpr int32_t kLineEnd = kSpEndLine;

void Swap16At(uint8_t* p) {
    std::swap(p[0], p[1]);
}

void Swap32At(uint8_t* p) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

// Copied bytewise because the entry bytes come from a plain byte buffer; the result is signed.
int16_t Get16(const uint8_t* p) {
    int16_t v = 0;
    std::memcpy(&v, p, 2);
    return v;
}

CObject* MakeStoredBackgroundTree(const RItem& item, TClassInstanceSize size) {
    return new CBackgroundTree(item, size);
}
CObject* MakeStoredCellStylesTree(const RItem& item, TClassInstanceSize size) {
    return new CCellStylesTree(item, size);
}
CObject* MakeStoredBorderList(const RItem& item, TClassInstanceSize size) {
    return new CBorderList(item, size);
}

// The plane and position of a key of the kind.
bool PlaneOf(uint32_t key, int32_t kind, int32_t* plane, int32_t* position) {
    // The low 15 bits are the position, the bits above them the plane plus 0x4000 per kind. Key
    // 0x20010005 shifted gives 0x4002, which for kind 1 is plane 2, position 5. Asked for another
    // kind, the same key gives a plane outside the sheet and so false. Both outputs are written
    // even then.
    const int32_t high = static_cast<int32_t>(key >> 15) - kind * 0x4000;
    *plane = high;
    *position = static_cast<int32_t>(key & 0x7FFF);
    return high >= 1 && high <= kSpLastLine;
}

// Each record of the kind with its plane and its position interval first..end-1 (cut to the
// sheet), in table order.
template <class Take>
void ForEachRecordOfKind(const CSpMatrixList* list, int32_t kind, Take take) {
    for (const TSpMatrixSideRecord& r : list->SideTable()) {
        int32_t plane = 0, first = 0, planeEnd = 0, last = 0;
        // This also filters by kind, since a key of another kind yields a plane out of range.
        if (!PlaneOf(r.start, kind, &plane, &first)) continue;
        if (r.end <= r.start) continue;
        // A record that runs into the next plane ends with its own plane.
        PlaneOf(r.end - 1, kind, &planeEnd, &last);
        // The end key is exclusive, so the plane is taken from the key before it. A last position
        // of 7 gives end 8.
        const int32_t end = planeEnd == plane ? last + 1 : kLineEnd;
        // A key can carry position 0, but cells start at 1.
        first = std::max(first, 1);
        if (first >= std::min(end, kLineEnd)) continue;
        take(r, plane, first, std::min(end, kLineEnd));
    }
}

} // namespace

// ---- the old list ----

TClass CSpMatrixList::sClass(kCSpMatrixListClassTag, kCVarListClassTag, 0,
                             &CSpMatrixList::RegisterClass);

// Registered without a maker function and without fields: the base is not created from storage,
// and each concrete list passes its own maker and adds the shared fields to its own class record.
void CSpMatrixList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpMatrixList), nullptr);
}

void CSpMatrixList::AddOldListFields(int32_t c) {
    gClassList->AddField(c, kFieldOldClassIndex, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CSpMatrixList, classIndex));
    gClassList->AddField(c, kFieldOldSideCount, kTypeInt32, 0,
                         VL_FIELD_OFFSET(CSpMatrixList, sideCount));
    gClassList->AddField(c, kFieldOldEntrySize, kTypeInt16, 0,
                         VL_FIELD_OFFSET(CSpMatrixList, entrySize));
}

CSpMatrixList::CSpMatrixList(const CObject* owner, int16_t size)
    : CVarList(owner, 1, 8, 0, 0), entrySize(size) {}

CSpMatrixList::CSpMatrixList(const RItem& item, TClassInstanceSize size) : CVarList(item, size) {}

// Keeps sideCount, which is a stored field, equal to the table's length, and restarts the lookup
// hint, which would otherwise point into the old table.
void CSpMatrixList::SetSideTable(std::vector<TSpMatrixSideRecord> table) {
    sideTable = std::move(table);
    sideCount = static_cast<int32_t>(sideTable.size());
    lastFound = 0;
}

// Expects a sideCount already checked by the caller, as it reserves memory for that many records
// at once. The entry's length alone tells the two stored forms apart: exactly 12 bytes per record
// means plain numbers, any other length packed ones.
std::vector<TSpMatrixSideRecord> CSpMatrixList::ReadSideTable(TStream& s, uint32_t length,
                                                              int32_t sideCount) {
    std::vector<TSpMatrixSideRecord> table;
    table.reserve(static_cast<size_t>(sideCount));
    if (length == static_cast<uint32_t>(sideCount) * kSideRecordBytes) {
        for (int32_t i = 0; i < sideCount; ++i) {
            TSpMatrixSideRecord r;
            s >> r.start >> r.end >> r.element;
            table.push_back(r);
        }
    } else {
        // Packed numbers: the keys lost their top three bits, which the running maximum gives
        // back (a key below it belongs to the next kind; one equal to it is the start of a
        // record that touches the one before).
        uint32_t most = 0;
        // Works only because the keys were stored in ascending order, each record's start before
        // its end. After 0x00010005 a packed 0x00008003 is smaller, so one step is added and it
        // becomes 0x20008003: kind 1, plane 1, position 3. The running maximum carries over from
        // record to record.
        const auto key = [&](uint32_t k) {
            while (k < most && k < kKeyKindLimit)
                k += kKeyKindStep;
            if (k > most) most = k;
            return k;
        };
        for (int32_t i = 0; i < sideCount; ++i) {
            TSpMatrixSideRecord r;
            r.start = key(s.ReadPackedUInt32());
            r.end = key(s.ReadPackedUInt32());
            r.element = static_cast<int32_t>(s.ReadPackedUInt32());
            table.push_back(r);
        }
    }
    return table;
}

// The base class goes first, since the code below needs the elements and stored fields in place.
// Phases other than reading extra data need nothing more here.
void CSpMatrixList::FlattenExtra(int16_t phase, void* parameterBlock) {
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    CVarList::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenReadExtra || !pb) return;
    // Checked before either number is used: entrySize is the step of the loops over an element and
    // sideCount sizes the table. An entry has 4 bytes of bounds and 2 to 12 of data, 12 being the
    // largest record a new matrix keeps.
    if (sideCount < 0 || sideCount > kMostSideRecords || entrySize < 6 || entrySize > 16)
        ThrowError(kStatusBadCluster);
    // The elements in the machine's byte order.
    if (pb->ReversesValues()) {
        std::vector<uint8_t> bytes;
        for (int32_t i = 1; i <= Count(); ++i) {
            const uint32_t size = ElementSize(i);
            bytes.resize(size);
            uint32_t got = 0;
            GetAt(i, bytes.data(), size, &got);
            // Both bounds are swapped here, while the data's layout is known only to the concrete
            // class. Bytes at the end too few for an entry are written back as they were.
            for (uint32_t at = 0; at + static_cast<uint32_t>(entrySize) <= got; at += entrySize) {
                Swap16At(&bytes[at]);
                Swap16At(&bytes[at + 2]);
                SwapEntryData(&bytes[at + 4]);
            }
            ReplaceAt(i, bytes.data(), got);
        }
    }
    sideTable.clear();
    if (sideCount == 0) return;
    if (pb->stream && pb->inFieldWalk && pb->FindAdditionalData(kEntryOldMatrixSideTable)) {
        // The length must be read before the records, as it selects their form. A packed number
        // takes at least one byte, hence three per record.
        const uint32_t length = pb->ReadEntryLength();
        // Every record takes three bytes at least.
        if (length < static_cast<uint32_t>(sideCount) * 3) ThrowError(kStatusBadCluster);
        sideTable = ReadSideTable(*pb->stream, length, sideCount);
    } else {
        // With no stored entry to read, the table still gets sideCount records, so that the two
        // agree.
        sideTable.assign(static_cast<size_t>(sideCount), TSpMatrixSideRecord{});
    }
}

// Returns the element number whose key interval holds the key, or -1 in a gap or past the end.
// Needs the table in ascending order.
int32_t CSpMatrixList::Lookup(uint32_t key) const {
    // Neighbouring keys tend to fall in the same or a later record, so the search resumes at the
    // last hit unless the key lies before it. The hint moves even though the method is const.
    size_t from = lastFound < sideTable.size() && key >= sideTable[lastFound].start ? lastFound : 0;
    for (size_t i = from; i < sideTable.size(); ++i)
        if (sideTable[i].end > key) {
            // This is the first record ending after the key, so if it starts later the key lies in
            // a gap. With records 10..20 and 30..40 (ends exclusive), 15 finds the first, while 20
            // and 25 give -1.
            if (sideTable[i].start > key) return -1;
            lastFound = i;
            return sideTable[i].element;
        }
    return -1;
}

int32_t CSpMatrixList::HighestPlane() const {
    if (sideTable.empty()) return 0;
    // In an ascending table a last record of kind 0 means that all are of kind 0, so its plane is
    // the highest.
    if (sideTable.back().start < kKeyKindStep)
        return static_cast<int32_t>(sideTable.back().start >> 15);
    int32_t most = 0;
    // With several kinds the last record only has the highest plane of its own kind, so every
    // record is looked at with the kind bits masked off: 0x20010005 gives 0x4002 and then plane 2.
    for (const TSpMatrixSideRecord& r : sideTable)
        most = std::max(most, static_cast<int32_t>((r.start >> 15) & 0x3FFF));
    return most;
}

// The entries' data pointers point into the caller's buffer, so they hold only until it is next
// resized or freed. Element numbers start at 1; one out of range gives no entries.
std::vector<CSpMatrixList::TEntry> CSpMatrixList::EntriesOf(int32_t element,
                                                            std::vector<uint8_t>* buffer) {
    std::vector<TEntry> out;
    if (element < 1 || element > Count() || entrySize < 4) return out;
    const uint32_t size = ElementSize(element);
    buffer->resize(size);
    uint32_t got = 0;
    GetAt(element, buffer->data(), size, &got);
    for (uint32_t at = 0; at + static_cast<uint32_t>(entrySize) <= got; at += entrySize)
        out.push_back(
            {Get16(buffer->data() + at), Get16(buffer->data() + at + 2), buffer->data() + at + 4});
    return out;
}

// Converts the records of kind 0. The callback turns one entry's data into a new record, or gives
// the record for a gap when its entry is null. Rows without a side record keep the default that
// the caller set in the target beforehand.
void SpConvertOldList(CSpMatrixList* old, CSpNewMatrixList* into,
                      void (*record)(const uint8_t*, uint8_t*, void*), void* context) {
    std::vector<uint8_t> buffer;
    ForEachRecordOfKind(
        old, 0, [&](const TSpMatrixSideRecord& r, int32_t plane, int32_t first, int32_t end) {
            const std::vector<CSpMatrixList::TEntry> entries = old->EntriesOf(r.element, &buffer);
            // A record naming no existing element leaves its rows at the target's default, unlike
            // an existing but empty element, whose rows all become gaps.
            if (r.element < 1 || r.element > old->Count()) return;
            const auto rows = [&](int32_t c0, int32_t c1) {
                return T3DRange::Of(static_cast<int16_t>(c0), static_cast<int16_t>(first),
                                    static_cast<int16_t>(plane), static_cast<int16_t>(c1),
                                    static_cast<int16_t>(end), static_cast<int16_t>(plane + 1));
            };
            TMatrixRecord bytes{};
            // The gaps hold no data; each entry one run, an overlapping one cut to start where the
            // one before ended.
            record(nullptr, bytes.data(), context);
            // The whole width is written first and the entries over it, so that cells between
            // entries get the gap record and not the target's default.
            into->SetRangeData(rows(1, kLineEnd), bytes.data());
            int32_t reached = 1;
            for (const CSpMatrixList::TEntry& e : entries) {
                // Entries 1..5 and 3..8 (ends exclusive) are written as 1..5 and 5..8: the earlier
                // entry wins. An entry wholly inside what is already covered is skipped.
                const int32_t from = std::max<int32_t>(std::max<int32_t>(e.first, 1), reached);
                const int32_t to = std::min<int32_t>(e.end, kLineEnd);
                if (from >= to) continue;
                // Cleared so that nothing of the previous entry stays in bytes the callback does
                // not write.
                bytes.fill(0);
                record(e.data, bytes.data(), context);
                into->SetRangeData(rows(from, to), bytes.data());
                reached = to;
            }
        });
}

// ---- backgrounds ----

TClass CBackgroundTree::sClass(kCBackgroundTreeClassTag, kCSpMatrixListClassTag, 0,
                               &CBackgroundTree::RegisterClass);

void CBackgroundTree::RegisterClass() {
    AddOldListFields(
        gClassList->RegisterClass(&sClass, 0, sizeof(CBackgroundTree), &MakeStoredBackgroundTree));
}

CBackgroundTree::CBackgroundTree(const CObject* owner)
    : CSpMatrixList(owner, kBackgroundTreeEntry) {}

CBackgroundTree::CBackgroundTree(const RItem& item, TClassInstanceSize size)
    : CSpMatrixList(item, size) {}

void CBackgroundTree::SwapEntryData(uint8_t* data) const {
    Swap16At(data);
    Swap16At(data + 2);
}

// The default fill serves only cells that no side record reaches; gaps within a stored row get
// fill 0.
CSpMatrixBgStyleList* CBackgroundTree::ConvertToBgMatrix(CSpContents* sheet, int16_t defaultFill) {
    auto* list = new CSpMatrixBgStyleList(sheet, sheet);
    const TBackgroundRecord fallback{0, defaultFill};
    list->InitializeMatrix(&fallback);
    struct TContext {
        CSpMatrixBgStyleList* list;
        CDrawStyleList* styles;
    } context{list, DrawStyleListOf(sheet)};
    SpConvertOldList(
        this, list,
        [](const uint8_t* entry, uint8_t* out, void* c) {
            auto* ctx = static_cast<TContext*>(c);
            // Only the first 16-bit value of the entry's data, the fill, is carried over; the
            // patch is not taken from the entry.
            TBackgroundRecord r{0, 0};
            if (entry) {
                r.fill = Get16(entry);
                CStyle* style =
                    r.fill > 0 && ctx->styles ? ctx->styles->StyleAt(r.fill, 0) : nullptr;
                // A gradient fill takes a new patch for each entry converted, so all cells of one
                // entry share it while separate entries with the same fill do not.
                if (style && style->IsA(kCGradientFillClassTag)) r.patch = ctx->list->NewPatch();
            }
            std::memcpy(out, &r, sizeof r);
        },
        &context);
    return list;
}

// ---- cell styles ----

TClass CCellStylesTree::sClass(kCCellStylesTreeClassTag, kCSpMatrixListClassTag, 0,
                               &CCellStylesTree::RegisterClass);

void CCellStylesTree::RegisterClass() {
    AddOldListFields(
        gClassList->RegisterClass(&sClass, 0, sizeof(CCellStylesTree), &MakeStoredCellStylesTree));
}

CCellStylesTree::CCellStylesTree(const CObject* owner)
    : CSpMatrixList(owner, kCellStylesTreeEntry) {}

CCellStylesTree::CCellStylesTree(const RItem& item, TClassInstanceSize size)
    : CSpMatrixList(item, size) {}

// Must match the layout of the 8 data bytes: two 16-bit values followed by a 32-bit one.
void CCellStylesTree::SwapEntryData(uint8_t* data) const {
    Swap16At(data);
    Swap16At(data + 2);
    Swap32At(data + 4);
}

CSpMatrixCellStyleList* CCellStylesTree::ConvertToNewML(CSpContents* sheet,
                                                        const TCellStyle& defaultStyle) {
    auto* list = new CSpMatrixCellStyleList(sheet, sheet);
    list->InitializeMatrix(&defaultStyle);
    SpConvertOldList(
        this, list,
        [](const uint8_t* entry, uint8_t* out, void*) {
            TCellStyle style;
            // The stored data is copied as it stands, so TCellStyle has to keep that layout. For a
            // gap the default-constructed style is used, not defaultStyle.
            if (entry) std::memcpy(&style, entry, sizeof style);
            std::memcpy(out, &style, sizeof style);
        },
        nullptr);
    return list;
}

// ---- borders ----

TClass CBorderList::sClass(kCBorderListClassTag, kCSpMatrixListClassTag, 0,
                           &CBorderList::RegisterClass);

void CBorderList::RegisterClass() {
    AddOldListFields(
        gClassList->RegisterClass(&sClass, 0, sizeof(CBorderList), &MakeStoredBorderList));
}

CBorderList::CBorderList(const CObject* owner) : CSpMatrixList(owner, kBorderListEntry) {}

CBorderList::CBorderList(const RItem& item, TClassInstanceSize size) : CSpMatrixList(item, size) {}

void CBorderList::SwapEntryData(uint8_t* data) const {
    Swap16At(data);
    Swap16At(data + 2);
}

// Starts from edges holding the default border and overlays the stored sides kind by kind. Gaps
// need no writing, so SpConvertOldList, which fills them, is not used.
CSpMatrixBorderMgr* CBorderList::ConvertToBorderMgr(CSpContents* sheet, int16_t defaultBorder) {
    auto* manager = new CSpMatrixBorderMgr(sheet, sheet);
    manager->SetDefaultBorderStyle(defaultBorder);
    manager->CreateVerticalList();
    manager->CreateHorizontalList();
    std::vector<uint8_t> buffer;
    // Kind 0 (top) is side B of the line at its row, kind 1 (bottom) side A of the line after
    // it; kinds 2 (left) and 3 (right) the same in the vertical lines.
    for (int32_t kind = 0; kind < 4; ++kind) {
        CSpMatrixBorderList* list =
            kind < 2 ? manager->SecondBorderList() : manager->FirstBorderList();
        const bool sideA = kind % 2 == 1;
        ForEachRecordOfKind(
            this, kind,
            [&](const TSpMatrixSideRecord& r, int32_t plane, int32_t first, int32_t end) {
                if (r.element < 1 || r.element > Count()) return;
                const int32_t shift = sideA ? 1 : 0;
                for (const TEntry& e : EntriesOf(r.element, &buffer)) {
                    const int32_t from = std::max<int32_t>(e.first, 1);
                    const int32_t to = std::min<int32_t>(e.end, kLineEnd);
                    if (from >= to) continue;
                    TSpBorderSide side;
                    side.style = Get16(e.data);
                    side.partial = static_cast<uint16_t>(Get16(e.data + 2));
                    // An entry without a positive style leaves that side of the edge as it was.
                    if (side.style <= 0) continue;
                    const T3DRange lines = T3DRange::Of(
                        static_cast<int16_t>(from), static_cast<int16_t>(first + shift),
                        static_cast<int16_t>(plane), static_cast<int16_t>(to),
                        static_cast<int16_t>(end + shift), static_cast<int16_t>(plane + 1));
                    // The edge is read, changed and written back, because its other half may
                    // already hold a side from another kind; writing a whole record over the range
                    // would erase it.
                    list->ChangeRangeData(lines, [&](uint8_t* bytes) {
                        TSpBorderEdge edge;
                        std::memcpy(&edge, bytes, sizeof edge);
                        (sideA ? edge.a : edge.b) = side;
                        std::memcpy(bytes, &edge, sizeof edge);
                        return true;
                    });
                }
            });
    }
    return manager;
}
