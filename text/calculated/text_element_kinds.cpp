/*
 * Keeps the elements that calculated text hangs on ranges of a document: formulas, footnotes,
 * editions, markers, small pieces, chapter numbers and floating objects. Each kind is a list over
 * CCalculatedText whose records hold two text pointers in the head and the kind's own numbers
 * behind it. Creating, deleting, cloning and transferring an element must also keep what its
 * record refers to in step, such as shared formats, areas, draw styles, tenants and pointers.
 * Services from elsewhere are reached through calls held in file-level variables, and a step whose
 * required call is unset does nothing. Chapter numbers are rewritten later, from a queued message.
 */
#include "text/calculated/text_element_kinds.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/application.h"
#include "core/strings/string_list.h"
#include "core/streams/temp_stream.h"
#include "core/number_text/arithmetic.h"
#include "core/numeric/fixed_geometry.h"
#include "core/lists/list.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "components/kernel/containers.h"
#include "components/kernel/tenants.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/message.h"
#include "storage/documents/mivo_document.h"
#include "text/engine/text_contents.h"
#include "text/reflow/reflow_views.h"
#include "storage/item_addresses/address.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

constexpr uint32_t kRecordTypeSimpleRange = 0x15E5140;
// Passed by the footnote and chapter lists. CChapters::Renumber counts by walking the indices
// upwards, so it depends on this order.
constexpr uint16_t kSortedLists = kListKeepSorted | kListFindByCompare;

// One field of a kind's record, behind the element head.
struct TKindField {
    uint32_t tag;
    uint32_t type;
    // The same offset constants are used by TTextElemRecord::Data, SetData and SwapTextElemData,
    // so a field that moves has to move for all of them together.
    int offset;
};

// Registers the record as a class of the given size and adds its fields under the number the class
// list hands back. The class has to exist before its fields, because AddField needs that number.
void RegisterRecord(TStruct* record, int16_t bytes, std::initializer_list<TKindField> fields) {
    const int32_t c = gClassList->RegisterClass(record, 0, bytes, nullptr);
    for (const TKindField& f : fields)
        gClassList->AddField(c, f.tag, f.type, 0, f.offset);
}

// Declared ahead because each TStruct below takes the address of its function, while the function
// in turn passes the address of its TStruct.
void RegisterFormulaRecord();
void RegisterFloatingRecord();
void RegisterFootnoteRecord();
void RegisterEditionRecord();
void RegisterChapterRecord();
void RegisterHyperLinkRecord();
void RegisterSmallPieceRecord();
TStruct sFormulaRecord(kRecordTypeFormulaElem, kRecordTypeTextElem, 0, &RegisterFormulaRecord);
// The floating-object record is in its second class version.
TStruct sFloatingRecord(kRecordTypeFloatingElem, kRecordTypeTextElem, 2, &RegisterFloatingRecord);
TStruct sFootnoteRecord(kRecordTypeFootnoteElem, kRecordTypeTextElem, 0, &RegisterFootnoteRecord);
TStruct sEditionRecord(kRecordTypeEditionElem, kRecordTypeTextElem, 0, &RegisterEditionRecord);
TStruct sChapterRecord(kRecordTypeChapterElem, kRecordTypeTextElem, 0, &RegisterChapterRecord);
TStruct sHyperLinkRecord(kRecordTypeHyperLinkElem, kRecordTypeTextElem, 0,
                         &RegisterHyperLinkRecord);
TStruct sSmallPieceRecord(kRecordTypeSmallPieceElem, kRecordTypeTextElem, 0,
                          &RegisterSmallPieceRecord);

void RegisterFormulaRecord() {
    RegisterRecord(&sFormulaRecord, kFormulaElemBytes, {{0x15EA015, kTypeIndex, kFormulaNumberAt}});
}

// The size is one point field here, but it is two 4-byte numbers in memory: code below reads the
// second one at kFloatingSizeAt + 4. The tenant is an entry number in the list's CTenants, and
// fill and line are indices into the document's draw style list.
void RegisterFloatingRecord() {
    RegisterRecord(&sFloatingRecord, kFloatingElemBytes,
                   {{0x15EA815, kTypePoint, kFloatingSizeAt},
                    {0x15EA825, kTypeIndex, kFloatingTenantAt},
                    {0x15EA835, kTypeIndex16, kFloatingFillAt},
                    {0x15EA845, kTypeIndex16, kFloatingLineAt},
                    {0x15EA855, kTypeFixed, kFloatingInsetAt}});
}

// The text field is a pair of 4-byte text pointers around the note itself. It is separate from the
// range in the element head, which marks the reference in the body, and DeleteTextElem has to deal
// with both.
void RegisterFootnoteRecord() {
    RegisterRecord(&sFootnoteRecord, kFootnoteElemBytes,
                   {{0x15E8815, kRecordTypeSimpleRange, kFootnoteTextAt},
                    {0x15E8825, kTypeIndex16, kFootnoteMarkAt}});
}

void RegisterEditionRecord() {
    RegisterRecord(&sEditionRecord, kEditionElemBytes,
                   {{0x15E9815, kTypeIndex, kEditionSectionAt}});
}

void RegisterChapterRecord() {
    RegisterRecord(&sChapterRecord, kChapterElemBytes,
                   {{0x15E9015, kTypeIndex16, kChapterFormatAt}});
}

void RegisterHyperLinkRecord() {
    RegisterRecord(&sHyperLinkRecord, kHyperLinkElemBytes,
                   {{0x1610015, kTypeIndex, kHyperLinkUrlAt},
                    {0x1610025, kTypeIndex, kHyperLinkComponentAt},
                    {0x1610035, kTypeIndex, kHyperLinkObjectAt}});
}

// The area is an index into CSmallPieces::areas, counted from 1, with 0 for a part that has no
// area.
void RegisterSmallPieceRecord() {
    RegisterRecord(&sSmallPieceRecord, kSmallPieceElemBytes,
                   {{0x15EB015, kTypeIndex16, kSmallPieceAreaAt},
                    {0x15EB025, kTypeUInt16, kSmallPieceFlagsAt},
                    {0x15EB035, kTypeUInt32, kSmallPieceAddressAt}});
}

// The 16- and 32-bit numbers of each kind's data: offset and width.
struct TNumberAt {
    int offset;
    // Either 2 or 4 in the tables below.
    int width;
};

} // namespace

// Reverses the bytes of each number in the kind's data in place, so a second call restores the
// record. With width 2, the bytes 12 34 become 34 12. The numbers in the element head are not
// touched here. A field added to a record needs an entry in the matching table, or it keeps its
// old byte order.
void SwapTextElemData(uint32_t kind, uint8_t* record) {
    static const std::initializer_list<TNumberAt> formula = {{kFormulaNumberAt, 4}};
    // The size is listed as two numbers of 4 bytes. Reversing its 8 bytes in one go would also
    // exchange width and height.
    static const std::initializer_list<TNumberAt> floating = {
        {kFloatingSizeAt, 4}, {kFloatingSizeAt + 4, 4}, {kFloatingTenantAt, 4},
        {kFloatingFillAt, 2}, {kFloatingLineAt, 2},     {kFloatingInsetAt, 4}};
    // As with a point, the two pointers of the note's range are turned one by one so that start
    // and end keep their places.
    static const std::initializer_list<TNumberAt> footnote = {
        {kFootnoteTextAt, 4}, {kFootnoteTextAt + 4, 4}, {kFootnoteMarkAt, 2}};
    static const std::initializer_list<TNumberAt> edition = {{kEditionSectionAt, 4}};
    static const std::initializer_list<TNumberAt> chapter = {{kChapterFormatAt, 2}};
    static const std::initializer_list<TNumberAt> smallPiece = {
        {kSmallPieceAreaAt, 2}, {kSmallPieceFlagsAt, 2}, {kSmallPieceAddressAt, 4}};
    static const std::initializer_list<TNumberAt> hyperLink = {
        {kHyperLinkUrlAt, 4}, {kHyperLinkComponentAt, 4}, {kHyperLinkObjectAt, 4}};
    const std::initializer_list<TNumberAt>* numbers = nullptr;
    switch (kind) {
    case kElemKindFormula:
        numbers = &formula;
        break;
    case kElemKindFloating:
        numbers = &floating;
        break;
    case kElemKindFootnote:
        numbers = &footnote;
        break;
    case kElemKindEdition:
        numbers = &edition;
        break;
    case kElemKindChapter:
        numbers = &chapter;
        break;
    case kElemKindHyperLink:
        numbers = &hyperLink;
        break;
    case kElemKindSmallPiece:
        numbers = &smallPiece;
        break;
    default:
        // A kind without a table, such as a marker, has no numbers of its own to turn.
        return;
    }
    for (const TNumberAt& n : *numbers)
        std::reverse(record + n.offset, record + n.offset + n.width);
}

// Each kind: its class record (no fields of its own yet) and its constructor for a text.
#define VL_DEFINE_TEXT_ELEMENT_KIND(Name, Tag, KindNumber_, Bytes, Flags, RecordType)              \
    TClass Name::sClass(Tag, kCCalculatedTextClassTag, 0, &Name::RegisterClass);                   \
    void Name::RegisterClass() {                                                                   \
        gClassList->RegisterClass(&sClass, 0, sizeof(Name), &Name::Make);                          \
    }                                                                                              \
    Name::Name(CObject* text) : CCalculatedText(text, KindNumber_, Bytes, Flags, RecordType) {}

// These four kinds need nothing beyond the common list, so the macro makes the whole class.
// Footnotes differ in passing kSortedLists, and markers in naming the plain kRecordTypeTextElem,
// as they have no record type of their own above.
VL_DEFINE_TEXT_ELEMENT_KIND(CFormulas, kCFormulasClassTag, kElemKindFormula, kFormulaElemBytes,
                            kListReuseSlots, kRecordTypeFormulaElem)
VL_DEFINE_TEXT_ELEMENT_KIND(CFootnotes, kCFootnotesClassTag, kElemKindFootnote, kFootnoteElemBytes,
                            kSortedLists, kRecordTypeFootnoteElem)
VL_DEFINE_TEXT_ELEMENT_KIND(CWordEditions, kCWordEditionsClassTag, kElemKindEdition,
                            kEditionElemBytes, kListReuseSlots, kRecordTypeEditionElem)
VL_DEFINE_TEXT_ELEMENT_KIND(CTextMarkersList, kCTextMarkersListClassTag, kElemKindMarker,
                            kMarkerElemBytes, kListReuseSlots, kRecordTypeTextElem)
