/*
 * Keeps one undoable change of a text and carries it out backwards and forwards. PreserveText
 * copies characters about to go into a hidden scrap text and marks their place with cloned text
 * pointers. UndoRedo flips `undone` and acts by kind; for typing, RestoreText puts the scrap back
 * and keeps what stood there for the opposite step. The two states sit in paired fields, and
 * SwapUndoBuffers lets the same code work on either. The text may die before the record, so
 * LiveText or RangeLive is asked before its pointers are used.
 */
#include "text/editing/undo_word.h"

#include "components/kernel/mivo_component.h"
#include "components/kernel/mivo_sel.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/fixed_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"
#include "storage/sections/section_list.h"
#include "text/calculated/text_element_kinds.h"
#include "text/calculated/text_marker_owner.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/typing_text.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"

#include <exception>
#include <utility>

TClass CUndoWord::sClass(kCUndoWordClassTag, kCUndoerClassTag, 0, &CUndoWord::RegisterClass);

// When set, RestoreText calls it just before it changes the text. An exception from it is treated
// like one from the copying itself.
void (*CUndoWord::sBeforeCopyBack)(CUndoWord* record) = nullptr;

namespace {

constexpr uint32_t kFieldUndoText = 0x15E6015;
constexpr uint32_t kFieldUndoRange = 0x15E6025;
constexpr uint32_t kFieldUndoScrap = 0x15E6035;
constexpr uint32_t kFieldUndoOtherRange = 0x15E6045;
constexpr uint32_t kFieldUndoOtherScrap = 0x15E6055;
constexpr uint32_t kFieldUndoKind = 0x15E6065;
constexpr uint32_t kFieldUndoElementKey = 0x15E6075;
constexpr uint32_t kFieldUndoMarkers = 0x15E6085;
constexpr uint32_t kFieldUndoUndone = 0x15E6095;
constexpr uint32_t kFieldUndoName = 0x15E60A5;
constexpr uint32_t kFieldUndoParaStyle = 0x15E60B5;
constexpr uint32_t kFieldUndoOtherParaStyle = 0x15E60C5;
constexpr uint32_t kTypeWordContentsRef = 0x15E0852;
constexpr uint32_t kTypeFixedListRef = 0xCF852;
constexpr uint32_t kTypeStrRef = 0xC8052;
constexpr uint32_t kTypeStyleIndex16 = 0x45080;
constexpr uint32_t kFieldMarkerInfoKey = 0x15EC015;
// The step in which a record is deleted from its document.
constexpr int16_t kFlattenDeletedFromDocument = 11;
// The stored form a range is put in after a change (the paste form kept).
constexpr uint16_t kPassiveAfterChange = 2;

// Declared first because the struct object and its registration function name each other.
void RegisterMarkerInfo();
TStruct sMarkerInfo(kRecordTypeUndoMarkerInfo, 0, 0, &RegisterMarkerInfo);
void RegisterMarkerInfo() {
    // The four bytes match the element size of the key list that AddMarkerUndoInfo makes.
    const int32_t c = gClassList->RegisterClass(&sMarkerInfo, 0, 4, nullptr);
    gClassList->AddField(c, kFieldMarkerInfoKey, kTypeIndex, 0, 0);
}

} // namespace

