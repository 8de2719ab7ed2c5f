/*
 * Holds many short texts, the parts, in one word text: a part is an entry in an element list with
 * two text pointers, flags, the owner's address data and a separator character behind it.
 * Positions are worked out from the pointers on demand, so edits to one part move the others
 * without touching their records. Changes go through the word text's editing calls and are told to
 * the owner by the part's address data, unless the suspension counter holds them back. Index
 * markers of a hidden part wait in a second list and return when the part is shown. The element
 * list, text store and owner must be in step, so creation, cloning, reading and deletion each
 * follow a fixed order.
 */
#include "word/small_text.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "components/component_list/component_list.h"
#include "ui/views/view.h"
#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/token_accessor.h"
#include "components/kernel/clone_kinds.h"
#include "components/kernel/cont_tree_iter.h"
#include "components/kernel/mivo_component.h"
#include "core/strings/string_list.h"
#include "storage/documents/index_list.h"
#include "text/calculated/text_marker_owner.h"
#include "word/word_style_properties.h"
#include "core/kernel/storage_item.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/style_change_notifier.h"
#include "text/styles/para_style.h"
#include "core/strings/str.h"
#include "storage/item_addresses/address.h"
#include "text/engine/text_block_list.h"
#include "components/kernel/mivo_sel.h"
#include "text/editing/text_sel_list.h"
#include "text/reflow/text_reflow.h"
#include "graphics/typography/font_interfaces.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_sel_properties.h"
#include "components/styles/style_index_list.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/tp_list.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <utility>

TClass CSmallText::sClass(kCSmallTextClassTag, kCWordContentsClassTag, 1,
                          &CSmallText::RegisterClass);

namespace {

// Null until SetCalcInterfaceMaker is called. It is shared by all small texts, and while it is
// null CalcInterface answers null for a text that has no interface yet.
CSmallText::TCalcInterfaceMaker sCalcInterfaceMaker = nullptr;

// The stored fields of the part list and of the owner's cluster item.
constexpr uint32_t kFieldSmallTextParts = 0x15F9015;
constexpr uint32_t kFieldSmallTextOwnerItem = 0x15F9025;
constexpr uint32_t kFieldSmallTextHiddenMarkers = 0x15F9035;
// The pointers of hidden markers.
constexpr uint8_t kTPHiddenMarker = 0x20;
// CTextBlockList::CompareRanges: the first range lies inside the second.
constexpr int32_t kRangeLiesInside = 0x02;
// The selection flags of a new part's range.
constexpr int8_t kPartRangeFlags = 2;
// The word text's flag of a small text.
constexpr uint32_t kTextFlagSmallText = 0x8000;

// The class flags of the small text's class record.
constexpr uint16_t kSmallTextClassFlags = 1;

// Both arguments arrive as machine words, in the order in which RegisterClass adds the maker's
// parameters: first the head slot, then the component entry, which is cut to 32 bits.
CObject* MakeNewSmallText(uintptr_t owner, uintptr_t value) {
    return new CSmallText(reinterpret_cast<CObject*>(owner), static_cast<int32_t>(value));
}

// A message without a direct object, or with an empty one, is passed on as kind 0 rather than
// refused. The looked-up value is held by a TempRef, so it is released after the tag has been
// read.
uintptr_t StyleChangeHandler(CObject* self, TMessage* message) {
    TempRef<TValue> kind(message ? message->LookupElement(kElemDirectObject) : nullptr);
    const uint32_t tag = kind && !kind->IsEmpty() ? kind->GetTag() : 0;
    return StatusAnswer(static_cast<CSmallText*>(self)->StyleChangeNoti(tag));
}

uintptr_t SelectPartHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CSmallText*>(self)->SelectPartMsg(message));
}

// A part code carries the element kind in its high bits and the index in its low bits. Index 0
// names no part: indexes count from 1, which is why the pending styles are kept at index - 1.
bool IsPart(uint32_t part) {
    return (part >> kElementKindShift) == kSmallTextPartKind && (part & kElementIndexMask) != 0;
}

// The owner answers these properties of its small text: the component alias and what the
// owner tells of itself.
constexpr uint32_t kPropOwnerInfo = 0x145492A;
constexpr uint32_t kPropsOwnerAnswers[] = {kPropSelComponentAlias, kPropOwnerInfo};

// The table's length is deduced from the array, so adding a tag to a table needs no change here.
template <size_t N>
bool TagOneOf(uint32_t tag, const uint32_t (&tags)[N]) {
    return std::find(std::begin(tags), std::end(tags), tag) != std::end(tags);
}

} // namespace

// Ties the class to its maker, its stored fields and its two message handlers. The fields are
// found by their offsets in the object, so a member moved or retyped in the class must still fit
// the type named here. Pending styles, measures and edit sessions are not registered as fields
// here.
void CSmallText::RegisterClass() {
    // A new small text of a document's component list: the owner is its cluster's head slot.
    if (gConstructorList) {
        // The maker is registered only when a constructor list exists; the class record below is
        // needed in either case, for reading stored texts.
        const int32_t maker = RegisterMaker(kCSmallTextClassTag, &MakeNewSmallText);
        gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
        gConstructorList->AddParameter(maker, kParamComponentEntry, kTypeComponentEntry, 0, 4, 0);
    }
    const int32_t c =
        gClassList->RegisterClass(&sClass, kSmallTextClassFlags, sizeof(CSmallText), &Make);
    // The part list, a reference the text owns (the class tag plus 0x10).
    gClassList->AddField(c, kFieldSmallTextParts, kCSmallPiecesClassTag + 0x10, 0,
                         VL_FIELD_OFFSET(CSmallText, pieces));
    // The owner's item is not the text's to delete.
    gClassList->AddField(c, kFieldSmallTextOwnerItem, kTypeStorageItemRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CSmallText, ownerItem));
    // The markers of hidden parts, a reference the text owns.
    gClassList->AddField(c, kFieldSmallTextHiddenMarkers, kCTextMarkersListClassTag + 0x10, 0,
                         VL_FIELD_OFFSET(CSmallText, hiddenMarkers));
    CObject::RegisterMessageMethod(&sClass, kMsgSelect, &SelectPartHandler);
    CObject::RegisterMessageMethod(&sClass, kMsgStyleChanged, &StyleChangeHandler);
}

// Makes the object for a stored item. No text store or part list is created on this path;
// FlattenExtra later checks that the part list was read.
CObject* CSmallText::Make(const RItem& item, TClassInstanceSize size) {
    return new CSmallText(item, size);
}

CSmallText::CSmallText(const RItem& item, TClassInstanceSize size) : CWordContents(item, size) {}

// A new text gets its store and its small text flag before the part list is made for it, because
// the parts' pointers lie in that store. This is the path for new texts only; one made from an
// item gets the flag again in FlattenExtra.
CSmallText::CSmallText(const CObject* owner, int32_t value) : CWordContents(owner, value) {
    NewTextStore(false);
    SetTextFlags(kTextFlagSmallText, kTextFlagSmallText);
    pieces = new CSmallPieces(this);
    pieces->SetPassiveMode(true);
}

// Makes a text as the head of a cluster of its own in the owner's storage. The answer is a
// borrowed pointer: the reference made here is given up, so the caller must keep the item for as
// long as it uses the text. Without an owner, an item to fill or a container that is a cluster
// store, the answer is null and nothing is made.
CSmallText* CSmallText::NewInCluster(CObject* owner, RClusterItem* item) {
    if (!owner || !item) return nullptr;
    CItemContainer* container = owner->ItemContainer();
    // The owner's own container comes first, then that of its document. An item document is asked
    // through Container(), other documents through ItemContainer().
    if (!container)
        if (CDocument* document = owner->Document())
            container = document->IsA(kCItemDocumentClassTag)
                            ? static_cast<CItemDocument*>(document)->Container()
                            : document->ItemContainer();
    auto* store = dynamic_cast<IClusterStore*>(container);
    if (!store) return nullptr;
    // The cluster needs a head before the text exists, and the text needs an object in the cluster
    // as its owner. The placeholder fills both roles until SetClusterHead puts the text in its
    // place.
    CObject* placeholder = nullptr;
    RClusterItem cluster(store, &placeholder, kCSmallTextClassTag, 1);
    CSmallText* text = nullptr;
    try {
        text = new CSmallText(placeholder);
    } catch (...) {
        // A constructor that fails leaves a cluster without a real head, so both the placeholder
        // and the cluster are removed before the exception goes on.
        if (placeholder) placeholder->Release();
        cluster.DeleteCluster();
        throw;
    }
    cluster.SetClusterHead(text, &placeholder);
    text->Release(); // the cluster holds its head
    *item = cluster;
    return text;
}

// Reads the head of a cluster and answers it only when it is a small text, so null stands for an
// empty item as well as for a head of another class. Unlike Owner, it lets an exception from
// reading the head through to the caller.
CSmallText* CSmallText::OfCluster(const RClusterItem& item) {
    if (item.Item().IsEmpty()) return nullptr;
    RClusterItem cluster = item;
    CObject* head = *cluster;
    return IsA(head, kCSmallTextClassTag) ? static_cast<CSmallText*>(head) : nullptr;
}

CSmallText::~CSmallText() {
    // The parts' pointers go before the text's storage.
    if (hiddenMarkers) hiddenMarkers->Release();
    // The word text's destructor runs after this body, so the lists can still reach the text's
    // pointers while they are released.
    if (pieces) pieces->Release();
    if (calcInterface) calcInterface->Release();
    // A session holds a reference to its view, or null when it has none.
    for (TEditSession& session : sessions)
        if (session.view) session.view->Release();
}

// Made at the first request and then kept; the text owns it and the caller gets a borrowed
// pointer. When no maker is set nothing is remembered, so a later call can still succeed.
CObject* CSmallText::CalcInterface() {
    if (!calcInterface && sCalcInterfaceMaker) calcInterface = sCalcInterfaceMaker(this);
    return calcInterface;
}