namespace {

// While this is null, ForceRecalc and ForceOneRecalc return without doing anything.
CFormulas::TRecalcCall gFormulaRecalcCall = nullptr;
// Finds the formula list of the destination text. It is set together with the transfer call below,
// and TransferSinglePart needs both.
CFormulas::TListCall gFormulaListCall = nullptr;
CFormulas::TTransferCall gFormulaTransferCall = nullptr;
// Bits of CTextBlockList::CompareRanges: the ranges overlap, the first lies inside the second.
constexpr int32_t kRangesOverlap = 0x01;
constexpr int32_t kRangeInside = 0x02;

// Makes the copy of an element in the destination list and puts it in its stored form; its
// pointers are freed when that throws. 0 when the list makes none.
uint32_t CreateCopiedElement(CCalculatedText* into, CTextBlockList* blocks, TTextElemRecord* made) {
    uint32_t id = 0;
    try {
        // The callers clone the two pointers just before coming here. Until an element has taken
        // them nothing else refers to them, which is why both failure paths below have to free
        // them.
        id = into->CreateTextElem(made);
    } catch (...) {
        blocks->FreeTP(made->head.range.start);
        blocks->FreeTP(made->head.range.end);
        throw;
    }
    if (id == 0) {
        // Not taken: the pointers made for it are no one's.
        blocks->FreeTP(made->head.range.start);
        blocks->FreeTP(made->head.range.end);
        return 0;
    }
    // Works on the caller's record. The callers therefore store `made` again with ReplaceTextElem
    // after their last changes to it, or the list would keep the earlier form.
    into->PrepareForPassiveStorage(made);
    return id;
}

} // namespace

// Hands back the call it replaces, so that a caller can put its own in for a while and restore the
// former one afterwards.
CFormulas::TRecalcCall CFormulas::SetRecalcCall(TRecalcCall call) {
    const TRecalcCall previous = gFormulaRecalcCall;
    gFormulaRecalcCall = call;
    return previous;
}

void CFormulas::SetTransferCalls(TListCall list, TTransferCall transfer) {
    gFormulaListCall = list;
    gFormulaTransferCall = transfer;
}

// Copies one formula element onto a range of the destination text, then lets the transfer call
// attach the formula. Every check that can end the method early stands before the pointers are
// cloned, so an early return leaves nothing behind to free.
void CFormulas::TransferSinglePart(uint32_t code, const TTextRange& range, CObject* destination,
                                   uint16_t) {
    TTextElemRecord record;
    if (ElementIndex(code) == 0 || !range.start || !range.end || !destination ||
        !gFormulaListCall || !gFormulaTransferCall || !GetTextElem(code, &record) ||
        !record.head.Valid())
        return;
    auto* intoText = dynamic_cast<ITextContents*>(destination);
    CTextBlockList* intoBlocks = intoText ? intoText->TextBlocks() : nullptr;
    CCalculatedText* into = intoBlocks ? gFormulaListCall(destination) : nullptr;
    if (!into) return;
    TTextRange ordered = range;
    // The range may come with its ends the wrong way round. They have to be in order first,
    // because the start is cloned with kTPAfter and the end without it.
    intoText->OrderRange(&ordered);
    CTPList* tps = intoBlocks->TPList();
    TTextElemRecord made;
    made.head.range.start = tps->CloneTP(ordered.start, kTPAfter, 0);
    made.head.range.end = tps->CloneTP(ordered.end, 0, 0);
    made.head.range.kind = record.head.range.kind;
    made.head.range.kindExtra = record.head.range.kindExtra;
    // A busy mark describes the state of the source element, so the copy starts without it. The
    // other flags are carried over.
    made.head.flags = static_cast<uint16_t>(record.head.flags & ~kElemBusy);
    // The service gives the copy its own number when it takes the formula over.
    made.SetData<int32_t>(kFormulaNumberAt, 0);
    const uint32_t id = CreateCopiedElement(into, intoBlocks, &made);
    if (id == 0) return;
    // The transfer call receives just the two texts and the two element codes. Whatever it reads
    // of the copy comes from the list, so the finished record must be stored before the call.
    into->ReplaceTextElem(id, &made);
    gFormulaTransferCall(Owner(), code, destination, id);
}

// A formula number of 0 means that no formula is attached yet, as in a copy that
// TransferSinglePart has just made, and such an element is passed over.
void CFormulas::ForceOneRecalc(const TTextElemRecord& record) {
    if (!record.head.Valid() || !gFormulaRecalcCall || !Owner()) return;
    const auto formula = record.Data<uint32_t>(kFormulaNumberAt);
    if (formula != 0) gFormulaRecalcCall(Owner(), formula);
}

// Recalculates the formulas whose range meets the given one. The records are gathered in a first
// walk and recalculated in a second loop, so the iterator is no longer in use when a recalculation
// changes the list.
void CFormulas::ForceRecalc(const TTextRange& range) {
    CTextBlockList* blocks = Blocks();
    if (!range.start || !range.end || !blocks || !gFormulaRecalcCall) return;
    // The numbers first: a recalculation may rewrite the list.
    std::vector<TTextElemRecord> touched;
    TTextElemIter walk(this);
    TTextElemRecord record;
    while (walk.NextValid(&record)) {
        TTextRange over = record.head.Range();
        // An element's pointers can stand in either order in the text. They are put in order
        // before the comparison, on a local copy, so the stored record keeps its own order.
        if (blocks->PosOfTP(over.start) > blocks->PosOfTP(over.end))
            std::swap(over.start, over.end);
        // The element's range is the first argument, so the second bit reports an element lying
        // inside the given range. Either bit is enough.
        if (blocks->CompareRanges(over, range) & (kRangesOverlap | kRangeInside))
            touched.push_back(record);
    }
    for (const TTextElemRecord& one : touched)
        ForceOneRecalc(one);
}

// Written out instead of made by the macro, because this class registers a field and builds its
// area list in the constructor.
TClass CSmallPieces::sClass(kCSmallPiecesClassTag, kCCalculatedTextClassTag, 0,
                            &CSmallPieces::RegisterClass);
void RegisterSmallTextInfoRecord();
TStruct sSmallTextInfoRecord(kRecordTypeSmallTextInfo, 0, 0, &RegisterSmallTextInfoRecord);

void RegisterSmallTextInfoRecord() {
    RegisterRecord(&sSmallTextInfoRecord, sizeof(TSmallTextInfo),
                   {{kFieldSmallTextInfoSize, kTypePoint, 0}});
}

void RegisterSmallPiecesFields(int32_t cls) {
    gClassList->AddField(cls, kFieldSmallPiecesAreas, kCUseFixedListClassTag, 0,
                         VL_FIELD_OFFSET(CSmallPieces, areas));
}

void CSmallPieces::RegisterClass() {
    RegisterSmallPiecesFields(
        gClassList->RegisterClass(&sClass, 0, sizeof(CSmallPieces), &CSmallPieces::Make));
}

// Parts of equal size share one entry in `areas`. InsertIfNotThere finds or adds the entry and
// takes a use of it, and DeleteAt gives one use back, so each record with an index of 1 or more
// stands for one use.
CSmallPieces::CSmallPieces(CObject* text)
    : CCalculatedText(text, kElemKindSmallPiece, kSmallPieceElemBytes, kListReuseSlots,
                      kRecordTypeSmallPieceElem),
      areas(this, sizeof(TSmallTextInfo), 0, 4, 0, kRecordTypeSmallTextInfo) {}

// Creates a part with the given area, or with a default TSmallTextInfo when `area` is null. The
// area goes in first because the stored record must already carry its index, and the use just
// taken is given back if creating the element throws.
uint32_t CSmallPieces::CreateElem(TTextElemRecord* record, const TSmallTextInfo* area) {
    const TSmallTextInfo size = area ? *area : TSmallTextInfo{};
    const int32_t index = areas.InsertIfNotThere(&size);
    record->SetData<int16_t>(kSmallPieceAreaAt, static_cast<int16_t>(index));
    try {
        return CCalculatedText::CreateTextElem(record);
    } catch (...) {
        areas.DeleteAt(index);
        throw;
    }
}

// The result says whether the element is valid, not whether it has an area. A valid part whose
// index is 0, or whose entry has no uses left, returns true with an empty size in `out`.
bool CSmallPieces::GetArea(const TTextElemRecord& record, TSmallTextInfo* out) {
    *out = {};
    if (!record.head.Valid()) return false;
    const int32_t index = record.Data<int16_t>(kSmallPieceAreaAt);
    if (index >= 1 && areas.UseCountAt(index) > 0) areas.GetAt(index, out);
    return true;
}

bool CSmallPieces::GetArea(uint32_t part, TSmallTextInfo* out) {
    TTextElemRecord record;
    if (!GetTextElem(part, &record)) {
        *out = {};
        return false;
    }
    return GetArea(record, out);
}

// Gives a part another area and returns true if that changed something. An invalid part or an area
// equal to the present one returns false, and the record is then not written.
bool CSmallPieces::AreaChange(uint32_t part, const TSmallTextInfo& size) {
    TTextElemRecord record;
    if (!GetTextElem(part, &record) || !record.head.Valid()) return false;
    const int32_t old = record.Data<int16_t>(kSmallPieceAreaAt);
    if (old >= 1 && areas.UseCountAt(old) > 0) {
        TSmallTextInfo current;
        areas.GetAt(old, &current);
        if (current == size) return false;
    }
    // The new area goes in before the old use is given up, so an insertion that throws leaves the
    // part with its old area intact. A part moving from entry 2 to entry 3 takes a use of 3, gives
    // one of 2 back, and then stores 3.
    const int32_t index = areas.InsertIfNotThere(&size);
    if (old >= 1) areas.DeleteAt(old);
    record.SetData<int16_t>(kSmallPieceAreaAt, static_cast<int16_t>(index));
    ReplaceTextElem(part, &record);
    return true;
}

void CSmallPieces::DeleteTextElem(uint32_t code, bool deleteText, bool keepSlot) {
    TTextElemRecord record;
    // The record has to be read now, because the area index in it can no longer be fetched once
    // the element is deleted. The use is returned after the deletion, so a deletion that throws
    // keeps element and area together.
    const bool valid = GetTextElem(code, &record) && record.head.Valid();
    CCalculatedText::DeleteTextElem(code, deleteText, keepSlot);
    if (!valid) return;
    const int32_t index = record.Data<int16_t>(kSmallPieceAreaAt);
    if (index >= 1) areas.DeleteAt(index);
}