// markersAreRanges has no field here: FlattenExtra works it out again from the list's element size
// after reading.
void CUndoWord::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CUndoWord), &CUndoWord::Make);
    gClassList->AddField(c, kFieldUndoText, kTypeWordContentsRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CUndoWord, text));
    gClassList->MarkFieldUncounted(kFieldUndoText); // a zombie hold
    gClassList->AddField(c, kFieldUndoRange, kRecordTypeSimpleTextSelection, 0,
                         VL_FIELD_OFFSET(CUndoWord, range));
    gClassList->AddField(c, kFieldUndoScrap, kTypeStorageItemRef, 0,
                         VL_FIELD_OFFSET(CUndoWord, scrap));
    gClassList->AddField(c, kFieldUndoOtherRange, kRecordTypeSimpleTextSelection, 0,
                         VL_FIELD_OFFSET(CUndoWord, otherRange));
    gClassList->AddField(c, kFieldUndoOtherScrap, kTypeStorageItemRef, 0,
                         VL_FIELD_OFFSET(CUndoWord, otherScrap));
    gClassList->AddField(c, kFieldUndoKind, kTypeTag, 0, VL_FIELD_OFFSET(CUndoWord, undoKind));
    gClassList->AddField(c, kFieldUndoElementKey, kTypeIndex, 0,
                         VL_FIELD_OFFSET(CUndoWord, elementKey));
    gClassList->AddField(c, kFieldUndoMarkers, kTypeFixedListRef, 0,
                         VL_FIELD_OFFSET(CUndoWord, markers));
    gClassList->AddField(c, kFieldUndoUndone, kTypeBoolean, 0, VL_FIELD_OFFSET(CUndoWord, undone));
    gClassList->AddField(c, kFieldUndoName, kTypeStrRef, 0, VL_FIELD_OFFSET(CUndoWord, name));
    gClassList->AddField(c, kFieldUndoParaStyle, kTypeStyleIndex16, 0,
                         VL_FIELD_OFFSET(CUndoWord, paraStyle));
    gClassList->AddField(c, kFieldUndoOtherParaStyle, kTypeStyleIndex16, 0,
                         VL_FIELD_OFFSET(CUndoWord, otherParaStyle));
}

CObject* CUndoWord::Make(const RItem& item, TClassInstanceSize size) {
    return new CUndoWord(item, size);
}

// The hold does not keep the text alive. It keeps the pointer fit for TestZombie, so the record
// can find out later that the text is gone.
CUndoWord::CUndoWord(CObject* text_, uint32_t undoTag, uint32_t kind_, const CObject* home)
    : CUndoer(home, undoTag, true, nullptr, kUndoWordNumber), text(text_), undoKind(kind_) {
    if (text) text->ZombieHold();
}

// Used for a record being read: `text` is not yet filled in, so no hold is taken here.
// FlattenExtra takes it once the fields are there.
CUndoWord::CUndoWord(const RItem& item, TClassInstanceSize size) : CUndoer(item, size) {}

// Gives up the hold and the owned objects. The text pointers and kept texts are not touched here;
// they are given back in the deletion step of FlattenExtra.
CUndoWord::~CUndoWord() {
    if (text) CObject::ZombieFree(text);
    text = nullptr;
    if (markers) markers->Release();
    if (name) name->Release();
}

// Tests the text at each use. Once it is found dead, the hold is given up and `text` becomes null,
// so it is not freed a second time by the destructor.
CObject* CUndoWord::PipeHead() {
    if (text && !CObject::TestZombie(text)) {
        CObject::ZombieFree(text);
        text = nullptr;
    }
    return text;
}

// Methods that cast `text` directly call this first, because it nulls a dead text and the cast
// then gives null too.
ITextContents* CUndoWord::LiveText() {
    CObject* head = PipeHead();
    return head ? dynamic_cast<ITextContents*>(head) : nullptr;
}

// Both ends must be live; a dead text, or one without blocks or a pointer list, counts as not
// live. The order of the ends is not checked, so callers that compare positions run OrderRange
// first.
bool CUndoWord::RangeLive(const TSimpleTextSelection& r) {
    ITextContents* t = LiveText();
    CTPList* tps = t && t->TextBlocks() ? t->TextBlocks()->TPList() : nullptr;
    return tps && tps->IsLiveTP(r.start) && tps->IsLiveTP(r.end);
}

// Disposes the ends that are still live and zeroes both even when the text is gone, so calling it
// twice does no harm. The range's kind is left as it was.
void CUndoWord::FreeRange(TSimpleTextSelection* r) {
    ITextContents* t = LiveText();
    CTPList* tps = t && t->TextBlocks() ? t->TextBlocks()->TPList() : nullptr;
    for (int32_t p : {r->start, r->end})
        if (tps && p && tps->IsLiveTP(p)) tps->DisposeTP(p);
    r->start = r->end = 0;
}

// Works on the current side alone; a caller that wants the other kept text gone swaps the buffers
// first.
void CUndoWord::DeleteScrap() {
    if (scrap.IsEmpty()) return;
    RClusterItem cluster(scrap);
    // The kept text's editions hold sections of the document: they go with it.
    if (CObject* kept = *cluster; kept && CObject::IsA(kept->Document(), kCMivoDocumentClassTag))
        if (CSectionList* sections =
                static_cast<CMivoDocument*>(kept->Document())->ExistingSectionList())
            sections->CancelAllSections(kept);
    // The field is emptied before the cluster is deleted, so the record does not go on naming a
    // deleted one.
    scrap = RItem();
    cluster.DeleteCluster();
}