// Answers the previous maker so that a caller can put it back. Texts that already have their
// interface keep it.
CSmallText::TCalcInterfaceMaker CSmallText::SetCalcInterfaceMaker(TCalcInterfaceMaker maker) {
    const TCalcInterfaceMaker before = sCalcInterfaceMaker;
    sCalcInterfaceMaker = maker;
    return before;
}

// ---- parts ----

int16_t CSmallText::PendingStyle(uint32_t part) const {
    // The style that an empty part will give its first characters, since without characters there
    // is no run to hold one. Index 3 reads entry 2; with only two entries stored the answer is 0,
    // the same as for a part with no pending style.
    const size_t index = part & kElementIndexMask;
    return index >= 1 && index <= pendingStyles.size() ? pendingStyles[index - 1] : 0;
}

// Grows the table on demand and fills the gap with zeros. With one entry stored, setting index 4
// resizes to four: entries 1 and 2 become 0 and entry 3 takes the style. Index 0 is ignored, as it
// would wrap round to a huge position.
void CSmallText::SetPendingStyle(uint32_t part, int16_t style) {
    const size_t index = part & kElementIndexMask;
    if (index < 1) return;
    if (pendingStyles.size() < index) pendingStyles.resize(index);
    pendingStyles[index - 1] = style;
}

// Checks a stored text in two steps. After the extra data is read, the lists must be of the right
// class and belong to this text; after the whole cluster is read, their pointers are tested
// against the text. A mismatch ends the reading with kStatusBadCluster.
void CSmallText::FlattenExtra(int16_t phase, void* parameterBlock) {
    CWordContents::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenReadExtra) {
        // A stored small text has its part list, made for it.
        if (!pieces || !static_cast<const CObject*>(pieces)->IsA(kCSmallPiecesClassTag) ||
            pieces->Owner() != this)
            ThrowError(kStatusBadCluster);
        // So are the hidden markers, when there are any: a list of their own.
        if (hiddenMarkers &&
            (!static_cast<const CObject*>(hiddenMarkers)->IsA(kCTextMarkersListClassTag) ||
             hiddenMarkers->Owner() != this || hiddenMarkers == TextMarkers(false)))
            ThrowError(kStatusBadCluster);
        // The pointers are not looked at in this phase; that waits for kFlattenClusterRead below.
        return;
    }
    if (phase != kFlattenClusterRead) return;
    // The flag is set by the constructor for new texts only, so a text that was read gets it here.
    SetTextFlags(kTextFlagSmallText, kTextFlagSmallText);
    pieces->CheckStoredParts();
    // A stored hidden marker lies on pointers of the text.
    if (!hiddenMarkers) return;
    // Without text blocks there is no pointer list, and then a single hidden marker is enough to
    // refuse the cluster.
    CTPList* tps = TextBlocks() ? TextBlocks()->TPList() : nullptr;
    TTextElemIter it(hiddenMarkers);
    TTextElemRecord marker;
    while (it.NextValid(&marker))
        if (!tps || !tps->IsLiveTP(marker.head.range.start) ||
            !tps->IsLiveTP(marker.head.range.end))
            ThrowError(kStatusBadCluster);
}

// Copies a whole text in the make pass; pieces, other passes, moves and showing again go to the
// word text. The copy is filled first and only then handed to the base, which enters it in the
// document's list.
CObject* CSmallText::Clone(TClonePB* pb) {
    // A piece request counts as one only when it names an element. With the piece purpose but no
    // element the request is treated as a copy of the whole text.
    const bool piece = pb && pb->value1 == kClonePurposePiece && (pb->element || pb->cloneElement);
    if (!pb || piece || pb->phase != kClonePassMake || pb->kind == kCloneKindMoveFirst ||
        pb->kind == kCloneKindMoveSecond || pb->kind == kCloneKindShowAgain ||
        (pb->result && !IsA(pb->result, kCSmallTextClassTag)))
        return CWordContents::Clone(pb);
    // Purposes other than these two are refused outright instead of being copied as a whole.
    if (pb->value1 != 0 && pb->value1 != kClonePurposePiece) ThrowError(kStatusCloneRequestRefused);
    bool madeHere = false;
    // A caller may hand in an empty small text to be filled. Only a copy made here is released on
    // failure; one that was handed in stays the caller's.
    if (!pb->result) {
        // With no destination named, the copy goes to the store that holds the source.
        CObject* destination = pb->destination ? pb->destination : this;
        CItemContainer* container = destination->ItemContainer();
        if (!container)
            if (CDocument* document = destination->Document())
                container = document->ItemContainer();
        auto* store = dynamic_cast<IClusterStore*>(container);
        if (!store) ThrowError(kStatusBadParameter);
        pb->result = NewClusterHead(store, kCSmallTextClassTag,
                                    [](CObject* owner) { return new CSmallText(owner); });
        madeHere = true;
    }
    auto* copy = static_cast<CSmallText*>(pb->result);
    try {
        copy->CloneWholeFrom(this, *pb);
        // The component base enters the copy in its document's list.
        return CWordContents::Clone(pb);
    } catch (...) {
        if (madeHere) {
            // The result is cleared before the release, so the caller is not left with a pointer
            // to a copy that is gone.
            pb->result = nullptr;
            copy->Release();
        }
        throw;
    }
}

// Fills an empty text from another one. The copy must have no parts and no hidden markers yet.
// Text store, part list and hidden markers are copied in that order because the lists name
// pointers of the copied store. The owner, its item and its calls are not copied here; only the
// owner flags are.
void CSmallText::CloneWholeFrom(CSmallText* source, const TClonePB& given) {
    if (PartCount() > 0 || hiddenMarkers) ThrowError(kStatusBadParameter);
    // The parts' list names pointers of the store it goes with.
    if (pieces) pieces->Release();
    // Set to null at once: if copying the store throws, the destructor would otherwise release the
    // old list a second time.
    pieces = nullptr;
    CloneWholeStoreFrom(source, given);
    // The lists are cloned with a request of their own, with this text as destination and an empty
    // result so that a new list is made. The caller's request stays untouched.
    TClonePB pb = given;
    pb.phase = kClonePassMake;
    pb.value1 = 0;
    pb.destination = this;
    pb.result = nullptr;
    pieces = static_cast<CSmallPieces*>(source->pieces->Clone(&pb));
    if (source->hiddenMarkers) {
        // The part list's clone may have left its result in the request; it must not be taken for
        // the marker list's.
        pb.result = nullptr;
        hiddenMarkers = static_cast<CTextMarkersList*>(source->hiddenMarkers->Clone(&pb));
    }
    pendingStyles = source->pendingStyles;
    ownerFlags = source->ownerFlags;
    notifiedStyleSeed = source->notifiedStyleSeed;
}

// The test that the part methods rest on: it refuses codes of other kinds, index 0 and entries
// whose head is no longer valid. The pointers in the record still belong to the list, so callers
// that need to move or free one clone it first. On false the record may already have been written
// to.
bool CSmallText::PartRecord(uint32_t part, TTextElemRecord* out) const {
    if (!IsPart(part) || !pieces) return false;
    return pieces->GetTextElem(part, out) && out->head.Valid();
}

// Gives the part's positions in the whole text, in order and without the separator. An empty part
// answers true with both values equal. On false the two outputs keep what they held.
bool CSmallText::PartSpan(uint32_t part, int32_t* from, int32_t* to) const {
    TTextElemRecord record;
    if (!PartRecord(part, &record)) return false;
    CTextBlockList* blocks = TextBlocks();
    *from = blocks->PosOfTP(record.head.range.start);
    *to = blocks->PosOfTP(record.head.range.end);
    if (*from > *to) std::swap(*from, *to);
    return true;
}

// Answers null for index 0 or below, for a missing style table and for an entry that is not a
// character style. Concat hands that null on to ReplaceText as no style given.
CCharStyle* CSmallText::CharStyleOfIndex(int16_t index) const {
    CTextStyles* styles = TextStyles();
    if (!styles || index < 1) return nullptr;
    CStyle* style = styles->StyleAt(index, kCCharStyleClassTag);
    return CObject::IsA(style, kCCharStyleClassTag) ? static_cast<CCharStyle*>(style) : nullptr;
}

// Makes an empty part at the end of the body. With the body ending at 10, both pointers start at
// 10; inserting the separator takes the end to 11, and moving it back by one leaves the part at
// 10..10 with the separator at 10. A missing area leaves the size at zero.
uint32_t CSmallText::NewPart(uint32_t addressData, uint16_t flags, const TRect* area,
                             bool defaultStyles) {
    CTextBlockList* blocks = TextBlocks();
    CTPList* tps = blocks->TPList();
    // The part starts where the text's body ends (before the end-of-text mark).
    const int32_t at = blocks->PosOfTP(BodyRange().end);
    TTextElemRecord record;
    record.head.range.start = blocks->NewTPAt(at, 0);
    // The end pointer is made with kTPAfter so that it moves behind text put in at its place.
    // Concat relies on this: the part grows when characters are inserted at its end.
    record.head.range.end = blocks->NewTPAt(at, kTPAfter);
    record.head.range.kind = kPartRangeFlags;
    record.SetData<uint16_t>(kSmallPieceFlagsAt, flags);
    record.SetData<uint32_t>(kSmallPieceAddressAt, addressData);
    TSmallTextInfo size{};
    if (area) size = {area->right - area->left, area->bottom - area->top};
    // While this counter is above zero NotifyOwner tells nothing, so the owner does not hear of a
    // part that is still being built. Both ways out must take it back by one.
    ++suspension;
    // Only this one flag is remembered and restored, so other text flags that change in between
    // are left as they are.
    const uint32_t before = TextFlags() & kTextFlagMinorChanges;
    if (flags & kPartQuietChange) SetTextFlags(kTextFlagMinorChanges, kTextFlagMinorChanges);
    uint32_t part = 0;
    try {
        part = pieces->CreateElem(&record, &size);
        // A reused slot forgets the measures of the part it held, and what it was a copy of.
        ClearPartMetrics(part);
        SetPartCopiedAt(part, -1);
        // Set before the text changes, so that it names the new part while ReplaceText runs.
        changedPart = part;
        const char16_t separator = kPartSeparator;
        const TTextRange range{record.head.range.start, record.head.range.end, 0};
        ReplaceText(&range, nullptr, &separator, 1, 0);
        if (defaultStyles && TextStyles()) {
            const int32_t paragraph = TextStyles()->DefaultParaStyle();
            ApplyParagraphStyle(record.head.range.start, record.head.range.end, paragraph);
            TextStyles()->DeleteAt(paragraph); // the use DefaultParaStyle gave
        }
        // The separator stays behind the part: the part is empty.
        tps->MoveTP(record.head.range.end, -1);
        // The index may have belonged to a deleted part, whose pending style must not pass to this
        // one.
        SetPendingStyle(part, 0);
    } catch (...) {
        SetTextFlags(before, kTextFlagMinorChanges);
        --suspension;
        throw;
    }
    SetTextFlags(before, kTextFlagMinorChanges);
    --suspension;
    return part;
}