CObject* CSmallPieces::Clone(TClonePB* pb) {
    // The parts go along with a whole copy of their text or a piece of it, never alone.
    if (pb && pb->value1 != 0 && pb->value1 != kClonePurposePiece)
        ThrowError(kStatusCloneRequestRefused);
    CObject* result = CCalculatedText::Clone(pb);
    if (pb->phase != kClonePassMake || !result || result == this) return result;
    auto* copy = static_cast<CSmallPieces*>(result);
    // The records in the copy still carry indices into the source's areas. They are translated
    // below while the copy's list is empty; a list that already holds areas is left alone, so that
    // no use is counted twice.
    if (copy->areas.Count() > 0) return result;
    TTextElemIter it(copy);
    TTextElemRecord record;
    while (it.NextValid(&record)) {
        TSmallTextInfo size;
        const int32_t index = record.Data<int16_t>(kSmallPieceAreaAt);
        // Stays 0, meaning no area, when the source index names no entry in use.
        int32_t copied = 0;
        if (index >= 1 && areas.UseCountAt(index) > 0) {
            areas.GetAt(index, &size);
            copied = copy->areas.InsertIfNotThere(&size);
        }
        // Indices can differ because the copy's list is filled in the order of the walk. If entry
        // 1 of the source is free and a record points to 2, its area may become entry 1 of the
        // copy, and the record must then be rewritten.
        if (copied == index) continue;
        record.SetData<int16_t>(kSmallPieceAreaAt, static_cast<int16_t>(copied));
        copy->ReplaceTextElem(it.CurrentCode(), &record);
    }
    return result;
}

// Checks a stored list against its text and throws kStatusBadCluster at the first part that does
// not fit. The order matters: pointers are known to be live before their positions are asked for,
// and positions are known to lie in the text before a character is read there.
void CSmallPieces::CheckStoredParts() {
    CTextBlockList* blocks = Blocks();
    if (!blocks) return;
    const int32_t length = blocks->TextLength();
    CTPList* tps = blocks->TPList();
    TTextElemIter it(this);
    TTextElemRecord record;
    while (it.NextValid(&record)) {
        // A part whose pointers the stored text does not hold lies outside the text.
        if (!tps->IsLiveTP(record.head.range.start) || !tps->IsLiveTP(record.head.range.end))
            ThrowError(kStatusBadCluster);
        // Index 0 is allowed and means no area. An index above 0 must name an existing entry that
        // still has a use.
        const int32_t area = record.Data<int16_t>(kSmallPieceAreaAt);
        if (area < 0 || area > areas.Count() || (area > 0 && areas.UseCountAt(area) <= 0))
            ThrowError(kStatusBadCluster);
        const int32_t start = blocks->PosOfTP(record.head.range.start);
        const int32_t end = blocks->PosOfTP(record.head.range.end);
        // The end is the position of the separator behind the part, not part of its range, so a
        // character must exist there. In a text of length 10 an end of 9 passes and 10 does not.
        // An empty part, with start equal to end, is accepted.
        if (start < 0 || start > end || end >= length) ThrowError(kStatusBadCluster);
        TBlockCursor cursor(blocks, end);
        if (cursor.CurrentChar() != kPartSeparator) ThrowError(kStatusBadCluster);
    }
}

// ---- chapter numbers ----

namespace {

// While this is null, ParseChapterFormat gives no codes and each number shows its format string as
// it was written.
CChapters::TCompileCall gChapterCompileCall = nullptr;
CChapters::TPartitionsCall gChapterPartitionsCall = nullptr;
CChapters::TListCall gChapterListCall = nullptr;

// The level codes of a compiled format.
constexpr int32_t kChapterCodeBytes = 4;
// Renumber reads the four bytes of a code as operation, style and a 16-bit value. An operation not
// named here shows the counter without changing it, and a style not named here shows plain digits.
constexpr uint8_t kChapterOpIncrement = 2;
constexpr uint8_t kChapterOpSet = 3;
constexpr uint8_t kChapterOpHide = 4;
constexpr uint8_t kChapterStyleLower = 2;
constexpr uint8_t kChapterStyleUpper = 3;
constexpr uint8_t kChapterStyleLowerRoman = 6;
constexpr uint8_t kChapterStyleUpperRoman = 7;
// A letter level of a multiple of 26 shows this in place of a letter.
constexpr char16_t kNonBreakingHyphen = u'\u2011';
constexpr int32_t kLetters = 26;
// The longest format that is compiled, in bytes of UTF-16.
constexpr size_t kMaxFormatBytes = 512;

// Receives the message that RequestRecalc posts to this list. The element named in the message is
// not looked at, since pendingRecalc already holds the lowest index asked for and may have fallen
// since the message was posted.
uintptr_t RenumberHandler(CObject* self, TMessage*) {
    static_cast<CChapters*>(self)->Renumber();
    return 0;
}

} // namespace

TClass CChapters::sClass(kCChaptersClassTag, kCCalculatedTextClassTag, 0,
                         &CChapters::RegisterClass);

void RegisterChaptersFields(int32_t cls) {
    gClassList->AddField(cls, kFieldChapterFormats, kCStrListClassTag, 0,
                         VL_FIELD_OFFSET(CChapters, formats));
}

// Besides the class and its field, this ties kMsgRenumberChapters to the handler. Without that
// link a posted request would not reach Renumber.
void CChapters::RegisterClass() {
    RegisterChaptersFields(
        gClassList->RegisterClass(&sClass, 0, sizeof(CChapters), &CChapters::Make));
    CObject::RegisterMessageMethod(&sClass, kMsgRenumberChapters, &RenumberHandler);
}

// Elements with the same format string share one entry in `formats` and store its index, counted
// from 1, or 0 for no format.
CChapters::CChapters(CObject* text)
    : CCalculatedText(text, kElemKindChapter, kChapterElemBytes, kSortedLists,
                      kRecordTypeChapterElem),
      formats(this, 0, 0, kChapterFormatOptions) {}

void CChapters::SetCompileCall(TCompileCall call) {
    gChapterCompileCall = call;
}

// The list call is needed for transferring a number to another text. The partitions call is
// optional: without it the counters run on through the whole text.
void CChapters::SetTextCalls(TListCall list, TPartitionsCall partitions) {
    gChapterListCall = list;
    gChapterPartitionsCall = partitions;
}

CChapters::TListCall CChapters::ListCall() {
    return gChapterListCall;
}

CChapters::TPartitionsCall CChapters::PartitionsCall() {
    return gChapterPartitionsCall;
}

// The returned index carries one use. The caller either stores it in an element or gives it back
// with formats.DeleteAt, as TransferSinglePart does when the element cannot be made.
int16_t CChapters::AddFormat(const CStr& format) {
    return static_cast<int16_t>(formats.NewIfNotThere(format));
}

// Rebuilds the use counts of the formats from what the elements really refer to, writing just the
// counts that differ. Elements with indices 1, 1 and 3 give two uses of format 1, none of 2 and
// one of 3.
void CChapters::RecountFormatUses() {
    // One slot more than there are formats, so that the indices counted from 1 can be used
    // directly.
    std::vector<int32_t> uses(static_cast<size_t>(formats.Count()) + 1, 0);
    TTextElemIter it(this);
    TTextElemRecord record;
    while (it.NextValid(&record)) {
        const int32_t index = record.Data<int16_t>(kChapterFormatAt);
        if (index >= 1 && index <= formats.Count()) ++uses[static_cast<size_t>(index)];
    }
    for (int32_t index = 1; index <= formats.Count(); ++index)
        if (formats.ElementValid(index) && formats.UseCountAt(index) != uses[index])
            formats.SetUseCountAt(index, uses[static_cast<size_t>(index)]);
}

// The output is emptied first, so a wrong code, an invalid element or an index that names no
// format all give an empty string.
void CChapters::FormatStringOf(uint32_t code, CStr* out) {
    *out = CStr();
    TTextElemRecord record;
    if (ElementIndex(code) == 0 || !GetTextElem(code, &record) || !record.head.Valid()) return;
    const int32_t index = record.Data<int16_t>(kChapterFormatAt);
    if (index >= 1 && index <= formats.Count() && formats.ElementValid(index))
        formats.GetAt(index, out);
}

// Compiles a format into `code` at the stream's present position and returns the number of level
// codes, with 0 for a format that gives none. An exception from the compiler is passed on;
// Renumber is the one that catches it.
int32_t CChapters::ParseChapterFormat(const CStr* format, TStream* code) {
    if (!format || format->IsEmpty() || !gChapterCompileCall) return 0;
    // A format longer than the compiler takes is cut at its limit.
    std::u16string chars = format->ToUTF16();
    // The limit of 512 bytes is 256 UTF-16 units, since each unit takes two bytes.
    if (chars.size() * sizeof(char16_t) > kMaxFormatBytes)
        chars.resize(kMaxFormatBytes / sizeof(char16_t));
    CStr cut(chars.c_str());
    const int32_t start = code->GetPos();
    const int32_t count = gChapterCompileCall(&cut, code);
    const int32_t length = code->GetPos() - start;
    // The number of levels comes from the bytes written, while the compiler's own count just has
    // to be positive. Twelve bytes give 3 levels; ten bytes are no whole number of codes and give
    // 0.
    if (count <= 0 || length % kChapterCodeBytes != 0) return 0;
    return length / kChapterCodeBytes;
}

// Formats one counter in the given style. Letters do not grow past one character: they start again
// after 26.
std::u16string CChapters::LevelText(int32_t value, uint8_t style) {
    switch (style) {
    case kChapterStyleLower:
    case kChapterStyleUpper: {
        // The second addition and remainder bring negative values into 0 to 25 as well. 28 gives 2
        // and shows as b, -1 gives 25 and shows as y, and 26 gives 0, which has no letter.
        const int32_t r = ((value % kLetters) + kLetters) % kLetters;
        if (r == 0) return std::u16string(1, kNonBreakingHyphen);
        const char16_t first = style == kChapterStyleLower ? u'a' : u'A';
        return std::u16string(1, static_cast<char16_t>(first + r - 1));
    }
    case kChapterStyleLowerRoman:
    case kChapterStyleUpperRoman: {
        char roman[64] = {};
        const int n = TArithmetic::Arabic2MCMLX(value, roman, style == kChapterStyleLowerRoman);
        // A negative length from the conversion is taken as empty text, as it would otherwise put
        // the end of the range before its beginning.
        return std::u16string(roman, roman + std::max(n, 0));
    }
    default: {
        const std::string digits = std::to_string(value);
        return std::u16string(digits.begin(), digits.end());
    }
    }
}