// Gives back the use that PreserveText counted for the style; zero means none is held. With the
// text gone there is no one to give it back to, and the index is just cleared.
void CUndoWord::ReleaseParaStyle(int16_t* index) {
    if (*index > 0)
        if (auto* typing = dynamic_cast<ITypingText*>(PipeHead()))
            typing->UseParaStyle(*index, false);
    *index = 0;
}

CObject* CUndoWord::ScrapText() const {
    if (scrap.IsEmpty()) return nullptr;
    RClusterItem cluster(scrap);
    return *cluster;
}

// The caller owns the two new pointers and must dispose of them or store them in the record.
// Without a live text the answer is an empty selection.
TSimpleTextSelection CUndoWord::CopyRange(const TTextRange& r) {
    TSimpleTextSelection copy;
    ITextContents* t = LiveText();
    if (!t) return copy;
    CTPList* tps = t->TextBlocks()->TPList();
    copy.start = tps->CloneTP(r.start, 0, 0);
    copy.end = tps->CloneTP(r.end, kTPAfter, 0);
    return copy;
}

// The old range is freed before the given one is cloned, so `given` must not name the record's own
// pointers.
void CUndoWord::SetRange(const TTextRange& given) {
    FreeRange(&range);
    range = CopyRange(given);
}

// The kind, `undone`, the element key and the markers belong to both states and stay in place.
// Leave the ranges out when just the kept texts are to change sides.
void CUndoWord::SwapUndoBuffers(bool withRanges) {
    std::swap(scrap, otherScrap);
    std::swap(paraStyle, otherParaStyle);
    if (withRanges) std::swap(range, otherRange);
}

// Touching counts as adjoining. With 10 to 14 kept, a caret at 14 adjoins (14 <= 14 and 14 >= 10),
// while 15 to 16 does not, since 15 > 14. When there is nothing to compare, because the text, an
// end or the kept range is missing, the answer is true as well.
bool CUndoWord::Adjoins(const TTextRange& given) {
    ITextContents* t = LiveText();
    if (!t || !given.start || !given.end || !RangeLive(range)) return true;
    CTextBlockList* blocks = t->TextBlocks();
    TTextRange r{given.start, given.end, 0};
    t->OrderRange(&r);
    TTextRange kept{range.start, range.end, 0};
    t->OrderRange(&kept);
    return blocks->PosOfTP(r.start) <= blocks->PosOfTP(kept.end) &&
           blocks->PosOfTP(r.end) >= blocks->PosOfTP(kept.start);
}