// Appends characters to the part. A missing part, null characters or a count of zero or less
// change nothing.
void CSmallText::Concat(uint32_t part, const char16_t* chars, int32_t count, int16_t style) {
    TTextElemRecord record;
    if (!PartRecord(part, &record) || !chars || count <= 0) return;
    // Style 0 means none given, and only the first characters fall back to the pending style. With
    // pending style 7, appending with style 0 to an empty part writes in style 7; the next such
    // call finds characters and passes no style.
    if (style == 0 && NumberOfChars(part) == 0) style = PendingStyle(part);
    changedPart = part;
    // A hidden part's markers are in the text while it grows, and hidden again after.
    const bool reshow =
        (record.Data<uint16_t>(kSmallPieceFlagsAt) & kPartHidden) && HiddenMarkersIn(part, false);
    // Showing clears the hidden flag in the stored record, so the earlier answer is kept in reshow
    // to hide the part again on both ways out.
    if (reshow) ShowHidePart(part, true);
    CTPList* tps = TextBlocks()->TPList();
    // An empty range at the part's end: the end pointer moves behind what is put in.
    const int32_t at = tps->CloneTP(record.head.range.end, 0, 0);
    try {
        const TTextRange range{at, at, 0};
        ReplaceText(&range, CharStyleOfIndex(style), chars, count, 0);
    } catch (...) {
        // The cloned pointer is this method's own and is freed on both ways out; the pointers in
        // the record stay with the part.
        tps->DisposeTP(at);
        if (reshow) ShowHidePart(part, false);
        throw;
    }
    tps->DisposeTP(at);
    if (reshow) ShowHidePart(part, false);
}

namespace {

// The word text's quiet-change flag while a part changes with kPartQuietChange, put back as it
// was on every way out.
class TQuietPartChange {
public:
    // Raises the flag only when the part flags ask for it, but remembers the state in either case.
    // A nested holder therefore puts back what the outer one had set.
    TQuietPartChange(CWordContents* text, uint16_t partFlags)
        : text(text), was(text->TextFlags() & kTextFlagMinorChanges) {
        if (partFlags & kPartQuietChange)
            text->SetTextFlags(kTextFlagMinorChanges, kTextFlagMinorChanges);
    }
    ~TQuietPartChange() { text->SetTextFlags(was, kTextFlagMinorChanges); }
    // Copying is ruled out because two holders would each restore the flag, the second one at the
    // wrong time.
    TQuietPartChange(const TQuietPartChange&) = delete;
    TQuietPartChange& operator=(const TQuietPartChange&) = delete;

private:
    CWordContents* text;
    uint32_t was;
};

} // namespace

// Replaces the part's whole text and keeps one style, that of its first run. The flags only decide
// whether the change is quiet; they are not stored in the part. A null value, or one that gives no
// string, empties the part.
bool CSmallText::SetDataForPart(uint32_t part, uint16_t flags, const TValue* value) {
    TTextElemRecord record;
    if (!PartRecord(part, &record)) return false;
    const TQuietPartChange quiet(this, flags);
    changedPart = part;
    ClearPartMetrics(part);
    // The new text is copied out of the value before the old characters are removed.
    std::u16string text;
    if (value) {
        TempRef<CStr> string(value->AcquireStr());
        if (string) text = string->ToUTF16();
    }
    int16_t style = 0;
    // The style must be read before the text goes, because the runs go with it. For "Hello" in
    // style 4 followed by " you" in style 6, setting "Bye" writes it in style 4.
    const std::vector<TRun> runs = Runs(part);
    if (!runs.empty()) style = runs.front().style;
    if (runs.empty()) style = PendingStyle(part);
    const TTextRange range{record.head.range.start, record.head.range.end, 0};
    ReplaceText(&range, nullptr, nullptr, 0, 0);
    if (text.empty()) {
        // With no characters left there is no run to carry the style, so it is kept as pending for
        // the next Concat.
        SetPendingStyle(part, style);
        return true;
    }
    Concat(part, text.data(), static_cast<int32_t>(text.size()), style);
    return true;
}

// An empty part answers true with an empty string. This differs from kPropSelText in
// GetPropertyForPart, which answers a status for an empty text.
bool CSmallText::GetDataForPart(uint32_t part, TValue* out) const {
    if (!PartExists(part) || !out) return false;
    TempRef<CStr> text(new CStr(Text(part).c_str()));
    out->Set(text.Get(), kCStrClassTag);
    return true;
}

// Removes the part with its text and separator. Measures, copy mark and hidden markers go first:
// they are found through the part's code and range, which are gone after the deletion. A pending
// style may remain; NewPart clears it when the index is used again.
void CSmallText::DeletePart(uint32_t part) {
    TTextElemRecord record;
    if (!PartRecord(part, &record)) return;
    ClearPartMetrics(part);
    SetPartCopiedAt(part, -1);
    // The markers kept aside for a hidden part go with it.
    if (record.Data<uint16_t>(kSmallPieceFlagsAt) & kPartHidden) HiddenMarkersIn(part, true);
    // The range takes its separator along.
    TextBlocks()->TPList()->MoveTP(record.head.range.end, 1);
    // The owner is not told of the deletion while the counter is raised.
    ++suspension;
    try {
        pieces->DeleteTextElem(part, true, false);
    } catch (...) {
        --suspension;
        throw;
    }
    --suspension;
}

// Answers false only for a missing part. An empty part remembers the style, and here 0 clears the
// pending one; a part with characters ignores styles below 1 but still answers true.
bool CSmallText::SetPartStyle(uint32_t part, int16_t style) {
    int32_t from = 0, to = 0;
    if (!PartSpan(part, &from, &to)) return false;
    if (from == to) {
        SetPendingStyle(part, style);
        return true;
    }
    if (style < 1) return true;
    TTextElemRecord record;
    PartRecord(part, &record);
    ChangeCharProperty(record.head.range.start, record.head.range.end, style);
    return true;
}

// The vertical property is a flag in the part's record; other tags are character properties of its
// text. For the flag the answer is kStatusFlagChanged on a change and 0 when it already stood so.
// A missing part gives an error status for the vertical tag but 0 for the rest.
int32_t CSmallText::SetPropertyForPart(uint32_t part, uint32_t tag, uint16_t flags,
                                       const TValue* value) {
    TTextElemRecord record;
    if (!PartRecord(part, &record)) return tag == kPropPartVertical ? kStatusSmallTextNoPart : 0;
    if (tag == kPropPartVertical) {
        // These are the part's stored flags; inside this block they hide the parameter of the same
        // name.
        const uint16_t flags = record.Data<uint16_t>(kSmallPieceFlagsAt);
        const bool vertical = value && value->GetBoolean();
        if (vertical == ((flags & kPartVertical) != 0)) return 0;
        record.SetData<uint16_t>(
            kSmallPieceFlagsAt,
            static_cast<uint16_t>(vertical ? flags | kPartVertical : flags & ~kPartVertical));
        pieces->ReplaceTextElem(part, &record);
        // The direction affects the layout, so measures taken before are dropped.
        ClearPartMetrics(part);
        return kStatusFlagChanged;
    }
    // An empty part has no characters to change, and the property is not remembered for later
    // text.
    if (NumberOfChars(part) == 0) return 0;
    const TQuietPartChange quiet(this, flags);
    // The part's characters alone, never its separator.
    gExactCharPropertyRange = true;
    // The exact-range switch is global and the counter belongs to the text. Both must be put back
    // even when the change throws, or later changes elsewhere would run under this part's rules.
    ++suspension;
    int32_t answer = 0;
    try {
        answer = ChangeCharProperty(tag, value, record.head.range.start, record.head.range.end);
    } catch (...) {
        gExactCharPropertyRange = false;
        --suspension;
        throw;
    }
    gExactCharPropertyRange = false;
    --suspension;
    return answer;
}

// Limits the word text's test to the part's positions. An empty part, a missing part or a missing
// mapper needs no mapping.
bool CSmallText::IsMappingForSymbolFontNeededForPart(uint32_t part,
                                                     TPX::IUCS2Mapper* mapper) const {
    int32_t from = 0, to = 0;
    if (!mapper || !PartSpan(part, &from, &to) || from == to) return false;
    return const_cast<CSmallText*>(this)->IsMappingForSymbolFontNeeded(mapper, from, to);
}

// Appends the source's runs to the target, style by style. The runs are copied first, so a part
// can be added to itself: "ab" becomes "abab" and the loop ends. A run with style 0 added to an
// empty target takes the target's pending style by Concat's rule.
bool CSmallText::InsertPartAfter(uint32_t target, uint32_t source) {
    if (!PartExists(target) || !PartExists(source)) return false;
    const std::vector<TRun> copy = Runs(source); // the two may be one part
    for (const TRun& run : copy)
        Concat(target, run.text.data(), static_cast<int32_t>(run.text.size()), run.style);
    return true;
}