// Notes that numbers from this element on may be out of date and posts one message to renumber
// them. Requests gather until the message is handled: calls for indices 7, 3 and 5 leave 3 in
// pendingRecalc and a single message in the queue.
void CChapters::RequestRecalc(uint32_t code) {
    const int32_t index = ElementIndex(code);
    auto* text = dynamic_cast<ITextContents*>(Owner());
    if (index < 1 || !text) return;
    const uint32_t flags = text->TextFlags();
    // A text with either of these flags does not renumber, so nothing is noted and nothing is
    // posted.
    if (flags & (kTextFlagNoRenumberCopy | kTextFlagNoRenumberStore)) return;
    // Lowered before the test for a message already on its way, so that this message also covers
    // an element that stands earlier than the ones asked for so far.
    if (pendingRecalc == 0 || index < pendingRecalc) pendingRecalc = index;
    if (flags & kTextFlagRenumberPending) return;
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher) return;
    // Set before posting, so that further requests made meanwhile do not post a second message.
    text->SetTextFlags(kTextFlagRenumberPending, kTextFlagRenumberPending);
    Owner()->SetClusterDirty();
    TempRef<TMessage> message(new TMessage(kMsgRenumberChapters, this));
    TValue element(kTypeIndex, static_cast<uintptr_t>(static_cast<uint32_t>(code)));
    message->SetElement(kElemDirectObject, &element, true);
    // Always into the queue, also while the thread dispatches at once: a request comes in the
    // middle of a deletion, an insertion or a transfer, which must end before other numbers'
    // text is rewritten.
    try {
        dispatcher->MainQueue()->PostMessage(message.Get(), this, nullptr, kPostWhileModal,
                                             nullptr);
        dispatcher->CheckQueue();
    } catch (...) {
        // If the flag stayed set after a failed post, later requests would take a message to be
        // under way and would not post one.
        text->SetTextFlags(0, kTextFlagRenumberPending);
        throw;
    }
}

// Replaces the shown text of one number and then puts other text pointers that stood at its edges
// back on their side. When "9" at 40 to 41 becomes "10", a pointer at 40 ends up at 40 and one at
// 41 ends up at 42.
void CChapters::RewriteKeepingEdges(uint32_t code, const TTextElemRecord& record,
                                    const std::u16string& shown) {
    CTextBlockList* blocks = Blocks();
    CTPList* tps = blocks ? blocks->TPList() : nullptr;
    // The other pointers at the number's edges keep their side of it: the text's replacement
    // would move one that ends what stands before the number (an undo step's range) behind the
    // new text, and leave one that starts what follows in front of it.
    struct TEdge {
        int32_t pointer;
        bool atEnd;
    };
    std::vector<TEdge> edges;
    int32_t from = 0, to = 0;
    if (tps) {
        from = blocks->PosOfTP(record.head.range.start);
        to = blocks->PosOfTP(record.head.range.end);
        if (from > to) std::swap(from, to);
        // Pointers are numbered from 1, and the whole list is searched because any of them may
        // stand at an edge. A number without characters is skipped, as its two edges are the same
        // position and a pointer's side could not be told.
        for (int32_t p = 1; from < to && p <= tps->Count(); ++p) {
            if (p == record.head.range.start || p == record.head.range.end || !tps->IsLiveTP(p))
                continue;
            const int32_t at = blocks->PosOfTP(p);
            if (at == from || at == to) edges.push_back({p, at == to});
        }
    }
    PasteText(code, nullptr, shown.data(), static_cast<int32_t>(shown.size()), false, false);
    if (edges.empty()) return;
    // The record is read again because the paste may have given the element other pointers than
    // those in `record`.
    TTextElemRecord now;
    if (!GetTextElem(code, &now) || !now.head.Valid()) return;
    const int32_t start =
        std::min(blocks->PosOfTP(now.head.range.start), blocks->PosOfTP(now.head.range.end));
    // Worked out from the length of the new text, not from the element's end pointer.
    const int32_t end = start + static_cast<int32_t>(shown.size());
    for (const TEdge& edge : edges) {
        // The paste may have removed a pointer that was collected before it, so each one is
        // checked again before it is moved.
        if (!tps->IsLiveTP(edge.pointer)) continue;
        const int32_t target = edge.atEnd ? end : start;
        const int32_t at = blocks->PosOfTP(edge.pointer);
        if (at != target) tps->MoveTP(edge.pointer, target - at);
    }
}

// Rewrites the chapter numbers from the lowest pending index on. The walk still begins at the
// first element, since the counters for a later number come from all the numbers before it. Those
// earlier ones are counted but not rewritten.
void CChapters::Renumber() {
    auto* text = dynamic_cast<ITextContents*>(Owner());
    // However the walk ends, also by a throw, the request is over: the flag that stops a second
    // message from being posted is cleared, so that the next change renumbers again.
    struct TRenumberingEnds {
        CChapters* list;
        ITextContents* text;
        ~TRenumberingEnds() {
            // The counters are working state of one walk, so they are emptied at its end as well
            // as at its start.
            list->counters.clear();
            if (text) text->SetTextFlags(0, kTextFlagRenumberPending);
            if (list->pendingRecalc != 0) {
                if (list->Owner()) list->Owner()->SetClusterDirty();
                list->pendingRecalc = 0;
            }
        }
    } ends{this, text};
    counters.clear();
    TempRef<CStr> separatorText(
        ResGetString(kStrListChapterTexts, kStrChapterSeparator, nullptr, nullptr));
    const std::u16string separator = separatorText ? separatorText->ToUTF16() : std::u16string();
    CCalculatedText* partitions =
        gChapterPartitionsCall ? gChapterPartitionsCall(Owner()) : nullptr;
    // The pending index only falls, and never below 1, so the walk restarts a bounded number
    // of times.
    int32_t begun = pendingRecalc;
    // The code of the partition that the last number was found in, or 0 before the first one is
    // found.
    uint32_t partition = 0;
    const auto restart = [&] {
        begun = pendingRecalc;
        partition = 0;
        counters.clear();
    };
    // Whether the element shows the text already: then it is left as it is.
    CTextBlockList* blocks = Blocks();
    // Compares the lengths first and reads the characters when they agree. Without text blocks the
    // answer is false.
    const auto showsAlready = [&](const TTextElemRecord& record, const std::u16string& shown) {
        if (!blocks) return false;
        int32_t from = blocks->PosOfTP(record.head.range.start);
        int32_t to = blocks->PosOfTP(record.head.range.end);
        if (from > to) std::swap(from, to);
        if (to - from != static_cast<int32_t>(shown.size())) return false;
        std::u16string chars(shown.size(), u'\0');
        TBlockCursor cursor(blocks, from);
        return cursor.ProcessRange(chars.data(), to - from, nullptr) == to - from && chars == shown;
    };
    // A restart sets i to 0 and continues, and the loop's increment then begins again at element
    // 1. With nothing pending the body does not run at all.
    for (int32_t i = 1; pendingRecalc != 0; ++i) {
        if (i > Count()) {
            // Requests made while the walk rewrote the numbers walk it again.
            if (pendingRecalc == begun) break;
            restart();
            i = 0;
            continue;
        }
        // Rewriting a number can lead to a new request for an earlier element. The counters
        // gathered so far do not fit that start, so the walk begins again with the lower index.
        if (pendingRecalc != begun) {
            restart();
            i = 0;
            continue;
        }
        const uint32_t code = ElementCode(kElemKindChapter, i);
        TTextElemRecord record;
        if (SlotFree(i) || !GetTextElem(code, &record) || !record.head.Valid()) continue;
        if (partitions) {
            TTextRange range = record.head.Range();
            if (text) text->OrderRange(&range);
            // Numbering starts afresh when a number lies in another partition than the one before
            // it. A number found in no partition leaves the counters running.
            const uint32_t found = partitions->FindFirstTextElem(range);
            if (found != 0 && found != partition) {
                partition = found;
                counters.clear();
            }
        }
        // An element without a format neither changes the counters nor has its text replaced.
        if (record.Data<int16_t>(kChapterFormatAt) == 0) continue;
        TempRef<CStr> format(new CStr);
        FormatStringOf(code, format.Get());
        TempRef<TTempStream> compiled(new TTempStream);
        int32_t codes = 0;
        try {
            codes = ParseChapterFormat(format.Get(), compiled.Get());
        } catch (CException* e) {
            // A format that does not compile shows as it is.
            e->Release();
            codes = 0;
        }
        codes = std::min(codes, kMaxChapterLevels);
        std::u16string shown;
        if (codes == 0) {
            shown = format->ToUTF16();
        } else {
            std::vector<uint8_t> bytes(static_cast<size_t>(codes * kChapterCodeBytes));
            compiled->SetPos(0);
            compiled->Read(static_cast<int32_t>(bytes.size()), bytes.data());
            // Grows the counters to the depth of this format. Levels that are new start at 0, so a
            // first increment shows 1.
            if (counters.size() < static_cast<size_t>(codes))
                counters.resize(static_cast<size_t>(codes), 0);
            bool first = true;
            for (int32_t level = 0; level < codes; ++level) {
                const uint8_t* at = bytes.data() + level * kChapterCodeBytes;
                int16_t value;
                // Copied byte by byte into place, because the byte buffer promises no alignment
                // for a 16-bit number.
                std::memcpy(&value, at + 2, sizeof value);
                int32_t& counter = counters[static_cast<size_t>(level)];
                switch (at[0]) {
                case kChapterOpIncrement:
                    ++counter;
                    break;
                case kChapterOpSet:
                    // Setting a level begins a new count below it, so the deeper counters go back
                    // to 0 before their own codes in this format are handled.
                    counter = value;
                    std::fill(counters.begin() + level + 1, counters.end(), 0);
                    break;
                default:
                    break;
                }
                // A hidden level keeps its counter, and adds neither text nor a separator.
                if (at[0] == kChapterOpHide) continue;
                if (!first) shown += separator;
                first = false;
                shown += LevelText(counter, at[1]);
            }
            // Levels deeper than this format start again below it. With counters 1 and 3, a
            // one-level format that increments gives 2 and 0. A following two-level format that
            // keeps the first level and increments the second gives 2 and 1.
            std::fill(counters.begin() + codes, counters.end(), 0);
        }
        // Tested after the counting on purpose: numbers before the pending index have to move the
        // counters on, though their text stays as it is.
        if (i < pendingRecalc) continue;
        // A number whose levels are all hidden, or whose format is empty, still gets one
        // character, so that its range does not shrink to nothing.
        if (shown.empty()) shown.push_back(u' ');
        if (showsAlready(record, shown)) continue;
        RewriteKeepingEdges(code, record, shown);
    }
    // Also a message that found nothing pending lets the next request post again.
}