// Compares the given range with the one already kept. A part inside it adds nothing, an overlap is
// split into the pieces outside, a touching range extends the record, and anything else replaces
// it. With rangeOnly the place is recorded or extended but no characters are copied.
void CUndoWord::PreserveText(const TSimpleTextSelection& given, bool rangeOnly) {
    ITextContents* t = LiveText();
    auto* typing = dynamic_cast<ITypingText*>(text);
    if (!t || !typing || !given.start || !given.end) return;
    CTextBlockList* blocks = t->TextBlocks();
    TTextRange r{given.start, given.end, 0};
    t->OrderRange(&r);
    const int32_t sr = blocks->PosOfTP(r.start);
    const int32_t er = blocks->PosOfTP(r.end);
    bool before = false;
    bool touches = false;
    const bool hadRange = RangeLive(range);
    if (hadRange) {
        TTextRange kept{range.start, range.end, 0};
        t->OrderRange(&kept);
        // The record's own pointers are put in text order, so that the joining below can rely on
        // start being the front end.
        range.start = kept.start;
        range.end = kept.end;
        const int32_t sR = blocks->PosOfTP(kept.start);
        const int32_t eR = blocks->PosOfTP(kept.end);
        // The range is already covered, as 12 to 15 is by 10 to 20. After an undo the kept range
        // describes the undone state, so this shortcut and the split below do not apply.
        if (!undone && sr >= sR && er <= eR) return;
        // A deletion that takes back typed text of the record as well keeps only what lies
        // outside it: the typed part simply goes, and the kept text grows on each side.
        if (!undone && sr < eR && er > sR && (sr < sR || er > eR)) {
            // With 10 to 14 kept and 8 to 16 deleted, the front call keeps 8 to 10 and the back
            // call 14 to 16, and the record ends up covering 8 to 16. The front call disposes of
            // the old start pointer but leaves the end pointer in the record, so this value still
            // holds for the back piece.
            const int32_t keptEnd = kept.end;
            if (sr < sR) {
                TSimpleTextSelection front = given;
                front.start = r.start;
                front.end = kept.start;
                PreserveText(front, rangeOnly);
            }
            if (er > eR) {
                TSimpleTextSelection back = given;
                back.start = keptEnd;
                back.end = r.end;
                PreserveText(back, rangeOnly);
            }
            return;
        }
        before = sr < sR;
        // With 10 to 14 kept, 8 to 10 touches in front (10 == 10) and 14 to 16 touches behind (14
        // == 14). A gap on either side makes it a new state.
        touches = before ? er == sR : sr == eR;
    }
    undone = false;
    const TSimpleTextSelection old = range;
    // A range that does not touch starts afresh. `old` then names freed pointers, but it is read
    // just in the two touching branches.
    if (!touches) FreeRange(&range);
    TSimpleTextSelection made = CopyRange(r);
    // An empty range has no characters to keep; the record then marks just a place, and a scrap it
    // already has for a touching range stays.
    if (!rangeOnly && sr != er) {
        // A touching range goes on filling the scrap it has; otherwise the old kept text is
        // dropped and an empty one is made.
        if (scrap.IsEmpty() || !touches) {
            DeleteScrap();
            CObject* fresh = typing->NewScrapText();
            if (Sorvex::IItemRecord* item = fresh ? fresh->ClusterItem() : nullptr) {
                item->AddRef(); // the record's own use of the scrap's item
                scrap = RItem(item);
            }
        }
        auto* into = dynamic_cast<ITypingText*>(ScrapText());
        auto* intoText = dynamic_cast<ITextContents*>(ScrapText());
        if (into && intoText) {
            // The kept text grows on the side where the range lies.
            const TTextRange body = intoText->BodyRange();
            // Characters deleted in front of the kept ones go before them in the scrap, so that it
            // reads in text order. A new scrap is filled at its end.
            const int32_t at = before && touches ? body.start : body.end;
            into->CopyTextFrom({at, at, 0}, text, r);
        }
        // A paragraph starts exactly where the range ends, so its style is kept too, and
        // RestoreText sets it there again. The first style found stays while the record grows, and
        // the counted use belongs to the record until ReleaseParaStyle.
        const int32_t style = typing->ParaStyleStartingAt(r.end);
        if (style > 0 && paraStyle == 0) {
            typing->UseParaStyle(style, true);
            paraStyle = static_cast<int16_t>(style);
        }
    }
    CTPList* tps = blocks->TPList();
    // Of the four pointers the two inner ones are disposed of and the outer ones stay. Joining 8
    // to 10 in front of 10 to 14 keeps the new start at 8 and the old end at 14.
    if (touches && before) {
        tps->DisposeTP(old.start);
        tps->DisposeTP(made.end);
        range.start = made.start;
        range.end = old.end;
    } else if (touches) {
        tps->DisposeTP(made.start);
        tps->DisposeTP(old.end);
        range.start = old.start;
        range.end = made.end;
    } else {
        range.start = made.start;
        range.end = made.end;
    }
    range.kind = range.kindExtra = 0;
    CCalculatedText::DoPrepareForPaste(t, &range);
}