uint32_t CSmallText::ClonePart(uint32_t part) {
    return ClonePartFrom(*this, part);
}

// Copies a part from this or another text into a new one here. The copy has address data 0, so
// NotifyOwner stays silent about it until TransferPart or ChangeAddrDataPart gives it an address.
// A missing source part gives 0.
uint32_t CSmallText::ClonePartFrom(CSmallText& source, uint32_t part, uint16_t partFlags) {
    TTextElemRecord record;
    if (!source.PartRecord(part, &record)) return 0;
    // The copy keeps the area the source is laid out in.
    TSmallTextInfo size{};
    const bool bounded = source.pieces->GetArea(record, &size);
    const TRect area(0, 0, size.width, size.height);
    // A hidden source's markers are in its text while it is copied; the copy is hidden too.
    const bool hidden = (source.PartFlags(part) & kPartHidden) != 0;
    if (hidden) source.ShowHidePart(part, true);
    uint32_t clone = 0;
    try {
        // Where the copy belongs is for its owner to say.
        clone = NewPart(0, static_cast<uint16_t>(source.PartFlags(part) | partFlags),
                        bounded ? &area : nullptr, false);
        CopyPieceOfPart(source, part, clone);
        CopyParagraphStyles(source, part, clone);
        if (hidden) ShowHidePart(clone, false);
    } catch (...) {
        // The source goes back to being hidden on failure too, as it was only shown for the
        // copying.
        if (hidden) source.ShowHidePart(part, false);
        throw;
    }
    if (hidden) source.ShowHidePart(part, false);
    return clone;
}

// Names the whole of both parts by their codes and lets the clone machinery fill the new one. If
// either part is missing nothing is copied.
void CSmallText::CopyPieceOfPart(CSmallText& source, uint32_t part, uint32_t clone) {
    TempRef<TValue> from(source.BuildPartCode(part, 0, -1));
    TempRef<TValue> to(BuildPartCode(clone, 0, -1));
    if (!from || !to) return;
    // No owner is told of the copy while it comes in.
    struct THold {
        CSmallText* text;
        ~THold() { text->ResumeUpdates(); }
    } hold{this};
    SuspendUpdates();
    CMivoDocument* document = MivoDocument();
    if (!document) {
        // A text outside a document copies the piece itself.
        source.CopyPieceInto(from.Get(), this, to.Get());
        return;
    }
    // The whole piece (its markers and links with it) through the document's piece clone,
    // inside a clone operation of its own.
    const TToken piece(&source, from.Get());
    TToken made;
    // A clone operation that has begun must be closed by one of two calls: the end phase on
    // success or the failed phase when the piece clone throws.
    document->CloneControl(kClonePhaseBegin, kCloneKindPieceCopy, nullptr);
    try {
        document->ClonePiece(&piece, &made, this, to.Get());
    } catch (...) {
        document->CloneControl(kClonePhaseFailed, kCloneKindPieceCopy, nullptr);
        throw;
    }
    document->CloneControl(kClonePhaseEnd, kCloneKindPieceCopy, nullptr);
}

// Copies the paragraph styles position by position. It needs both texts to share one style table,
// since a style index means the same only there, and both parts to be equally long, since the
// offsets are carried over. If either condition fails the copy keeps the styles it has.
void CSmallText::CopyParagraphStyles(CSmallText& source, uint32_t part, uint32_t clone) {
    int32_t from = 0, to = 0, at = 0, end = 0;
    if (!TextStyles() || source.TextStyles() != TextStyles() ||
        !source.PartSpan(part, &from, &to) || !PartSpan(clone, &at, &end) || to - from != end - at)
        return;
    CTextBlockList* theirs = source.TextBlocks();
    CTextBlockList* ours = TextBlocks();
    TBlockCursor cursor(theirs, 0);
    // The end position is included, so that an empty part and a last empty paragraph, which
    // consist of the separator alone, are covered. With the source at 20 and the copy at 50, a
    // paragraph at 26 is applied at 56.
    for (int32_t p = from; p <= to && p < theirs->TextLength();) {
        if (CParaStyle* style = source.ParagraphStyleAt(p)) {
            const int32_t tp = ours->NewTPAt(at + (p - from), 0);
            try {
                ApplyParagraphStyle(tp, tp, style->Index());
            } catch (...) {
                ours->FreeTP(tp);
                throw;
            }
            ours->FreeTP(tp);
        }
        const int32_t next = cursor.ParagraphEnd(p);
        // Guards against a cursor that does not move on, which would keep the loop at one
        // paragraph for good.
        if (next <= p) break;
        p = next;
    }
    ClearPartMetrics(clone);
}

// Answers a new value that the caller releases, or null for a missing part. A negative length
// names the whole part by its code alone and ignores the start; otherwise the value is a selection
// with pointers of its own.
TValue* CSmallText::BuildPartCode(uint32_t part, int32_t start, int32_t length) const {
    TTextElemRecord record;
    if (!PartRecord(part, &record)) return nullptr;
    if (length < 0) {
        auto* code = new TValue;
        code->Set(kTypeAddressPart, uintptr_t{part});
        return code;
    }
    // Two new pointers from the part's start, moved over the range; the value takes them over.
    CTPList* tps = TextBlocks()->TPList();
    const int32_t from = tps->CloneTP(record.head.range.start, 0, 0);
    const int32_t to = tps->CloneTP(record.head.range.start, kTPAfter, 0);
    try {
        if (start != 0) tps->MoveTP(from, start);
        // The sum is formed in 64 bits and then clamped, as start plus length can exceed 32 bits.
        // With start 2 and length 3 the first pointer moves by 2 and the second by 5, both counted
        // from the part's start.
        const int64_t end = std::clamp<int64_t>(int64_t{start} + length, INT32_MIN, INT32_MAX);
        if (end != 0) tps->MoveTP(to, static_cast<int32_t>(end));
        const TTextRange range{from, to, 0};
        return const_cast<CSmallText*>(this)->ElementSelectionValue(static_cast<int32_t>(part),
                                                                    &range);
    } catch (...) {
        // The value takes the pointers only when it is built; until then they must be freed here.
        tps->DisposeTP(from);
        tps->DisposeTP(to);
        throw;
    }
}

int32_t CSmallText::HandleTokenAccessor(int32_t, void*, CObject*) {
    return kStatusNotAvailable;
}

bool CSmallText::PartExists(uint32_t part) const {
    TTextElemRecord record;
    return PartRecord(part, &record);
}

// The separator is not counted. A missing part and an empty one both give 0.
int32_t CSmallText::NumberOfChars(uint32_t part) const {
    int32_t from = 0, to = 0;
    return PartSpan(part, &from, &to) ? to - from : 0;
}

// Builds all runs with their text just to count them, so a caller that also needs the runs should
// call Runs once.
int32_t CSmallText::NumberOfRuns(uint32_t part) const {
    return static_cast<int32_t>(Runs(part).size());
}

// Cuts the text's style runs to the part and joins neighbours with the same style. For a part at
// 10..20 over runs 0..14 and 14..16 in style 3 and a last run in style 5, the answer is six
// characters in style 3 and four in style 5. An empty part gives no runs; a part with characters
// gives at least one.
std::vector<CSmallText::TRun> CSmallText::Runs(uint32_t part) const {
    std::vector<TRun> out;
    int32_t from = 0, to = 0;
    if (!PartSpan(part, &from, &to) || from == to) return out;
    const std::u16string text = Text(part);
    CTextBlockList* blocks = TextBlocks();
    CStyleRunsList* runs = StyleRuns();
    // The character style of each run that covers the part, in order.
    for (int32_t i = 1; i <= runs->Runs(); ++i) {
        // RunRange hands out pointers that are freed once their positions are known. An end of 0
        // marks a run that reaches to the end of the text.
        int32_t startTP = 0, endTP = 0;
        runs->RunRange(i, &startTP, &endTP);
        const int32_t start = blocks->PosOfTP(startTP);
        const int32_t end = endTP ? blocks->PosOfTP(endTP) : blocks->TextLength();
        blocks->FreeTP(startTP);
        if (endTP) blocks->FreeTP(endTP);
        const int32_t a = std::max(start, from);
        const int32_t b = std::min(end, to);
        // Runs that only touch the part's edge share no character with it and are skipped.
        if (a >= b) continue;
        const CCharStyle* style = runs->RunCharStyle(i);
        const int16_t index = style ? static_cast<int16_t>(style->Index()) : int16_t{0};
        const std::u16string piece =
            text.substr(static_cast<size_t>(a - from), static_cast<size_t>(b - a));
        if (!out.empty() && out.back().style == index)
            out.back().text += piece;
        else
            out.push_back({piece, index});
    }
    // If no run covers the part, its text is still answered, as one run without a style.
    if (out.empty()) out.push_back({text, 0});
    return out;
}

// Reads the characters as they are stored, so private white space from ConvertSpecWhite shows up
// as private characters. The separator is left out.
std::u16string CSmallText::Text(uint32_t part) const {
    int32_t from = 0, to = 0;
    std::u16string text;
    if (!PartSpan(part, &from, &to)) return text;
    TBlockCursor cursor(TextBlocks(), from);
    for (int32_t p = from; p < to; ++p)
        text += cursor.NextChar();
    return text;
}

// Counted by walking the list each time, skipping entries that are not valid; the count is not
// kept.
int32_t CSmallText::PartCount() const {
    int32_t n = 0;
    TTextElemIter it(pieces);
    TTextElemRecord record;
    while (it.NextValid(&record))
        ++n;
    return n;
}

// The codes come in the order of the part list.
std::vector<uint32_t> CSmallText::HiddenParts() const {
    std::vector<uint32_t> out;
    TTextElemIter it(pieces);
    TTextElemRecord record;
    while (it.NextValid(&record))
        if (record.Data<uint16_t>(kSmallPieceFlagsAt) & kPartHidden)
            out.push_back(it.CurrentCode());
    return out;
}