// Copies one chapter number onto a range of the destination text. The format goes along as a
// string, since an index means something only within its own list, and the shown number is left to
// the destination's next renumbering.
void CChapters::TransferSinglePart(uint32_t code, const TTextRange& range, CObject* destination,
                                   uint16_t) {
    TTextElemRecord record;
    if (ElementIndex(code) == 0 || !range.start || !range.end || !destination ||
        !gChapterListCall || !GetTextElem(code, &record) || !record.head.Valid())
        return;
    auto* intoText = dynamic_cast<ITextContents*>(destination);
    CTextBlockList* intoBlocks = intoText ? intoText->TextBlocks() : nullptr;
    CChapters* into = intoBlocks ? gChapterListCall(destination) : nullptr;
    if (!into) return;
    TTextRange ordered = range;
    intoText->OrderRange(&ordered);
    TempRef<CStr> format(new CStr);
    FormatStringOf(code, format.Get());
    CTPList* tps = intoBlocks->TPList();
    TTextElemRecord made;
    made.head.range.start = tps->CloneTP(ordered.start, kTPAfter, 0);
    made.head.range.end = tps->CloneTP(ordered.end, 0, 0);
    made.head.flags = kElemRefusePartial;
    // Takes a use of the format in the destination before there is an element to hold it. The two
    // failure paths below must therefore give that use back.
    const int16_t use = format->IsEmpty() ? int16_t{0} : into->AddFormat(*format.Get());
    made.SetData<int16_t>(kChapterFormatAt, use);
    uint32_t id = 0;
    try {
        id = CreateCopiedElement(into, intoBlocks, &made);
    } catch (...) {
        if (use >= 1) into->formats.DeleteAt(use);
        throw;
    }
    if (id == 0) {
        if (use >= 1) into->formats.DeleteAt(use);
        return;
    }
    into->ReplaceTextElem(id, &made);
    // The copy stands among other numbers than the source did, so its value and the values behind
    // it have to be counted anew.
    into->RequestRecalc(id);
}

void CChapters::DeleteTextElem(uint32_t code, bool deleteText, bool keepSlot) {
    TTextElemRecord record;
    if (ElementIndex(code) == 0 || !GetTextElem(code, &record) || !record.head.Valid()) {
        // Without a valid record there is no format use to return and no number to recount, so the
        // base class does all the work.
        CCalculatedText::DeleteTextElem(code, deleteText, keepSlot);
        return;
    }
    // The format's use goes once the element has gone, so that a failed deletion keeps both.
    const int32_t format = record.Data<int16_t>(kChapterFormatAt);
    CCalculatedText::DeleteTextElem(code, deleteText, keepSlot);
    if (format >= 1) formats.DeleteAt(format);
    // The numbers behind it moved down into its index.
    RequestRecalc(code);
}

CObject* CChapters::Clone(TClonePB* pb) {
    CObject* result = CCalculatedText::Clone(pb);
    if (!pb || pb->phase != kClonePassMake || !result || result == this) return result;
    auto* copy = static_cast<CChapters*>(result);
    // Formats already present mean that the copy's list is filled, and adding them again would
    // count their uses twice.
    if (copy->formats.Count() > 0) return result;
    // The copy's numbers take their formats into its own list.
    TTextElemIter it(copy);
    TTextElemRecord record;
    while (it.NextValid(&record)) {
        const int32_t index = record.Data<int16_t>(kChapterFormatAt);
        // Stays 0 when the source index names no valid format, so the copy does not keep an index
        // that means nothing in its own list.
        int16_t copied = 0;
        if (index >= 1 && index <= formats.Count() && formats.ElementValid(index)) {
            TempRef<CStr> format(new CStr);
            formats.GetAt(index, format.Get());
            copied = copy->AddFormat(*format.Get());
        }
        if (copied == index) continue;
        record.SetData<int16_t>(kChapterFormatAt, copied);
        copy->ReplaceTextElem(it.CurrentCode(), &record);
    }
    // A request noted in the source belongs to a message addressed to the source list, so the copy
    // starts with none pending.
    copy->pendingRecalc = 0;
    copy->counters.clear();
    return result;
}

// ---- floating objects and their tenants ----

namespace {

// The tenant list's own field, and the data of an entry: the code of the anchoring element.
constexpr uint32_t kFieldFloatingTenants = 0x15F4015;
constexpr uint32_t kTypeTenantsRef = kCTenantsClassTag + 0x10;
// Four bytes, the size of the int32_t that AddTenant, ElementOfTenant and TransferSinglePart use
// for the element code.
constexpr int16_t kTenantDataBytes = 4;
constexpr uint32_t kTypeTenantData = kTypeIndex;

CObject* MakeFloatingObjects(const RItem& item, TClassInstanceSize size) {
    return new CFloatingObjects(item, size);
}

// A line width that stands for no width.
constexpr Fixed kNoLineWidth = 0x7FFFFFFF;

// Gives null when there is no text or its document is not a CMivoDocument. The callers treat that
// as having no styles and go on without them.
CDrawStyleList* DrawStylesOfOwner(CObject* text) {
    auto* document = text ? dynamic_cast<CMivoDocument*>(text->Document()) : nullptr;
    return document ? document->DrawStyleList() : nullptr;
}

} // namespace

TClass CFloatingObjects::sClass(kCFloatingObjectsClassTag, kCCalculatedTextClassTag, 0,
                                &CFloatingObjects::RegisterClass);

void CFloatingObjects::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CFloatingObjects), &MakeFloatingObjects);
    gClassList->AddField(c, kFieldFloatingTenants, kTypeTenantsRef, 0,
                         VL_FIELD_OFFSET(CFloatingObjects, tenants));
}

CFloatingObjects::CFloatingObjects(CObject* text)
    : CCalculatedText(text, kElemKindFloating, kFloatingElemBytes, kListReuseSlots,
                      kRecordTypeFloatingElem) {}

CFloatingObjects::CFloatingObjects(const RItem& item, TClassInstanceSize size)
    : CCalculatedText(item, size) {}

CFloatingObjects::~CFloatingObjects() {
    // The list holds a reference to its tenants, which may be null because they are created when
    // first needed.
    if (tenants) tenants->Release();
}

// Gives the tenant list, making it when `create` is set and there is none. Other methods call this
// before using `tenants` directly, so that a list that came with the stored object has been
// checked and given its data type first.
CTenants* CFloatingObjects::Tenants(bool create) {
    if (tenants && !tenantsChecked) {
        // A list read from a file is taken once it is known to be one of this kind; the type
        // of its data is not stored with it.
        tenantsChecked = true;
        if (!tenants->IsA(kCTenantsClassTag) || tenants->DataSize() != kTenantDataBytes)
            ThrowError(kStatusBadCluster);
        tenants->SetDataType(kTypeTenantData);
    }
    if (!tenants && create) {
        tenants = new CTenants(this, kTenantDataBytes, kTypeTenantData, 0);
        tenantsChecked = true;
    }
    return tenants;
}

// Gives the tenant number of an element, or 0 if the element is invalid or its tenant does not
// exist. After a result other than 0 a caller may use `tenants` without a further check.
int32_t CFloatingObjects::TenantOf(uint32_t code) {
    TTextElemRecord record;
    if (ElementIndex(code) == 0 || !GetTextElem(code, &record) || !record.head.Valid()) return 0;
    const int32_t tenant = record.Data<int32_t>(kFloatingTenantAt);
    CTenants* list = Tenants(false);
    return list && tenant > 0 && tenants->ElementValid(tenant) ? tenant : 0;
}

CObject* CFloatingObjects::TenantObject(uint32_t code) {
    const int32_t tenant = TenantOf(code);
    return tenant ? TenantObjectOf(tenants->AddressAt(tenant)) : nullptr;
}

// Installs a tenant for an element and links both ways: the tenant's data holds the element code,
// and the record holds the tenant number. The tenant comes first because its number is needed for
// the record. An invalid element throws, where the lookups above answer 0.
int32_t CFloatingObjects::AddTenant(uint32_t code, const TAddress& slot, TAddress* tenantAddress) {
    TTextElemRecord record;
    if (ElementIndex(code) == 0 || !GetTextElem(code, &record) || !record.head.Valid())
        ThrowError(kStatusBadParameter);
    const auto data = static_cast<int32_t>(code);
    const int32_t tenant = Tenants(true)->NewTenant(&slot, &data, tenantAddress);
    record.SetData<int32_t>(kFloatingTenantAt, tenant);
    ReplaceTextElem(code, &record);
    return tenant;
}

int32_t CFloatingObjects::SendMsgToTenant(int32_t tenant, TMessage* message) {
    if (!Tenants(false) || tenant <= 0 || !tenants->ElementValid(tenant)) return kStatusNotHandled;
    return tenants->SendMsgToTenant(tenant, message);
}

// The way back from a component's address to its anchoring element, through the code stored as the
// tenant's data. An address that matches no tenant gives 0.
uint32_t CFloatingObjects::ElementOfTenant(const TAddress& tenantAddress) {
    const int32_t tenant = CTenants::ResolveAddr(Tenants(false), &tenantAddress);
    if (!tenant) return 0;
    int32_t code = 0;
    tenants->GetAt(tenant, &code);
    return static_cast<uint32_t>(code);
}

namespace {

CFootnotes::TTransferCall gFootnoteTransferCall = nullptr;

} // namespace

void CFootnotes::SetTransferCall(TTransferCall call) {
    gFootnoteTransferCall = call;
}

// Passes a footnote to the transfer call with its whole record, since the note's own text must be
// moved as well. A busy footnote is left out, unlike a formula, which is copied with its busy mark
// removed.
void CFootnotes::TransferSinglePart(uint32_t code, const TTextRange& range, CObject* destination,
                                    uint16_t) {
    TTextElemRecord record;
    if (ElementIndex(code) == 0 || !range.start || !range.end || !destination ||
        !gFootnoteTransferCall || !GetTextElem(code, &record) || !record.head.Valid() ||
        (record.head.flags & kElemBusy))
        return;
    gFootnoteTransferCall(Owner(), record, destination, range);
}

namespace {

// Gives 0 when no character can be read at the position, so a comparison with a real character
// then fails.
char16_t CharAt(CTextBlockList* blocks, int32_t position) {
    char16_t c = 0;
    TBlockCursor cursor(blocks, position);
    return cursor.ProcessRange(&c, 1, nullptr) == 1 ? c : 0;
}

} // namespace

// Tells whether some footnote's reference begins at the position. The smaller of the two pointer
// positions counts as the beginning, because they may stand in either order.
bool CFootnotes::ReferenceAt(int32_t position) {
    CTextBlockList* blocks = Blocks();
    TTextElemIter it(this);
    TTextElemRecord element;
    while (blocks && it.NextValid(&element)) {
        const int32_t a = blocks->PosOfTP(element.head.Range().start);
        const int32_t b = blocks->PosOfTP(element.head.Range().end);
        if (std::min(a, b) == position) return true;
    }
    return false;
}