// Exchanges what the range holds with what the record keeps. If "new" was typed over "old", the
// first call saves "new", puts "old" back and leaves the record keeping "new" for the redo. It
// answers false, with the text unchanged, when a range it needs is no longer live.
bool CUndoWord::RestoreText() {
    ITextContents* t = LiveText();
    auto* typing = dynamic_cast<ITypingText*>(text);
    auto* owner = dynamic_cast<ITextElementOwner*>(text);
    if (!t || !typing || !owner || !RangeLive(range)) return false;
    const bool drag = undoKind == kUndoKindDragAndDrop;
    if (drag && !RangeLive(otherRange)) return false;
    if (!drag) {
        // What the range holds now becomes the other state, for the opposite step.
        const TSimpleTextSelection current = range;
        // PreserveText fills `range` and `scrap`, so the sides are turned to let it write the
        // other state. `current` still names live pointers, which now sit in otherRange. The side
        // being filled is emptied first; with no live range there, PreserveText starts a new state
        // instead of joining the old one.
        SwapUndoBuffers(true);
        FreeRange(&range);
        DeleteScrap();
        ReleaseParaStyle(&paraStyle);
        // PreserveText clears `undone`, but UndoRedo has already set it for this step, so it is
        // put back afterwards.
        const bool wasUndone = undone;
        PreserveText(current, false);
        undone = wasUndone;
        SwapUndoBuffers(true);
    }
    CCalculatedText::DoPrepareForPaste(t, &range);
    // An exception is held back until the ranges are in their stored form again and the buffers
    // are swapped, and is then thrown on. After a failure neither state is freed.
    std::exception_ptr failure;
    try {
        if (sBeforeCopyBack) sBeforeCopyBack(this);
        if (drag) {
            CCalculatedText::DoPrepareForPaste(t, &otherRange);
            // A drag has no kept text: the characters are copied from where they are now to where
            // they came from and deleted there afterwards. Deleting first would leave nothing to
            // copy.
            typing->CopyTextFrom({range.start, range.end, 0}, text,
                                 {otherRange.start, otherRange.end, 0});
            owner->DeleteElementText({otherRange.start, otherRange.end, 0});
        } else if (CObject* kept = ScrapText()) {
            const TTextRange body = dynamic_cast<ITextContents*>(kept)
                                        ? dynamic_cast<ITextContents*>(kept)->BodyRange()
                                        : TTextRange();
            typing->CopyTextFrom({range.start, range.end, 0}, kept, body);
            if (paraStyle > 0) {
                // SetParaStyleAt takes over one use, so one is counted for the text here. The
                // record's own use is given back below.
                typing->UseParaStyle(paraStyle, true);
                typing->SetParaStyleAt(range.end, paraStyle);
            }
        } else {
            // With no kept text the range was empty before the change, so the way back is to
            // delete what it holds now.
            owner->DeleteElementText({range.start, range.end, 0});
        }
    } catch (...) {
        failure = std::current_exception();
    }
    CCalculatedText::DoPrepareForPassiveStorage(t, &range, kPassiveAfterChange);
    if (drag) CCalculatedText::DoPrepareForPassiveStorage(t, &otherRange, kPassiveAfterChange);
    // The state just applied is spent and is freed, leaving the saved one to become current. A
    // drag keeps both ranges, since the next step moves the characters the other way between them.
    if (!failure && !drag) {
        FreeRange(&range);
        DeleteScrap();
        ReleaseParaStyle(&paraStyle);
    }
    // Brings the opposite state to the front, so that the next call runs through the same code in
    // the other direction.
    SwapUndoBuffers(true);
    if (failure) std::rethrow_exception(failure);
    return true;
}

// Puts the source in the current side and the destination in the other. Kept texts of both sides
// are dropped, because the moved characters themselves stay in the text.
void CUndoWord::MakeDragAndDrop(const TTextRange& source, const TTextRange& destination) {
    DeleteScrap();
    FreeRange(&range);
    range = CopyRange(source);
    SwapUndoBuffers(true);
    DeleteScrap();
    FreeRange(&range);
    range = CopyRange(destination);
    SwapUndoBuffers(true);
    undoKind = kUndoKindDragAndDrop;
}

void CUndoWord::PreserveName(const CStr* string) {
    // The old name is released before the new one is copied, so `string` must not be the record's
    // own name.
    if (name) name->Release();
    if (!string) {
        name = nullptr;
        return;
    }
    // In the record's cluster, so that it is stored with the record.
    name = new CStr(this);
    *name = *string;
}

// A marker list holds either keys or ranges, and its first entry settles which. The two Add
// methods must not be mixed on one list; UndoRedo detaches the old list before it adds entries of
// the opposite form.
void CUndoWord::AddMarkerUndoInfo(uint32_t markerKey) {
    if (!markers) {
        markers = new CFixedList(this, 4, 0, 0, 0, kRecordTypeUndoMarkerInfo);
        markersAreRanges = false;
    }
    // Places count from one, so inserting before Count() + 1 appends.
    markers->InsertBefore(markers->Count() + 1, &markerKey, true);
}