// ---- the owner ----

CObject* const CSmallText::kNotifyOwnerWithTrue = reinterpret_cast<CObject*>(uintptr_t{1});

// The owner is kept as a plain pointer without a reference, beside a storage item from which it
// can be read again. The item is filled only while it is empty, so a later call changes the owner
// object but not a stored item.
void CSmallText::SetOwner(CObject* newOwner, TContainersIteratorCall containers, uint16_t flags,
                          TTokenAccessorCall tokens) {
    ownerObject = newOwner;
    if (ownerItem.Item().IsEmpty() && newOwner)
        if (Sorvex::IItemRecord* record = newOwner->ClusterItem()) {
            record->AddRef();
            ownerItem = RClusterItem(RItem(record));
        }
    containersCall = containers;
    tokenCall = tokens;
    ownerFlags = flags;
}

// After reading, the owner is known only by its item; the first call loads it and keeps the
// pointer. A failed load is not remembered, so the next call tries again.
CObject* CSmallText::Owner() const {
    if (ownerObject || ownerItem.Item().IsEmpty()) return ownerObject;
    RClusterItem cluster = ownerItem;
    try {
        ownerObject = *cluster;
    } catch (CException* e) {
        e->Release(); // an owner that cannot be read is no owner
        ownerObject = nullptr;
    }
    return ownerObject;
}

// Tells the owner by setting a property on it, with the part's address data as parameter, because
// the owner knows its places and not the part codes. No owner, a raised suspension counter or
// address data 0 gives kStatusSmallTextNotNotified; otherwise the receiver's own answer comes
// back.
int32_t CSmallText::NotifyOwner(uint32_t tag, uint32_t part, CObject* receiver) {
    const uint32_t address = GetAddrDataPart(part);
    if (!Owner() || suspension != 0 || address == 0) return kStatusSmallTextNotNotified;
    TValue parameter;
    parameter.Set(kTypeAddressPart, uintptr_t{address});
    TValue value;
    // This receiver is a marker made from the number 1 and not an object. It must be replaced
    // before the call below; it only asks for a value of true in place of an empty one.
    if (receiver == kNotifyOwnerWithTrue) {
        value.Set(kTypeBoolean, uintptr_t{1});
        receiver = nullptr;
    }
    // Owner() above has already loaded the object, so the member can be used directly.
    if (!receiver) receiver = ownerObject;
    return receiver->SetProperty(tag, &value, &parameter);
}

// 0 means either that there is no such part or that it has no address yet; callers treat both as a
// part with no one to tell.
uint32_t CSmallText::GetAddrDataPart(uint32_t part) const {
    TTextElemRecord record;
    return PartRecord(part, &record) ? record.Data<uint32_t>(kSmallPieceAddressAt) : 0;
}

// Writes the record only when the address differs, and answers true even for a missing part.
// ChangeAddrDataPart is the form that tells the caller what was there before.
bool CSmallText::TransferPart(uint32_t part, uint32_t addressData) {
    TTextElemRecord record;
    if (PartRecord(part, &record) && record.Data<uint32_t>(kSmallPieceAddressAt) != addressData) {
        record.SetData<uint32_t>(kSmallPieceAddressAt, addressData);
        pieces->ReplaceTextElem(part, &record);
    }
    return true;
}

// An answer of 0 can mean a missing part as well as a part that had no address.
uint32_t CSmallText::ChangeAddrDataPart(uint32_t part, uint32_t addressData) {
    TTextElemRecord record;
    if (!PartRecord(part, &record)) return 0;
    const uint32_t old = record.Data<uint32_t>(kSmallPieceAddressAt);
    record.SetData<uint32_t>(kSmallPieceAddressAt, addressData);
    pieces->ReplaceTextElem(part, &record);
    return old;
}

uint16_t CSmallText::PartFlags(uint32_t part) const {
    TTextElemRecord record;
    return PartRecord(part, &record) ? record.Data<uint16_t>(kSmallPieceFlagsAt) : 0;
}

// Answers the vertical flag from the record and the text from the characters; other tags go to the
// word text over the part's range. A missing part gives kStatusSmallTextNoPart.
int32_t CSmallText::GetPropertyForPart(uint32_t part, uint32_t tag, TValue* out) const {
    if (!PartExists(part)) return kStatusSmallTextNoPart;
    if (tag == kPropPartVertical) {
        if (out) out->Set(kTypeBoolean, uintptr_t{(PartFlags(part) & kPartVertical) != 0});
        return 0;
    }
    if (tag == kPropSelText) {
        // The part's text, cut to what a caller of a selection's text takes.
        std::u16string chars = Text(part);
        // An empty part has no selection text to give, so it answers the same status as a missing
        // one.
        if (!out || chars.empty()) return kStatusSmallTextNoPart;
        if (chars.size() > static_cast<size_t>(kMaxSelTextChars)) chars.resize(kMaxSelTextChars);
        TempRef<CStr> string(new CStr);
        // The length is given in bytes: five characters make ten.
        string->Set(chars.data(), static_cast<int32_t>(chars.size() * sizeof(char16_t)),
                    static_cast<int16_t>(kEncodingUnicode));
        out->Dispose();
        out->Set(string.Get(), kCStrClassTag);
        return 0;
    }
    // Any other property is the text's own over the part's characters (its paragraph
    // alignment, its character properties).
    TempRef<TValue> code(BuildPartCode(part, 0, NumberOfChars(part)));
    if (!code) return kStatusSmallTextNoPart;
    return const_cast<CSmallText*>(this)->GetProperty(tag, out, code.Get(), false);
}

// Swaps paragraph ends, line breaks and tabs with private characters, or back again. The swap is
// one for one, so positions, pointers and runs keep their places and only the blocks need a
// recheck.
void CSmallText::ConvertSpecWhite(uint32_t part, bool toPrivate) {
    int32_t from = 0, to = 0;
    if (!PartSpan(part, &from, &to)) return;
    static constexpr char16_t kPairs[][2] = {
        {u'\r', kPrivateParagraphEnd}, {u'\v', kPrivateLineBreak}, {u'\t', kPrivateTab}};
    CTextBlockList* blocks = TextBlocks();
    bool changed = false;
    {
        // The cursor lives in a block of its own, so it is gone before the blocks are rechecked.
        TBlockCursor cursor(blocks, from);
        for (int32_t p = from; p < to; ++p) {
            cursor.Seek(p);
            const char16_t c = cursor.CurrentChar();
            // Converting to private looks for the first column and writes the second; converting
            // back does the opposite.
            for (const auto& pair : kPairs)
                if (c == pair[toPrivate ? 0 : 1]) {
                    cursor.PutChar(pair[toPrivate ? 1 : 0], p);
                    changed = true;
                    break;
                }
        }
    }
    TTextElemRecord record;
    PartRecord(part, &record);
    if (changed) blocks->RecheckAroundEdit(record.head.range.start, to - from, true);
    const uint16_t flags = record.Data<uint16_t>(kSmallPieceFlagsAt);
    // The flag records which form the part is in and is set even when no character was swapped, so
    // that text without white space is marked too.
    const uint16_t now = static_cast<uint16_t>(toPrivate ? flags & ~kPartRealWhiteSpace
                                                         : flags | kPartRealWhiteSpace);
    if (now == flags) return;
    record.SetData<uint16_t>(kSmallPieceFlagsAt, now);
    pieces->ReplaceTextElem(part, &record);
}

// Hiding moves the part's index markers to the hidden list; showing puts them back as index
// entries. The flag changes in both cases, with or without markers. The answer is 0 on each path,
// also for a missing part or one already in the wanted state.
int32_t CSmallText::ShowHidePart(uint32_t part, bool show) {
    TTextElemRecord record;
    if (!PartRecord(part, &record)) return 0;
    const uint16_t flags = record.Data<uint16_t>(kSmallPieceFlagsAt);
    if (show == !(flags & kPartHidden)) return 0;
    record.SetData<uint16_t>(kSmallPieceFlagsAt, static_cast<uint16_t>(show ? flags & ~kPartHidden
                                                                            : flags | kPartHidden));
    pieces->ReplaceTextElem(part, &record);
    CTextBlockList* blocks = TextBlocks();
    const TTextRange range = record.head.Range();
    if (!show) {
        // The part's index markers leave the index (name markers stay).
        CTextMarkersList* markers = TextMarkers(false);
        if (!markers) return 0;
        // The codes are collected first and deleted after the walk, so the list does not change
        // under its iterator. The hidden copy is made while the visible marker's pointers still
        // exist.
        std::vector<uint32_t> inside;
        TTextElemIter it(markers);
        TTextElemRecord marker;
        while (it.NextValid(&marker, &CTextMarkersList::IsIndexMarker))
            if (blocks->CompareRanges(marker.head.Range(), range) & kRangeLiesInside) {
                CreateHiddenMarker(marker.head.range);
                inside.push_back(it.CurrentCode());
            }
        for (const uint32_t code : inside)
            markers->DeleteTextElem(code, false, false);
        return 0;
    }
    if (!hiddenMarkers) return 0;
    // Makes sure that the list of visible markers exists before entries are put back into it.
    TextMarkers(true);
    // The records still use the hidden list's pointers. The new entries must therefore be made
    // before the hidden markers are deleted below.
    std::vector<TTextElemRecord> back;
    std::vector<uint32_t> codes;
    TTextElemIter it(hiddenMarkers);
    TTextElemRecord marker;
    while (it.NextValid(&marker))
        if (blocks->CompareRanges(marker.head.Range(), range) & kRangeLiesInside) {
            back.push_back(marker);
            codes.push_back(it.CurrentCode());
        }
    // Calls the word text's version directly, as the override in this class would first search for
    // a hidden part to put the marker in.
    for (const TTextElemRecord& one : back)
        CWordContents::CreateINDEXEntry(one.head.Range(), 0, 0);
    // The named base version is called, so a deletion that CTextMarkersList defines for itself is
    // passed over for these markers.
    for (const uint32_t code : codes)
        hiddenMarkers->CCalculatedText::DeleteTextElem(code, false, false);
    FreeEmptyHiddenMarkers();
    return 0;
}