// Deletes a footnote and then the note's text, with the number before it and the paragraph end
// behind it where these still belong to it. A note at 120 to 135 with its number at 119 and a
// paragraph end at 135 is removed as 119 to 136.
void CFootnotes::DeleteTextElem(uint32_t code, bool deleteText, bool keepSlot) {
    TTextElemRecord record;
    if (ElementIndex(code) == 0 || !GetTextElem(code, &record)) return;
    const bool valid = record.head.Valid();
    CTextBlockList* blocks = Blocks();
    // Its own reference may still stand in the text while the caller deletes it.
    const int32_t reference = blocks && valid ? std::min(blocks->PosOfTP(record.head.Range().start),
                                                         blocks->PosOfTP(record.head.Range().end))
                                              : -1;
    // From here on ReferenceAt no longer finds this element, which is why its own position was
    // kept in `reference` and is compared separately.
    CCalculatedText::DeleteTextElem(code, deleteText, keepSlot);
    CTPList* tps = TPs();
    if (!valid || !blocks || !tps) return;
    // The note's own pointers, copied from the record read at the start. The base class deletes
    // the element but not these, so they are disposed of at the end, each after a new check, as
    // deleting the text may already have removed them.
    const int32_t own[] = {record.Data<int32_t>(kFootnoteTextAt),
                           record.Data<int32_t>(kFootnoteTextAt + 4)};
    if (tps->IsLiveTP(own[0]) && tps->IsLiveTP(own[1])) {
        int32_t from = blocks->PosOfTP(own[0]);
        int32_t to = blocks->PosOfTP(own[1]);
        if (from > to) std::swap(from, to);
        // The note's number before its text and its paragraph end behind it go with it, but
        // only when they are still there: the user may have deleted the number or joined two
        // notes, and then the characters beside belong to another note or to the body.
        if (from > 0 && CharAt(blocks, from - 1) == kFootnoteReferenceChar &&
            from - 1 != reference && !ReferenceAt(from - 1))
            --from;
        if (to < blocks->TextLength() && CharAt(blocks, to) == kParagraphEnd) ++to;
        if (auto* text = dynamic_cast<ITextElementOwner*>(Owner()); text && from < to) {
            // The widened range needs pointers of its own, since the note's pointers stand inside
            // it. They serve for this one deletion and are freed straight after it.
            const TTextRange widened{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
            text->DeleteElementText(widened);
            blocks->FreeTP(widened.start);
            blocks->FreeTP(widened.end);
        }
    }
    for (int32_t p : own)
        if (tps->IsLiveTP(p)) tps->DisposeTP(p);
}

// Takes an element apart from the outside in: tenant link, views, component, frame styles and
// finally the element. The element goes last because the earlier steps still use its code and
// index.
void CFloatingObjects::DeleteTextElem(uint32_t code, bool deleteText, bool keepSlot) {
    TTextElemRecord record;
    if (ElementIndex(code) == 0 || !GetTextElem(code, &record)) return;
    const int32_t tenant = record.Data<int32_t>(kFloatingTenantAt);
    if (tenant) {
        // The element forgets its tenant before the tenant leaves its container.
        record.SetData<int32_t>(kFloatingTenantAt, 0);
        ReplaceTextElem(code, &record);
    }
    // The views know the object by its element index, so they are told while that index still
    // belongs to it.
    if (IInlineObjectViews* views = InlineObjectViews(); views && Owner())
        views->ObjectDeleted(Owner(), ElementIndex(code));
    if (tenant && Tenants(false) && tenants->ElementValid(tenant)) {
        tenants->DeInstall(tenant);
        // Deinstalling may already have removed the entry, so it is checked again before it is
        // deleted.
        if (tenants->ElementValid(tenant)) tenants->DeleteAt(tenant);
    }
    if (record.head.Valid()) {
        if (CDrawStyleList* styles = DrawStylesOfOwner(Owner())) {
            // Each record holds one use of its fill style and one of its line style, and both are
            // given back here. An index of 0 means that there is no style.
            for (const int at : {kFloatingFillAt, kFloatingLineAt})
                if (const int16_t style = record.Data<int16_t>(at); style > 0)
                    styles->DeleteAt(style);
        }
    }
    CCalculatedText::DeleteTextElem(code, deleteText, keepSlot);
}

namespace {

CFloatingObjects::TListCall gFloatingListCall = nullptr;
CFloatingObjects::THostCall gFloatingHostCall = nullptr;

// Without a host call the flags are 0, which makes the text an ordinary one: it neither refuses
// floating objects nor counts as an undo store.
uint32_t HostOf(CObject* text) {
    return gFloatingHostCall && text ? gFloatingHostCall(text) : 0;
}

// The index in `into` of a style of `from`, with one use of its own; 0 for none.
int16_t StyleInto(CDrawStyleList* into, CDrawStyleList* from, int16_t index, uint16_t mode) {
    if (index <= 0 || !into || !from) return 0;
    return static_cast<int16_t>(into->Transfer(from, index, mode, 0));
}

} // namespace

void CFloatingObjects::SetHostCalls(TListCall list, THostCall host) {
    gFloatingListCall = list;
    gFloatingHostCall = host;
}

// Puts a floating object on a range of the destination in one of three ways. A host that refuses
// such objects gets a space, an undo store or a transfer within one text moves the component, and
// otherwise the component is copied. FinnishTransfer later completes the elements marked here.
void CFloatingObjects::TransferSinglePart(uint32_t code, const TTextRange& range,
                                          CObject* destination, uint16_t mode) {
    TTextElemRecord record;
    if (ElementIndex(code) == 0 || !range.start || !range.end || !destination ||
        !gFloatingListCall || !GetTextElem(code, &record) || !record.head.Valid())
        return;
    auto* intoText = dynamic_cast<ITextContents*>(destination);
    CTextBlockList* intoBlocks = intoText ? intoText->TextBlocks() : nullptr;
    if (!intoBlocks) return;
    TTextRange ordered = range;
    intoText->OrderRange(&ordered);
    // An anchor is a single character, so a range of another length is not accepted for an object.
    const int32_t length = intoBlocks->PosOfTP(ordered.end) - intoBlocks->PosOfTP(ordered.start);
    const uint32_t intoHost = HostOf(destination);
    if (intoHost & kFloatingHostRefuses) {
        // A text without floating objects keeps a space for the anchor.
        auto* owner = dynamic_cast<ITextElementOwner*>(destination);
        const char16_t space = u' ';
        if (length == 1 && owner) owner->ReplaceElementText(ordered, nullptr, &space, 1, 0);
        return;
    }
    if (length != 1) return;
    CFloatingObjects* into = gFloatingListCall(destination, true);
    if (!into) return;
    const uint32_t fromHost = HostOf(Owner());
    // A component moves when either text is an undo store, as it does between places in the same
    // text. It is then the same component before and after, not a second one.
    const bool move = (intoHost & kFloatingHostUndoStore) || (fromHost & kFloatingHostUndoStore) ||
                      (destination == Owner() && mode == kTransferWithinText);
    CTPList* tps = intoBlocks->TPList();
    TTextElemRecord made = record;
    // Marks left from an earlier transfer are dropped, so that FinnishTransfer sees just the ones
    // set below.
    made.head.flags = static_cast<uint16_t>(record.head.flags & ~(kElemBusy | kElemTransferMarks));
    CDrawStyleList* fromStyles = DrawStylesOfOwner(Owner());
    CDrawStyleList* intoStyles = DrawStylesOfOwner(destination);
    // Style indices belong to one document's list. Each style is transferred and the record takes
    // the index it has in the destination, or 0 where either document has no style list.
    for (const int at : {kFloatingFillAt, kFloatingLineAt})
        made.SetData<int16_t>(at,
                              StyleInto(intoStyles, fromStyles, record.Data<int16_t>(at), mode));
    // The tenant number counts in the source's list and would name some other entry in the
    // destination, so it is cleared until a tenant is really there.
    made.SetData<int32_t>(kFloatingTenantAt, 0);
    made.head.range.start = tps->CloneTP(ordered.start, kTPAfter, 0);
    made.head.range.end = tps->CloneTP(ordered.end, 0, 0);
    const int32_t tenant = TenantOf(code);
    int32_t copied = 0;
    if (!move && tenant) {
        // The copied tenant is made before the element, whose code is not known yet. Its data is
        // put right with ReplaceAt once the element exists, and it is deleted again if the element
        // cannot be made.
        copied = into->Tenants(true)->CloneTenantFrom(tenants, tenant);
        made.head.flags |= kElemTenantCopied;
        made.SetData<int32_t>(kFloatingTenantAt, copied);
    }
    uint32_t id = 0;
    try {
        id = CreateCopiedElement(into, intoBlocks, &made);
    } catch (...) {
        if (copied) into->tenants->DeleteAt(copied);
        throw;
    }
    if (id == 0) {
        if (copied) into->tenants->DeleteAt(copied);
        return;
    }
    const auto named = static_cast<int32_t>(id);
    if (copied) {
        into->tenants->ReplaceAt(copied, nullptr, &named);
    } else if (move && tenant) {
        // A move waits until the element exists. Its code can then be given along at once, and a
        // failed creation leaves the component with the source.
        const int32_t moved = into->Tenants(true)->MoveTenant(tenants, tenant, &named, 0);
        if (moved > 0) made.SetData<int32_t>(kFloatingTenantAt, moved);
        // The source element lets go of the tenant number, so that deleting it later does not try
        // to remove a component that has moved away.
        record.SetData<int32_t>(kFloatingTenantAt, 0);
        ReplaceTextElem(code, &record);
        // Going from an ordinary text into the undo store, the component is hidden at once and the
        // element gets no moved mark. In the other moves the mark is set, and FinnishTransfer
        // makes the counterpart call to HideForUndo with true.
        if (moved > 0 && (fromHost & kFloatingHostUndoStore) == 0 &&
            (intoHost & kFloatingHostUndoStore)) {
            // Waiting in the undo store, the component is hidden.
            into->ReplaceTextElem(id, &made);
            into->tenants->HideForUndo(moved, false);
            return;
        }
        if (moved > 0) made.head.flags |= kElemTenantMoved;
    }
    into->ReplaceTextElem(id, &made);
}

// Completes the transfers that TransferSinglePart began. A copied tenant is handed to
// TransferTenant, and if that fails the element is left without one. A moved tenant gets its
// HideForUndo call. The marks are then cleared, so a second run passes these elements over.
void CFloatingObjects::FinnishTransfer() {
    constexpr uint16_t kPending = kElemBusy | kElemTenantCopied | kElemTenantMoved;
    for (int32_t i = Count(); i >= 1; --i) {
        const uint32_t code = ElementCode(kElemKindFloating, i);
        TTextElemRecord record;
        if (!GetTextElem(code, &record) || !record.head.Valid() || !(record.head.flags & kPending))
            continue;
        const int32_t tenant = record.Data<int32_t>(kFloatingTenantAt);
        CTenants* list = Tenants(false);
        // A busy element skips the tenant steps, but its marks are still cleared below.
        if (!(record.head.flags & kElemBusy) && list && tenant > 0 && list->ElementValid(tenant)) {
            if ((record.head.flags & kElemTenantCopied) && !list->TransferTenant(tenant, nullptr))
                record.SetData<int32_t>(kFloatingTenantAt, 0);
            if (record.head.flags & kElemTenantMoved) list->HideForUndo(tenant, true);
        }
        record.head.flags = static_cast<uint16_t>(record.head.flags & ~kPending);
        ReplaceTextElem(code, &record);
    }
}

// Does separate work in two passes. In the transfer pass it runs on the copy, where
// pb->destination is the source list, and translates the style indices. In the make pass it runs
// on the source and gives the copy its own tenant list.
CObject* CFloatingObjects::Clone(TClonePB* pb) {
    CObject* made = CCalculatedText::Clone(pb);
    if (pb->phase == kClonePassTransfer && pb->destination != this &&
        CObject::IsA(pb->destination, kCFloatingObjectsClassTag)) {
        // On the copy: the frame styles were the source document's; each element takes the
        // same styles in its own document, and an element still busy none.
        CDrawStyleList* from = DrawStylesOfOwner(pb->destination);
        CDrawStyleList* into = DrawStylesOfOwner(this);
        for (int32_t i = 1; i <= Count(); ++i) {
            const uint32_t code = ElementCode(kElemKindFloating, i);
            TTextElemRecord record;
            if (!GetTextElem(code, &record) || !record.head.Valid()) continue;
            const bool busy = (record.head.flags & kElemBusy) != 0;
            for (const int at : {kFloatingFillAt, kFloatingLineAt})
                record.SetData<int16_t>(at, busy ? int16_t{0}
                                                 : StyleInto(into, from, record.Data<int16_t>(at),
                                                             static_cast<uint16_t>(pb->kind)));
            ReplaceTextElem(code, &record);
        }
        return made;
    }
    CTenants* own = pb->phase == kClonePassMake ? Tenants(false) : nullptr;
    if (!made || made == this || !own) return made;
    auto* copy = static_cast<CFloatingObjects*>(made);
    // Starts as the copy's present list, so that an unchanged pointer afterwards shows that
    // nothing was cloned and nothing has to be released.
    CObject* cloned = copy->tenants;
    CMivoDocument::CloneIfNeedBe(own, pb, copy, &cloned);
    if (cloned != copy->tenants) {
        if (copy->tenants) copy->tenants->Release();
        copy->tenants = static_cast<CTenants*>(cloned);
        // The source's list went through the check in Tenants above, so its clone need not be
        // checked again.
        copy->tenantsChecked = true;
    }
    return made;
}

// Sets the inset to the width of the frame line and tells whether it changed. Without a line
// style, a style list or a usable width the inset is 0. The content size is not touched, so the
// caller decides what a new inset means for the outer size.
bool CFloatingObjects::RecalcInset(TTextElemRecord* record) {
    const Fixed old = record->Data<Fixed>(kFloatingInsetAt);
    Fixed inset = 0;
    const int16_t line = record->Data<int16_t>(kFloatingLineAt);
    CDrawStyleList* styles = line ? DrawStylesOfOwner(Owner()) : nullptr;
    if (styles) {
        TValue width;
        try {
            if (styles->GetLineStyleProp(line, kLinePropWidth, &width, false) >= 0 &&
                width.Type() == kTypeLineWidth) {
                // The payload is wider than a Fixed, so its low 32 bits are taken and read as a
                // signed number.
                inset = static_cast<Fixed>(static_cast<uint32_t>(width.payload));
                if (inset == kNoLineWidth) inset = 0;
            }
        } catch (CException* e) {
            // A width the list cannot give is no inset.
            e->Release();
            inset = 0;
        }
    }
    record->SetData<Fixed>(kFloatingInsetAt, inset);
    return inset != old;
}

// Tells the views and then the component about the size in the record, and lays out the paragraphs
// around the anchor again at the end. An element without a valid tenant or component object is
// left as it is.
void CFloatingObjects::ForceReflow(const TTextElemRecord& record, uint32_t code) {
    const int32_t tenant = record.Data<int32_t>(kFloatingTenantAt);
    if (!tenant || !Tenants(false) || !tenants->ElementValid(tenant)) return;
    TAddress address = tenants->AddressAt(tenant);
    CObject* object = TenantObjectOf(address);
    if (!object) return;
    // This is the content size without the frame, as the record stores it.
    TPoint size{record.Data<Fixed>(kFloatingSizeAt), record.Data<Fixed>(kFloatingSizeAt + 4)};
    if (IInlineObjectViews* views = InlineObjectViews(); views && Owner())
        views->ObjectResized(Owner(), ElementIndex(code), size);
    TValue target(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&address));
    TValue extent(kTypeContPoint, reinterpret_cast<uintptr_t>(&size));
    TValue pending(kTypeBoolean, uintptr_t{0});
    // The message refers to the local address and size by pointer. That holds because Message is
    // called here directly and the message is not put into a queue.
    TMessage changed(kMsgContainerExtendChanged, nullptr);
    changed.SetElement(kElemContTarget, &target, true);
    changed.SetElement(kElemContNewExtent, &extent, true);
    changed.SetElement(kElemContExtendPending, &pending, true);
    object->Message(&changed);
    if (CTextBlockList* blocks = Blocks()) {
        TTextRange range{record.head.range.start, record.head.range.end, 0};
        blocks->ReflowParagraphs(&range, false, true);
    }
}