void CUndoWord::AddMarkerRedoInfo(const TSimpleTextSelection& markerRange) {
    if (!markers) {
        markers = new CFixedList(this, sizeof(TSimpleTextSelection), 0, 0, 0,
                                 kRecordTypeSimpleTextSelection);
        markersAreRanges = true;
    }
    // A copy is put into stored form, so the caller's record stays as it is. The pointers in it
    // pass to the list, and UndoRedo frees them once the entry has been made again.
    TSimpleTextSelection r = markerRange;
    if (ITextContents* t = LiveText()) CCalculatedText::DoPrepareForPassiveStorage(t, &r, 0);
    markers->InsertBefore(markers->Count() + 1, &r, true);
}

int32_t CUndoWord::MarkerInfoCount() const {
    return markers ? markers->Count() : 0;
}

void CUndoWord::UndoRedo() {
    // Flipped before the work so that the branches can read the direction: true means this call
    // undoes. The typing, drag and character-bit kinds flip it back when they could not act, as
    // does an unknown kind.
    undone = !undone;
    ITextContents* t = LiveText();
    auto* typing = dynamic_cast<ITypingText*>(text);
    switch (undoKind) {
    case kUndoKindTyping:
    case kUndoKindDragAndDrop:
        // A record that can no longer act keeps its state.
        if (!RestoreText()) {
            undone = !undone;
            return;
        }
        // A made footnote taken back: the selection goes back to the text that the reference
        // replaced (a caret where the reference was), not where the note's own text went.
        if (undone && undoKind == kUndoKindTyping && elementKey != 0) SelectRange();
        return;
    case kUndoKindMarkerMade:
        if (undone && typing && RangeLive(range))
            if (CCalculatedText* list = typing->TenantsOf(ElementCode(kElemKindMarker, 1)))
                if (const uint32_t code = list->FindTextElem({range.start, range.end, 0}))
                    list->DeleteTextElem(code, false, false);
        return;
    case kUndoKindHyperLinkMade:
        // Undo takes the link away again, redo makes it anew over the same characters.
        if (typing && RangeLive(range)) {
            auto* links =
                dynamic_cast<CHyperLinks*>(typing->TenantsOf(ElementCode(kElemKindHyperLink, 1)));
            const TTextRange over{range.start, range.end, 0};
            if (!undone && links) {
                links->MakeLink(over);
            } else if (links) {
                if (const uint32_t code = links->FindFirstTextElem(over))
                    links->DeleteTextElem(code, false, false);
            }
        }
        return;
    case kUndoKindIndexEntries: {
        auto* owner = dynamic_cast<ITextMarkerOwner*>(text);
        // Detached so that the loop can walk it while the Add methods build a new list of the
        // opposite form.
        CFixedList* old = std::exchange(markers, nullptr);
        const bool wereRanges = markersAreRanges;
        if (!owner || !t || !old) {
            markers = old;
            return;
        }
        CCalculatedText* list = owner->MarkersList(false);
        CTPList* tps = t->TextBlocks()->TPList();
        for (int32_t i = 1; i <= old->Count(); ++i) {
            if (!wereRanges) {
                uint32_t key = 0;
                old->GetAt(i, &key);
                TTextElemRecord record;
                if (!list || !list->GetTextElem(key, &record) || !record.head.Valid()) continue;
                TSimpleTextSelection kept;
                // The marker's place is cloned before the marker is deleted, so the new list has
                // pointers of its own to make it again from.
                kept.start = tps->CloneTP(record.head.range.start, kTPSourceFlags, 0);
                kept.end = tps->CloneTP(record.head.range.end, kTPSourceFlags, 0);
                AddMarkerRedoInfo(kept);
                list->DeleteTextElem(key, false, false);
            } else {
                TSimpleTextSelection kept;
                old->GetAt(i, &kept);
                // An entry whose place is gone is left out of the new list, so later steps pass
                // over it too.
                if (!tps->IsLiveTP(kept.start) || !tps->IsLiveTP(kept.end)) continue;
                // The key comes from the new entry rather than from the earlier one, because the
                // next undo must find the marker by the key it has now.
                if (const uint32_t key = owner->CreateINDEXEntry({kept.start, kept.end, 0}, 0, 0))
                    AddMarkerUndoInfo(key);
                FreeRange(&kept);
            }
        }
        old->Release();
        return;
    }
    case kUndoKindCharBitsSet:
    case kUndoKindCharBitsCleared:
        if (!RestoreCharBits()) undone = !undone;
        return;
    case kUndoKindTranspose:
        // The exchange is its own opposite: "ab" becomes "ba" and then "ab" again, so both
        // directions make the same call.
        if (typing && RangeLive(range)) typing->TransposeChars({range.start, range.end, 0});
        return;
    default:
        undone = !undone;
        return;
    }
}