// Adds a marker to the hidden list, which is made on first use. The list gets clones of the
// pointers, put in order first; the caller's range stays the caller's.
void CSmallText::CreateHiddenMarker(const TSimpleTextSelection& range) {
    CTextBlockList* blocks = TextBlocks();
    if (!blocks || !range.start || !range.end) return;
    if (!hiddenMarkers) {
        hiddenMarkers = new CTextMarkersList(this);
        SetClusterDirty(); // the text now names the list
    }
    TTextRange ordered{range.start, range.end, 0};
    OrderRange(&ordered);
    CTPList* tps = blocks->TPList();
    TTextElemRecord record;
    record.head.range.start = tps->CloneTP(ordered.start, kTPHiddenMarker, 0);
    record.head.range.end = tps->CloneTP(ordered.end, kTPHiddenMarker, 0);
    CCalculatedText::DoPrepareForPassiveStorage(this, &record.head.range, 0);
    hiddenMarkers->CreateTextElem(&record); // the list takes the pointers
}

// Null while no markers are hidden, since FreeEmptyHiddenMarkers drops an empty list.
CCalculatedText* CSmallText::HiddenMarkers() const {
    return hiddenMarkers;
}

// A marker inside a hidden part is set aside and not entered in the index, and the answer is then
// 0 because there is no entry code yet. Its two extra numbers are not kept; ShowHidePart makes the
// entry later with zeros. Other ranges go to the word text.
uint32_t CSmallText::CreateINDEXEntry(const TTextRange& range, int32_t first, int32_t second) {
    CTextBlockList* blocks = TextBlocks();
    if (blocks && pieces && range.start && range.end) {
        TTextElemIter it(pieces);
        TTextElemRecord record;
        while (it.NextValid(&record)) {
            if (!(record.Data<uint16_t>(kSmallPieceFlagsAt) & kPartHidden)) continue;
            if (!(blocks->CompareRanges(range, record.head.Range()) & kRangeLiesInside)) continue;
            TSimpleTextSelection marker;
            marker.start = range.start;
            marker.end = range.end;
            CreateHiddenMarker(marker);
            return 0;
        }
    }
    return CWordContents::CreateINDEXEntry(range, first, second);
}

// Tells whether the part has markers set aside, and can remove them in the same call. The answer
// describes the state before the removal.
bool CSmallText::HiddenMarkersIn(uint32_t part, bool remove) {
    TTextElemRecord record;
    if (!hiddenMarkers || !PartRecord(part, &record)) return false;
    CTextBlockList* blocks = TextBlocks();
    std::vector<uint32_t> inside;
    TTextElemIter it(hiddenMarkers);
    TTextElemRecord marker;
    while (it.NextValid(&marker))
        if (blocks->CompareRanges(marker.head.Range(), record.head.Range()) & kRangeLiesInside)
            inside.push_back(it.CurrentCode());
    if (remove) {
        for (const uint32_t code : inside)
            hiddenMarkers->CCalculatedText::DeleteTextElem(code, false, false);
        FreeEmptyHiddenMarkers();
    }
    return !inside.empty();
}

// Keeps the rule that a hidden list exists only while it holds a valid marker. The text is marked
// changed because its stored reference to the list goes.
void CSmallText::FreeEmptyHiddenMarkers() {
    if (!hiddenMarkers) return;
    TTextElemIter it(hiddenMarkers);
    TTextElemRecord marker;
    if (it.NextValid(&marker)) return;
    hiddenMarkers->Release();
    hiddenMarkers = nullptr;
    SetClusterDirty();
}

// Offers a selection in the text to the owner before the text handles it. Messages without a token
// on this text, property tokens and tokens without a range go straight to the base.
int32_t CSmallText::SelectPartMsg(TMessage* message) {
    if (!message || !TextBlocks() || !pieces) return kStatusPassToBase;
    TempRef<TValue> target(message->LookupElement(kElemDirectObject));
    if (!target || !TToken::IsToken(target.Get())) return kStatusPassToBase;
    const auto* token = static_cast<const TToken*>(target.Get());
    if (token->Object() != this || token->IsPropertyToken()) return kStatusPassToBase;
    if (!HasTextRange(token->PartCode())) return kStatusPassToBase;
    TTextRangeInfo range;
    ValueToTextRange(token->PartCode(), &range, false, false);
    CTextBlockList* blocks = TextBlocks();
    // A caret also selects the part it touches at an edge. The resolved pointers are ours to
    // free: left live they would be stored with the text.
    const bool caret = blocks->TPList()->CompareTPs(range.start, range.end) == 1;
    // Must follow the caret test, because PartOfRange frees the pointers that the test compares. A
    // caret adds the relation bit 0x08 to the mask 0x07 used for a range.
    const uint32_t part = PartOfRange(range, caret ? 0x0F : 0x07);
    if (!part) return kStatusSmallTextNotNotified;
    const int32_t answer = NotifyOwner(kSmallTextSelectPart, part, kNotifyOwnerWithTrue);
    // Only an answer of 0 lets the selection go on to the base; any other, including that the
    // owner was not told, ends the message here.
    if (answer != 0) return answer;
    // The owner selected its element: the selection that follows starts afresh.
    CUIThread::ClearStateFlagInCur(kUIStateSelectionsAddUp);
    return kStatusPassToBase;
}

// Reacts to changed paragraph and character styles by finding the parts that use them and telling
// the owner. Other kinds only get the word text's handling and are passed on to the base.
int32_t CSmallText::StyleChangeNoti(uint32_t kind) {
    const bool paragraphs = kind == kCParaStyleClassTag;
    if (!paragraphs && kind != kCCharStyleClassTag) {
        HandleStyleChange(kind);
        return kStatusPassToBase;
    }
    // Changed styles may change the measures of any part.
    for (std::vector<TMetricsEntry>& cache : metricsCache)
        cache.clear();
    CTextBlockList* blocks = TextBlocks();
    CStyleRunsList* runs = StyleRuns();
    // While held or without an owner no one is told: the changes are told later.
    const bool walk = suspension == 0 && Owner() && pieces && blocks && runs;
    bool notified = false;
    if (walk) {
        // Whether a style of the part's runs changed since the last notification.
        const auto changed = [&](uint32_t part) {
            int32_t from = 0, to = 0;
            if (!PartSpan(part, &from, &to)) return false;
            for (int32_t i = 1; i <= runs->Runs(); ++i) {
                int32_t startTP = 0, endTP = 0;
                runs->RunRange(i, &startTP, &endTP);
                const int32_t start = blocks->PosOfTP(startTP);
                const int32_t end = endTP ? blocks->PosOfTP(endTP) : blocks->TextLength();
                blocks->FreeTP(startTP);
                if (endTP) blocks->FreeTP(endTP);
                // The run must touch the part (an empty part: the run it starts in).
                if (start > to || end <= from || (start == to && from != to)) continue;
                CStyle* style = paragraphs ? static_cast<CStyle*>(runs->ParaStyleAt(i))
                                           : static_cast<CStyle*>(runs->RunCharStyle(i));
                // Seeds are 16-bit counters compared as they stand; the first run decides.
                if (style && style->DocuStyleStamp() > notifiedStyleSeed) return true;
            }
            return false;
        };
        // The parts shown in views and edit sessions come first, laid out anew at once; then
        // every part in order, each told once.
        std::vector<uint32_t> order;
        for (int32_t index = 1; index <= ReflowCount(); ++index)
            if (CTextReflow* reflow = ReflowAt(index))
                if (const uint32_t part = PartOfReflow(reflow); part && PartExists(part)) {
                    reflow->ClearLines();
                    reflow->ReflowNow(false);
                    // Two views may show the same part; both are laid out, but the part is entered
                    // only once.
                    if (std::find(order.begin(), order.end(), part) == order.end())
                        order.push_back(part);
                }
        // Only the entries up to here need searching, since the list itself names a part once.
        const size_t shown = order.size();
        TTextElemIter it(pieces);
        TTextElemRecord record;
        while (it.NextValid(&record))
            if (std::find(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown),
                          it.CurrentCode()) == order.begin() + static_cast<std::ptrdiff_t>(shown))
                order.push_back(it.CurrentCode());
        for (const uint32_t part : order) {
            if (!changed(part)) continue;
            notified = true;
            // A refusal from the owner ends the round, and the parts left over are not told.
            if (NotifyOwner(kSmallTextPartStyleChanged, part) == kStatusRefused) break;
        }
    }
    // A changed paragraph style may move every caret: the selections stop their refresh and
    // draw afresh once the text is laid out.
    if (notified && paragraphs)
        for (CMivoSel* s = Selections(); s; s = s->NextSelection())
            if (s->IsA(kCTextSelListClassTag)) static_cast<CTextSelList*>(s)->SetCaretBlink(false);
    HandleStyleChange(kind);
    // The seed moves on only when the parts were really looked through. Changes that arrive while
    // the text is held thus stay newer than the seed and are found the next time.
    if (auto* document = dynamic_cast<CMivoDocument*>(Document()); document && walk)
        notifiedStyleSeed = document->LastChangeSeed();
    return 0;
}

// ---- IRichTextServer ----

uint32_t CSmallText::NewRichPart(const std::u16string& text, int16_t style) {
    // The pending style is set after NewPart, which clears it. For an empty text Concat does
    // nothing and the style waits there for the first characters.
    const uint32_t part = NewPart(0, 0, nullptr, false);
    SetPendingStyle(part, style);
    Concat(part, text.data(), static_cast<int32_t>(text.size()), style);
    return part;
}