// Makes the object behave like a character for line layout. The outer height is shared out as two
// thirds and one third, and both width values are the outer width. In raw units, height 0x60000
// and inset 0x10000 give h = 0xA0000, third = 0x35555 and a first value of 0x6AAAB.
void CFloatingObjects::CharStyleMetric(Fixed metric[6], const TTextElemRecord& record,
                                       bool vertical) {
    constexpr Fixed kAround = 0x20000;
    Fixed w = record.Data<Fixed>(kFloatingSizeAt);
    Fixed h = record.Data<Fixed>(kFloatingSizeAt + 4);
    // In vertical text the object's width takes the part of the line height, so the two change
    // places before the margins are added.
    if (vertical) std::swap(w, h);
    const Fixed inset = record.Data<Fixed>(kFloatingInsetAt);
    h += 2 * inset + kAround;
    w += 2 * inset + kAround;
    const Fixed third = h / 3;
    // The first value is what remains after the third, not a separate division, so the first two
    // add up to the full height whatever the division drops.
    const Fixed values[6] = {h - third, third, h, third, w, w};
    std::copy(values, values + 6, metric);
}

namespace {

// The floating objects' own properties.
constexpr uint32_t kPropObjectRect = 0x7D0BA;
constexpr uint32_t kPropObjectWidth = 0x7D1EA;
constexpr uint32_t kPropObjectHeight = 0x7D1FA;
constexpr uint32_t kPropObjectName = 0x145188A;
constexpr uint32_t kPropObjectAddress = 0x14518AA;
// What the component answers for its name.
constexpr uint32_t kPropComponentName = 0x145481B;
constexpr uint32_t kTypeOuterWidth = 0x1493800;
constexpr uint32_t kTypeOuterHeight = 0x1494000;
// A positive status, so it can be told from 0 for no change and from the negative values for
// failure. SetPropDirect relies on this when it tests `result <= 0`.
constexpr int32_t kStatusObjectChanged = 0x3C028;

// The record stores the content size, while the properties speak of the size with the frame. The
// inset counts once on each side: content 100 with inset 2 gives 104.
TPoint OuterSizeOf(const TTextElemRecord& record) {
    const Fixed inset = record.Data<Fixed>(kFloatingInsetAt);
    return {record.Data<Fixed>(kFloatingSizeAt) + 2 * inset,
            record.Data<Fixed>(kFloatingSizeAt + 4) + 2 * inset};
}

} // namespace

// Answers the object's own properties first and then those of its fill or line style. For the
// object's properties `out` may be null; the call then just reports with 0 that the property is
// known.
int32_t CFloatingObjects::GetPropDirect(uint16_t parts, uint32_t code, uint32_t tag, TValue* out,
                                        bool flag) {
    TTextElemRecord record;
    if (ElementIndex(code) == 0 || !GetTextElem(code, &record) || !record.head.Valid())
        return kStatusRefused;
    const TPoint outer = OuterSizeOf(record);
    switch (tag) {
    // The rectangle starts at 0, 0 and carries the size alone, as an object in the text has no
    // position of its own here.
    case kPropObjectRect:
        if (out) {
            const TRect rect{0, 0, outer.x, outer.y};
            out->AddToList(kTypeRect, &rect, sizeof rect, false, false);
        }
        return 0;
    case kPropObjectWidth:
    case kPropObjectHeight:
        if (out)
            out->AddToList(tag == kPropObjectWidth ? kTypeOuterWidth : kTypeOuterHeight,
                           static_cast<uintptr_t>(
                               static_cast<uint32_t>(tag == kPropObjectWidth ? outer.x : outer.y)),
                           false);
        return 0;
    // The name comes from the component. If the element has none, the answer is still 0 and
    // nothing is added to `out`.
    case kPropObjectName:
        if (CObject* component = out ? TenantObject(code) : nullptr)
            return component->GetProperty(kPropComponentName, out, nullptr, flag);
        return 0;
    case kPropObjectAddress:
        if (const int32_t tenant = out ? TenantOf(code) : 0) {
            TValue address(kTypeAddress,
                           reinterpret_cast<uintptr_t>(new TAddress(tenants->AddressAt(tenant))));
            out->AddToList(&address, false, false);
        }
        return 0;
    default:
        break;
    }
    // A style property needs a tag of that style's kind and the matching bit in `parts`. If both
    // fill and line would fit, fill is answered because it is tested first.
    const uint16_t info = CDrawStyleList::DrawStylesInfo(tag);
    CDrawStyleList* styles = info ? DrawStylesOfOwner(Owner()) : nullptr;
    if (styles && (info & kDrawInfoFill) && (parts & kFloatingPartFill))
        return styles->GetFillStyleProp(record.Data<int16_t>(kFloatingFillAt), tag, out, flag);
    if (styles && (info & kDrawInfoLine) && (parts & kFloatingPartLine))
        return styles->GetLineStyleProp(record.Data<int16_t>(kFloatingLineAt), tag, out, flag);
    return kStatusRefused;
}