// Looks for the first text selection list that shows this text and has a word selection, and
// replaces its selections by the record's range. Without such a list nothing is selected and the
// undo still stands.
void CUndoWord::SelectRange() {
    ITextContents* t = LiveText();
    auto* component = dynamic_cast<CMivoComponent*>(text);
    if (!t || !component || !RangeLive(range)) return;
    // The selection that shows the text, as a select message of the text's range finds it.
    for (CMivoSel* s = component->Selections(); s; s = s->NextSelection()) {
        if (!CObject::IsA(s, kCTextSelListClassTag)) continue;
        auto* list = static_cast<CTextSelList*>(s);
        if (list->Component() != text || !list->WordSelection()) continue;
        CTPList* tps = t->TextBlocks()->TPList();
        TTextRange over{range.start, range.end, 0};
        t->OrderRange(&over);
        TTextSelection record;
        // New clones are made because the list takes over the pointers it is given; the record
        // still needs its own for the redo.
        record.range.start = tps->CloneTP(over.start, 0, 0);
        record.range.end = tps->CloneTP(over.end, kTPAfter, 0);
        list->FlushTyping();
        list->RemoveAllSelections();
        list->AddSelection(record, false); // the list holds the two pointers now
        list->ScheduleHilite(0);
        return;
    }
}

bool CUndoWord::RestoreCharBits() {
    ITextContents* t = LiveText();
    auto* typing = dynamic_cast<ITypingText*>(text);
    if (!t || !typing || !RangeLive(range)) return false;
    TTextRange r{range.start, range.end, 0};
    t->OrderRange(&r);
    CTextBlockList* blocks = t->TextBlocks();
    const int32_t at = blocks->PosOfTP(r.start);
    // At the end of the text there is no character to carry the bits. The false answer makes
    // UndoRedo put `undone` back.
    if (at >= blocks->TextLength()) return false;
    // Undoing puts back the bits the character had; redoing sets what the change set (the
    // set kind its value, the cleared kind none).
    const uint8_t bits = undone ? static_cast<uint8_t>(elementKey & kMarkHyphenation)
                         : undoKind == kUndoKindCharBitsSet ? kCharBitsSetValue
                                                            : 0;
    TBlockCursor cursor(blocks, at);
    // One character is set, the first of the ordered range, and kMarkHyphenation is the mask of
    // the bits to change.
    cursor.SetCharBits(at, bits, kMarkHyphenation);
    // Told after the bits are in place, because the text brings its layout and calculated state up
    // to date from them.
    typing->CharBitsChanged(r);
    return true;
}

// The deletion work runs before the base class's step, while the record can still reach its text.
// The work after reading follows the base step, since it needs `text` and `markers` filled in.
void CUndoWord::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenDeletedFromDocument) {
        // Pointers and style uses can be given back to a living text; with a dead one they are
        // simply forgotten.
        if (PipeHead()) {
            FreeRange(&range);
            FreeRange(&otherRange);
            ReleaseParaStyle(&paraStyle);
            ReleaseParaStyle(&otherParaStyle);
        } else {
            range = otherRange = TSimpleTextSelection();
        }
        paraStyle = otherParaStyle = 0;
        // The kept texts go with the record, and with them what they hold hidden for an undo
        // (a deleted component leaves its container instead of staying hidden in the file).
        DeleteScrap();
        // Swapped so that DeleteScrap reaches the second kept text. The ranges are already empty
        // and can stay where they are.
        SwapUndoBuffers(false);
        DeleteScrap();
        SwapUndoBuffers(false);
    }
    CUndoer::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenReadExtra) {
        // The stored text is named, not held: the record takes its zombie hold now. Its
        // ranges are checked against the text whenever they are used.
        if (text) text->ZombieHold();
        // Keys take four bytes and ranges the size of a selection, so the element size tells which
        // form the stored list has.
        markersAreRanges = markers && markers->ElementSize() == sizeof(TSimpleTextSelection);
    }
}