void CSmallText::AppendRichPart(uint32_t target, uint32_t source) {
    InsertPartAfter(target, source);
}

// ---- the parts' element list ----

CCalculatedText* CSmallText::AnyTenants(uint32_t code) {
    if (code >= kFirstElementCode && code <= kLastElementCode &&
        ElementKind(code) == kElemKindSmallPiece)
        return pieces;
    return CWordContents::AnyTenants(code);
}

// ---- the word text's operations for a text of parts ----

int32_t CSmallText::GetProperty(uint32_t tag, TValue* out, const TValue* param, bool recordForm) {
    if (TagOneOf(tag, kSmallTextRefusedTags)) return kStatusRefused;
    if (TagOneOf(tag, kPropsOwnerAnswers)) {
        // The owner is asked about itself, so the parameter, which names a place in this text, is
        // not passed on. Without an owner the word text answers.
        if (CObject* owner = Owner()) return owner->GetProperty(tag, out, nullptr, recordForm);
    } else if (tag == kPropFixedKindsCopy) {
        return CMivoComponent::GetProperty(tag, out, param, recordForm);
    }
    return CWordContents::GetProperty(tag, out, param, recordForm);
}

// The word text makes the change first, and only a positive answer leads to a notice to the owner.
// A part code leads to that one part; a range is broadcast to the parts it concerns.
int32_t CSmallText::SetProperty(uint32_t tag, const TValue* value, const TValue* param) {
    if (TagOneOf(tag, kSmallTextRefusedTags)) return kStatusRefused;
    const int32_t answer = CWordContents::SetProperty(tag, value, param);
    if (answer <= 0 || !param || param->IsEmpty() || param->Type() == kPutPartName) return answer;
    if (param->Type() == kTypeAddressPart &&
        (static_cast<uint32_t>(param->payload) >> kElementKindShift) == kSmallTextPartKind) {
        const auto part = static_cast<uint32_t>(param->payload);
        if (PartExists(part)) {
            // Cleared before the owner is told, so that an owner measuring the part in reply does
            // not get old figures.
            ClearPartMetrics(part);
            NotifyOwner(kSmallTextPartChanged, part);
        }
        return answer;
    }
    if (!HasTextRange(param)) return answer;
    TTextRangeInfo range;
    try {
        ValueToTextRange(param, &range, false, false);
    } catch (CException* e) {
        e->Release(); // the change is made; a range that went with it needs no telling
        return answer;
    }
    CTPList* tps = TextBlocks()->TPList();
    try {
        BroadcastChangeNotification(TTextRange{range.start, range.end, 0}, false);
    } catch (...) {
        // ValueToTextRange made these pointers for this method, so they are freed whether the
        // broadcast returns or throws.
        tps->DisposeTP(range.start);
        tps->DisposeTP(range.end);
        throw;
    }
    tps->DisposeTP(range.start);
    tps->DisposeTP(range.end);
    return answer;
}

// Finds the part around a selection and answers its whole range without the separator. Both
// answers are new pointers. Outside any part the answer is an empty range at the lower of the two
// positions, made of temporary pointers.
void CSmallText::SmartContext(TSimpleTextSelection* out, const TSimpleTextSelection* selection) {
    CTextBlockList* blocks = TextBlocks();
    if (!out || !selection || !blocks) ThrowError(kStatusBadParameter);
    const TTextRange given{selection->start, selection->end, 0};
    if (pieces) {
        TTextElemIter it(pieces);
        TTextElemRecord record;
        while (it.NextValid(&record)) {
            TTextRange part = record.head.Range();
            OrderRange(&part);
            // The part with its separator.
            const int32_t from = blocks->PosOfTP(part.start);
            const int32_t to = blocks->PosOfTP(part.end);
            CTPList* tps = blocks->TPList();
            // Takes the separator into the comparison: a part at 10..13 is compared as 10..14, so
            // a selection of the separator still finds it. The mask 0x12 is kRangeLiesInside
            // together with the relation bit 0x10.
            const int32_t end = blocks->NewTPAt(to + 1, 0);
            const int32_t found =
                blocks->CompareRanges(given, TTextRange{part.start, end, 0}) & 0x12;
            tps->DisposeTP(end);
            if (!found) continue;
            out->start = blocks->NewTPAt(from, 0);
            out->end = blocks->NewTPAt(to, kTPAfter);
            return;
        }
    }
    const int32_t at = std::min(blocks->PosOfTP(given.start), blocks->PosOfTP(given.end));
    out->start = blocks->NewTPAt(at, kTPTemporary);
    out->end = blocks->NewTPAt(at, kTPAfter | kTPTemporary);
}

// Collects the styles used in the part into either list or both; a null list is simply not filled.
// A paragraph style also adds its own character style, because text without a style of its own is
// drawn with that.
void CSmallText::GetStyleIndexes(uint32_t part, TStyleIndexList* charStyles,
                                 TStyleIndexList* paraStyles) {
    CTextStyles* styles = TextStyles();
    if (!styles || !PartExists(part)) return;
    TempRef<TValue> code(BuildPartCode(part, 0, -1));
    TStyleIndexList used;
    StyleIndexesOfValue(code.Get(), kStyleIndexesOwnStyles, nullptr, nullptr, &used);
    for (int32_t i = 0; i < used.Count(); ++i) {
        CStyle* style = styles->TextStyleAt(used.At(i), 0);
        if (CObject::IsA(style, kCParaStyleClassTag)) {
            CCharStyle* own = static_cast<CParaStyle*>(style)->CharStyleCache();
            if (charStyles && own) charStyles->InsertStyleIndex(static_cast<int16_t>(own->Index()));
            if (paraStyles) paraStyles->InsertStyleIndex(used.At(i));
        } else if (CObject::IsA(style, kCCharStyleClassTag) && charStyles) {
            charStyles->InsertStyleIndex(used.At(i));
        }
    }
    // The paragraph the part starts in, when its runs named no paragraph style first.
    if (!paraStyles || !StyleRuns()) return;
    // Only the first index is tested: if it is a paragraph style, the part's first paragraph is
    // taken as already covered.
    CStyle* first = used.Count() > 0 ? styles->TextStyleAt(used.At(0), 0) : nullptr;
    if (CObject::IsA(first, kCParaStyleClassTag)) return;
    TTextElemRecord record;
    PartRecord(part, &record);
    TFoundRun run;
    StyleRuns()->FindRun(record.head.range.start, &run);
    // Runs count from 1, so a search that answers 0 is taken as the first run.
    if (CParaStyle* para = StyleRuns()->ParaStyleAt(std::max(run.run, 1)))
        paraStyles->InsertStyleIndex(static_cast<int16_t>(para->Index()));
}

// The default mask 0x1B is made of the relation bits 0x01, 0x02, 0x08 and 0x10; of the lowest five
// only 0x04 is left out.
uint32_t CSmallText::PartOfValue(const TValue* value) {
    return PartOfValue(value, 0x1B);
}

// Tokens on this text are read through their part code, others are first resolved to a range of
// the text. A token that cannot be resolved gives 0 and no exception.
uint32_t CSmallText::PartOfToken(const TToken* token, int32_t relation) {
    if (!token || !pieces || !TextBlocks()) return 0;
    // A token of the text itself, or of its index list's entries.
    if (token->Object() == this) return PartOfValue(token->PartCode(), relation);
    TTextRangeInfo info;
    try {
        RangeOfToken(token, &info, false, false);
    } catch (CException* e) {
        e->Release(); // a token naming no text of the text lies in no part
        return 0;
    }
    return PartOfRange(info, relation);
}

// Answers the first part in list order whose relation to the range shares a bit with the mask, or
// 0. The caller keeps its pointers, unlike with PartOfRange.
uint32_t CSmallText::PartHaving(const TTextRange& range, int32_t relation) {
    CTextBlockList* blocks = TextBlocks();
    if (!pieces || !blocks) return 0;
    TTextElemIter it(pieces);
    TTextElemRecord record;
    while (it.NextValid(&record))
        if (blocks->CompareRanges(range, record.head.Range()) & relation) return it.CurrentCode();
    return 0;
}

// Takes over the two pointers in the range and frees them, so the caller must not use them
// afterwards.
uint32_t CSmallText::PartOfRange(const TTextRangeInfo& info, int32_t relation) {
    CTextBlockList* blocks = TextBlocks();
    const uint32_t found = PartHaving(TTextRange{info.start, info.end, 0}, relation);
    blocks->TPList()->DisposeTP(info.start);
    blocks->TPList()->DisposeTP(info.end);
    return found;
}

// A part code is answered as it is once the part is known to exist, and the relation does not
// matter for it. Other values must resolve to a text range, which PartOfRange then compares and
// frees.
uint32_t CSmallText::PartOfValue(const TValue* value, int32_t relation) {
    if (!value || value->IsEmpty() || !pieces || !TextBlocks()) return 0;
    if (value->Type() == kTypeAddressPart) {
        const auto code = static_cast<uint32_t>(value->payload);
        return (code >> kElementKindShift) == kSmallTextPartKind && PartExists(code) ? code : 0;
    }
    if (!HasTextRange(value)) return 0;
    TTextRangeInfo info;
    try {
        ValueToTextRange(value, &info, false, false);
    } catch (CException* e) {
        e->Release(); // a value naming no text lies in no part
        return 0;
    }
    return PartOfRange(info, relation);
}