// Changes one property and stores the record. The size branches change `outer`, and the shared end
// takes the inset off again to get the content size. The result is kStatusObjectChanged for a new
// size, 0 for no change, or the status of the style list.
int32_t CFloatingObjects::SetPropDirect(uint16_t parts, uint32_t code, uint32_t tag,
                                        const TValue* value) {
    TTextElemRecord record;
    if (ElementIndex(code) == 0 || !GetTextElem(code, &record) || !record.head.Valid())
        return kStatusRefused;
    TPoint outer = OuterSizeOf(record);
    int32_t result = 0;
    bool resized = false;
    switch (tag) {
    case kPropObjectRect: {
        TempRef<TValue> rect(value ? value->Convert(kTypeRect) : nullptr);
        // The converted value must hold a whole TRect, because its bytes are copied from the
        // payload next.
        if (!rect || !rect->payload || rect->size < int16_t{sizeof(TRect)}) return kStatusRefused;
        TRect r;
        std::memcpy(&r, reinterpret_cast<const void*>(rect->payload), sizeof r);
        // Worked in 64 bits: a rectangle past the coordinate range, or one that leaves the
        // content no room inside the inset, is refused rather than wrapped or turned inside out.
        const int64_t width = int64_t{r.right} - r.left;
        const int64_t height = int64_t{r.bottom} - r.top;
        // With an inset of 2 the frame takes 4, so a width of 4 is refused and 5 is accepted,
        // leaving 1 for the content.
        const int64_t insets = 2 * int64_t{record.Data<Fixed>(kFloatingInsetAt)};
        if (width <= insets || height <= insets || width > INT32_MAX || height > INT32_MAX)
            return kStatusBadParameter;
        const TPoint size{static_cast<Fixed>(width), static_cast<Fixed>(height)};
        // Just the size of the rectangle counts; its position is not used. An equal size leaves
        // the result at 0 and causes no reflow.
        if (size.x != outer.x || size.y != outer.y) {
            outer = size;
            result = kStatusObjectChanged;
            resized = true;
        }
        break;
    }
    case kPropObjectWidth:
    case kPropObjectHeight: {
        if (!value) return kStatusRefused;
        const Fixed v = value->GetFixed();
        Fixed& side = tag == kPropObjectWidth ? outer.x : outer.y;
        // A size that is not positive is ignored and reported as no change, whereas the rectangle
        // branch answers kStatusBadParameter for one without room.
        if (v <= 0 || v == side) return 0;
        side = v;
        result = kStatusObjectChanged;
        resized = true;
        break;
    }
    default: {
        const uint16_t info = CDrawStyleList::DrawStylesInfo(tag);
        CDrawStyleList* styles = info ? DrawStylesOfOwner(Owner()) : nullptr;
        if (styles && (info & kDrawInfoFill) && (parts & kFloatingPartFill)) {
            // The style list may answer a change with another index, so it works on a local copy
            // that is written back into the record.
            int16_t fill = record.Data<int16_t>(kFloatingFillAt);
            result = styles->SetFillStyleProp(&fill, tag, value, 0);
            record.SetData<int16_t>(kFloatingFillAt, fill);
        } else if (styles && (info & kDrawInfoLine) && (parts & kFloatingPartLine)) {
            int16_t line = record.Data<int16_t>(kFloatingLineAt);
            result = styles->SetLineStyleProp(&line, tag, value, 0);
            record.SetData<int16_t>(kFloatingLineAt, line);
            // The content keeps its size inside a frame of the new width.
            if (result >= 0 && RecalcInset(&record)) {
                // The outer size is worked out again with the new inset, so the subtraction at the
                // end returns the old content size. For content 100 and an inset going from 2 to
                // 5, outer becomes 110 and 110 - 10 is 100. The former 104 would have left 94.
                outer = OuterSizeOf(record);
                resized = true;
                // Raises a plain success, so that the test below does not return before the new
                // size is stored and reflowed.
                if (result == 0) result = kStatusObjectChanged;
            }
        } else {
            return kStatusRefused;
        }
        if (result <= 0) {
            // A style index that moved still belongs in the record.
            ReplaceTextElem(code, &record);
            return result;
        }
        break;
    }
    }
    // Read from the record again, since a changed line style may have set a new inset above.
    const Fixed inset = record.Data<Fixed>(kFloatingInsetAt);
    record.SetData<Fixed>(kFloatingSizeAt, outer.x - 2 * inset);
    record.SetData<Fixed>(kFloatingSizeAt + 4, outer.y - 2 * inset);
    ReplaceTextElem(code, &record);
    // A style change that leaves the inset alone is stored without a reflow.
    if (resized) ForceReflow(record, code);
    return result;
}

// Matches the floating elements with the anchor characters of the body, one to one. Three passes
// place elements on free anchors, from the surest match to the nearest one. Elements left over are
// deleted, and anchors left over become spaces.
void CFloatingObjects::Repair() {
    auto* text = dynamic_cast<ITextContents*>(Owner());
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!blocks) return;
    CTPList* tps = blocks->TPList();
    // Anchors outside the body are not considered. A body without a start or end pointer reaches
    // to the beginning or end of the text.
    const TTextRange body = text->BodyRange();
    const int32_t from = body.start ? blocks->PosOfTP(body.start) : 0;
    const int32_t to = body.end ? blocks->PosOfTP(body.end) : blocks->TextLength();
    // The anchors in text order, each with the element it holds (0: none yet).
    struct TAnchor {
        int32_t position;
        int32_t element;
    };
    std::vector<TAnchor> anchors;
    anchors.reserve(static_cast<size_t>(std::max(Count(), 1)));
    {
        // NextChar moves the cursor on by one character for each step of p, so the two stay
        // together. The anchors come out sorted by position, which the binary search below
        // requires.
        TBlockCursor cursor(blocks, from);
        for (int32_t p = from; p < to; ++p)
            if (cursor.NextChar() == kAnchorChar) anchors.push_back({p, 0});
    }
    struct TPlaced {
        int32_t index;
        int32_t start;
        int32_t end;
    };
    // Positions are kept as plain numbers through all three passes. They stay right because the
    // passes move pointers and delete elements without deleting text.
    std::vector<TPlaced> elements;
    for (int32_t i = 1; i <= Count(); ++i) {
        TTextElemRecord record;
        if (!GetTextElem(ElementCode(kElemKindFloating, i), &record) || !record.head.Valid())
            continue;
        int32_t a = blocks->PosOfTP(record.head.range.start);
        int32_t z = blocks->PosOfTP(record.head.range.end);
        if (a > z) std::swap(a, z);
        elements.push_back({i, a, z});
    }
    // The first anchor at or after a position.
    const auto firstAt = [&](int32_t position) {
        return std::lower_bound(anchors.begin(), anchors.end(), position,
                                [](const TAnchor& x, int32_t p) { return x.position < p; });
    };
    const auto moveOnto = [&](const TPlaced& e, int32_t anchor) {
        TTextElemRecord record;
        const uint32_t code = ElementCode(kElemKindFloating, e.index);
        if (!GetTextElem(code, &record)) return;
        TTextRange range{record.head.range.start, record.head.range.end, 0};
        text->OrderRange(&range);
        // MoveTP takes a distance, so each end moves by the difference to its goal. A start at 12
        // with the anchor at 10 moves by -2, and the end goes to 11, so the element covers exactly
        // the anchor.
        tps->MoveTP(range.start, anchor - blocks->PosOfTP(range.start));
        tps->MoveTP(range.end, anchor + 1 - blocks->PosOfTP(range.end));
    };
    // Elements of one character keep the anchor they sit on.
    for (const TPlaced& e : elements)
        if (e.end - e.start == 1)
            if (auto it = firstAt(e.start);
                it != anchors.end() && it->position == e.start && it->element == 0)
                it->element = e.index;
    // Longer elements shrink onto the first free anchor they cover.
    for (TPlaced& e : elements) {
        // Elements of one character had their turn in the pass before, and empty ones cover no
        // anchor, so both are left to the last pass if they still need a place.
        if (e.end - e.start <= 1) continue;
        for (auto it = firstAt(e.start); it != anchors.end() && it->position < e.end; ++it)
            if (it->element == 0) {
                it->element = e.index;
                moveOnto(e, it->position);
                // The new position is noted, so that the last pass finds this element on its own
                // anchor and leaves it there.
                e.start = it->position;
                e.end = it->position + 1;
                break;
            }
    }
    // The rest go to the nearest free anchor around their first or last character.
    for (const TPlaced& e : elements) {
        auto at = firstAt(e.start);
        // The element already holds the anchor at its start and needs no other.
        if (at != anchors.end() && at->element == e.index) continue;
        // A free anchor at or after the position, or the one before when it is strictly nearer.
        const auto candidate = [&](int32_t position) {
            auto after = firstAt(position);
            auto best = anchors.end();
            if (after != anchors.end() && after->element == 0) best = after;
            // Strictly nearer means that a tie goes to the later anchor. From position 20, free
            // anchors at 17 and 24 give 17, while 16 and 24 give 24.
            if (after != anchors.begin()) {
                auto before = std::prev(after);
                if (before->element == 0 &&
                    (best == anchors.end() ||
                     position - before->position < best->position - position))
                    best = before;
            }
            return best;
        };
        // The end is exclusive, so the last character is one before it. For an empty element this
        // would fall before the start, and the start is used instead.
        const int32_t last = std::max(e.end - 1, e.start);
        auto start = candidate(e.start);
        auto end = candidate(last);
        auto distance = [](auto it, int32_t p) {
            return it->position > p ? it->position - p : p - it->position;
        };
        auto chosen = start;
        // The candidate found from the last character wins just when it is strictly closer to that
        // character than the other is to the first one.
        if (end != anchors.end() &&
            (start == anchors.end() || distance(end, last) < distance(start, e.start)))
            chosen = end;
        if (chosen == anchors.end()) {
            // No free anchor was found around the element. It goes without its text, so the
            // positions gathered above stay valid for the elements that follow.
            DeleteTextElem(ElementCode(kElemKindFloating, e.index), false, false);
            continue;
        }
        // Marked as taken before the next element is looked at, so that two elements do not end up
        // on the same anchor.
        chosen->element = e.index;
        moveOnto(e, chosen->position);
    }
    // Anchors without an element are plain spaces.
    TBlockCursor cursor(blocks, from);
    // Each anchor character is written over by a single space, so the positions of the anchors
    // behind it do not shift.
    for (const TAnchor& a : anchors)
        if (a.element == 0) cursor.PutChar(u' ', a.position);
}