// When the word text names this whole text as the container of a place, the question goes on to
// the owner, so that the owner's own object can be answered. In other cases the word text's answer
// stands.
int32_t CSmallText::TokenAccessor(int32_t request, void* params) {
    const int32_t answer = CWordContents::TokenAccessor(request, params);
    if (request != kTokRequestContainer || answer < 0 || !params) return answer;
    auto* p = static_cast<TTokContainerParams*>(params);
    if (!p->result || p->result->Object() != this) return answer;
    const TValue* named = p->result->PartCode();
    // The whole text is meant by the component token property or by a token without a part code.
    const bool whole = p->result->IsPropertyToken() ? p->result->Property() == kPropComponentToken
                                                    : !named || named->IsEmpty();
    if (!whole) return answer;
    // Must be read before the part code is exchanged below, as the owner's address would not lead
    // back to the part.
    const uint32_t part = PartOfValue(p->partCode);
    CObject* owner = part ? Owner() : nullptr;
    if (!owner || (!IsActor(owner) && !tokenCall)) return answer;
    // The owner is asked about its own place: the part's address data stands for the part.
    TValue address;
    address.Set(kTypeAddressPart, uintptr_t{GetAddrDataPart(part)});
    // The address is a local value, so the request must not keep pointing at it. The destructor
    // puts the old part code back after the owner's call, also when that throws.
    struct TRestore {
        TValue** slot;
        TValue* previous;
        ~TRestore() { *slot = previous; }
    } restore{&p->partCode, p->partCode};
    p->partCode = &address;
    // An owner that is an actor gets the request itself; the call given to SetOwner serves owners
    // that are not.
    if (IsActor(owner)) return SendTokenRequest(owner, request, params);
    return tokenCall(owner, GetAddrDataPart(part), request, params);
}

// Asks the owner for the containers of a part. Unless the owner flags speak for the whole text,
// the filter must lead to a part; without one there is no iterator. In whole-text mode the part
// passed on is 0.
TIterator* CSmallText::GetContainersIterator(const TToken* filter, TToken* single, int reserved) {
    const bool narrowed = !(ownerFlags & kSmallTextOwnerWholeText);
    uint32_t part = 0;
    if (narrowed && filter) part = PartOfToken(filter, kSmallTextPartHolds);
    CObject* owner = Owner();
    if (!owner || (narrowed && part == 0)) return nullptr;
    // Owners that host small texts give their containers through their call, else as
    // components.
    if (containersCall)
        return static_cast<TIterator*>(containersCall(owner, part, single, reserved));
    auto* component = dynamic_cast<CMivoComponent*>(owner);
    return component ? component->GetContainersIteratorForSmallText(static_cast<int32_t>(part),
                                                                    single, reserved)
                     : nullptr;
}

// Climbs from the token through its containers until it meets the page owner, then asks that for
// the page. The answer is true once the owner is met, even if it gives no page; first and last
// then keep their initial values.
bool CSmallText::DoGetPagesXREF(const TToken& token, TPages* pages, CObject* pageOwner) {
    *pages = TPages{};
    pages->one = 1;
    TContTreeIter walk(&token);
    TToken at;
    while (walk.UPlusPlus(&at)) {
        if (at.Object() != pageOwner) continue;
        TValue page;
        if (pageOwner->GetProperty(kPropPageOfPart, &page, at.PartCode(), false) >= 0) {
            pages->first = static_cast<int16_t>(page.payload);
            pages->last = pages->first;
        }
        return true;
    }
    return false;
}

// The number at the start of the user data chooses the mode: index entries and headings are
// handled here, any other mode and missing user data by the word text.
int32_t CSmallText::GetPagesXREF(CObject* pageOwner, TPagesCallback callback, void* userData) {
    if (!pageOwner) return 0;
    const int32_t mode = userData ? *static_cast<const int32_t*>(userData) : -1;
    if (mode != kPagesIndexEntries && mode != kPagesHeadings)
        return CWordContents::GetPagesXREF(pageOwner, callback, userData);
    // A container of the page owner that cannot be walked ends that one search only.
    auto search = [&](const TToken& token, int32_t number) {
        TPages pages;
        bool found = false;
        try {
            found = DoGetPagesXREF(token, &pages, pageOwner);
        } catch (CException* e) {
            e->Release();
        }
        // A null callback is allowed; the search still runs but reports nothing.
        if (found && callback) callback(userData, number, &pages);
    };
    if (mode == kPagesIndexEntries) {
        CINDEXList* index = IndexList(false);
        CTextMarkersList* markers = TextMarkers(false);
        if (!index || !markers) return 0;
        TINDEXListIterator walk(index);
        uint32_t marker = 0;
        while (walk.PlusPlus(&marker)) {
            TTextElemRecord record;
            // Index entries whose marker is gone or invalid are left out.
            if (!markers->GetTextElem(marker, &record) || !record.head.Valid()) continue;
            TValue entry(kTypeIndex, static_cast<uintptr_t>(walk.Current()));
            TToken token;
            token.SetToken(index, &entry);
            search(token, walk.Current());
        }
        return 0;
    }
    if (!pieces) return 0;
    TTextElemIter parts(pieces);
    TTextElemRecord record;
    while (parts.NextValid(&record)) {
        const uint32_t part = parts.CurrentCode();
        TValue code(kTypeAddressPart, uintptr_t{part});
        TToken token;
        // The token names the whole part, so all headings of one part lead to the same container.
        token.SetToken(this, &code);
        int32_t from = 0, to = 0;
        PartSpan(part, &from, &to);
        const std::u16string chars = Text(part);
        int32_t start = from;
        // Runs one step past the last character so that the last paragraph, which has no end
        // character, is closed too.
        for (int32_t i = 0; i <= static_cast<int32_t>(chars.size()); ++i) {
            const bool atEnd = i == static_cast<int32_t>(chars.size());
            const char16_t c = atEnd ? 0 : chars[static_cast<size_t>(i)];
            if (!atEnd && c != u'\r' && c != kPrivateParagraphEnd) continue;
            const int32_t mark = from + i;
            // Paragraphs of one character or none are not taken as headings. For "AB", a paragraph
            // end and "C" starting at 10, the first has its end at 12 and length 2 and is
            // examined; the second runs from 13 to 14 and is passed over.
            if (mark - start > 1) {
                const int32_t level = HeadingLevelAt(start);
                if (level > 0) {
                    // The heading text goes into the caller's context before the search, so the
                    // callback finds it there. The user data cannot be null here, as the mode was
                    // read from it.
                    HeadingContents(start, mark,
                                    static_cast<TPagesXREFContext*>(userData)->heading);
                    search(token, level);
                }
            }
            start = mark + 1;
        }
    }
    return 0;
}

// Describes a marker's place in words, with positions relative to its part and the owner's name
// for the part if there is one. With no string given a new one is made for the caller; an invalid
// marker empties a given string, or answers null without one.
CStr* CSmallText::TextMarkerRangeText(uint32_t marker, CStr* string) {
    CTextMarkersList* markers = TextMarkers(false);
    CTextBlockList* blocks = TextBlocks();
    TTextElemRecord record;
    const bool found = markers && pieces && ElementKind(marker) == kElemKindMarker &&
                       markers->GetTextElem(marker, &record) && record.head.Valid() &&
                       blocks->TPList()->IsLiveTP(record.head.range.start) &&
                       blocks->TPList()->IsLiveTP(record.head.range.end);
    if (!found) {
        if (string) *string = CStr();
        return string;
    }
    const TTextRange range = record.head.Range();
    const uint32_t part = PartHaving(range, kSmallTextPartHolds);
    int32_t base = 0, end = 0;
    // Outside a part the positions are counted from the start of the text.
    if (!part || !PartSpan(part, &base, &end)) base = 0;
    // The owner's name of the part, when it gives one.
    TValue name;
    bool named = false;
    if (CObject* owner = part ? Owner() : nullptr) {
        const TValue address(kTypeAddressPart, uintptr_t{GetAddrDataPart(part)});
        named = owner->GetProperty(kPropNameRangeText, &name, &address, false) >= 0 &&
                name.Type() == kCStrClassTag && name.payload != 0;
    }
    CStr* out = string ? string : new CStr;
    ResGetString(kStrListWordTexts, named ? kStrMarkerInNamedPart : kStrMarkerInPart, out, nullptr);
    // With the part starting at 100, a marker at 104..110 is described by 4 and 10, the smaller
    // number first whichever way the pointers lie.
    const int32_t a = blocks->PosOfTP(range.start) - base;
    const int32_t b = blocks->PosOfTP(range.end) - base;
    const CStr from(std::to_string(std::min(a, b)).c_str());
    const CStr to(std::to_string(std::max(a, b)).c_str());
    out->ReplaceParam(&from, 0);
    out->ReplaceParam(&to, 1);
    if (named) out->ReplaceParam(static_cast<CStr*>(reinterpret_cast<CObject*>(name.payload)), 2);
    return out;
}

// Tells an owner that has the ISmallTextOwner interface that the names are about to change. The
// interface comes with a reference, which is released on both ways out. Owners without it are
// passed over.
void CSmallText::OfferToOwner() {
    CObject* owner = Owner();
    if (!owner) return;
    IVLUnknown* found = owner->AcquireInterface(IID_ISmallTextOwner);
    if (!found) return;
    auto* told = static_cast<ISmallTextOwner*>(found);
    try {
        told->SmallTextNamesChanging(static_cast<ICObject*>(this));
    } catch (...) {
        told->Release();
        throw;
    }
    told->Release();
}

CObject* CSmallText::MarkerNamesObject() {
    CObject* owner = Owner();
    return owner ? owner : this;
}

// The owner is told before the dictionary goes, and only if there is one. AddElementName does the
// reverse and tells the owner just before the first name brings the dictionary into being, so
// further names cause no notice.
void CSmallText::DropCalcPropertyDict() {
    if (CalcPropertyDict(false)) OfferToOwner();
    CWordContents::DropCalcPropertyDict();
}

void CSmallText::AddElementName(const CStr& name, uint32_t code) {
    if (!CalcPropertyDict(false)) OfferToOwner();
    CWordContents::AddElementName(name, code);
}

int32_t CSmallText::HeadingLevelAt(int32_t position) {
    // The page layout's reading of outline levels, as the word text's headings use it.
    const THeadingLevelCall call = SetHeadingLevelCall(nullptr);
    SetHeadingLevelCall(call);
    return call ? call(this, position) : 0;
}
