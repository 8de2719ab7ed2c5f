// Index and name markers: how a marker finds its entry, and what deleting and transferring a
// marker do to that entry.
#include "text/calculated/text_element_kinds.h"

#include "core/dictionaries/dictionary.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "storage/documents/index_list.h"
#include "storage/documents/mivo_document.h"
#include "text/calculated/text_marker_owner.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"

// Null when the owner does not implement the marker interface; the callers here test for that
// before they use it.
ITextMarkerOwner* CTextMarkersList::MarkerOwner() const {
    return dynamic_cast<ITextMarkerOwner*>(Owner());
}

namespace {

// The dictionary entry whose value is the element code, or 0.
int32_t NameEntryOf(CUDict* names, uint32_t code) {
    if (!names || !names->ValueList()) return 0;
    // Entries count from 1, so 0 is free to mean that nothing was found. Slots without a valid
    // element are stepped over.
    for (int32_t i = 1; i <= names->Count(); ++i) {
        if (!names->ElementValid(i)) continue;
        TValue value;
        names->VGetAt(i, &value);
        if (!value.IsEmpty() && static_cast<uint32_t>(value.payload) == code) return i;
    }
    return 0;
}

} // namespace

// Answers the marker's 1-based place in the name dictionary or in the index list, depending on
// kMarkerIsName, and 0 when the record is invalid or no entry names it. The caller must know the
// marker's kind to tell which list the number belongs to. The name is written only for a name
// marker whose key can be read; otherwise it keeps what the caller put there.
int32_t CTextMarkersList::MarkerEntry(uint32_t code, CStr* name) {
    TTextElemRecord record;
    if (!GetTextElem(code, &record) || !record.head.Valid()) return 0;
    ITextMarkerOwner* text = MarkerOwner();
    if (!text) return 0;
    // The code is built again from the kind and the index, because the entries are compared with
    // the whole code.
    const uint32_t id = ElementCode(kElemKindMarker, ElementIndex(code));
    if (record.head.flags & kMarkerIsName) {
        CUDict* names = text->CalcPropertyDict(false);
        const int32_t entry = NameEntryOf(names, id);
        if (entry && name) {
            CStr key;
            if (names->Key(entry, nullptr, &key)) *name = key;
        }
        return entry;
    }
    CINDEXList* index = text->IndexList(false);
    if (!index) return 0;
    TINDEXListIterator it(index);
    uint32_t marker = 0;
    // The iterator hands out each entry's marker code, while Current gives the entry's own number,
    // which is the answer.
    while (it.PlusPlus(&marker))
        if (marker == id) return it.Current();
    return 0;
}

// The entry goes first and the element after it, since finding the entry needs a record that is
// still valid. An element without an entry is still deleted.
void CTextMarkersList::DeleteTextElem(uint32_t code, bool deleteText, bool keepSlot) {
    if (ElementIndex(code) == 0) return;
    const uint32_t id = ElementCode(kElemKindMarker, ElementIndex(code));
    CStr name;
    const int32_t entry = MarkerEntry(id, &name);
    TTextElemRecord record;
    const bool valid = GetTextElem(id, &record) && record.head.Valid();
    ITextMarkerOwner* text = MarkerOwner();
    bool tell = false;
    if (valid && entry != 0 && text) {
        if (record.head.flags & kMarkerIsName) {
            if (CUDict* names = text->CalcPropertyDict(false)) {
                // The name was copied out by MarkerEntry, so it outlives the dictionary entry
                // deleted next.
                text->RemoveDocumentName(name);
                names->DeleteAt(entry);
                // The dictionary is dropped once no valid element remains. Each slot is tested,
                // because a count above zero does not prove that a name is left.
                bool empty = true;
                for (int32_t i = 1; i <= names->Count() && empty; ++i)
                    empty = !names->ElementValid(i);
                if (empty) text->DropCalcPropertyDict();
            }
            // This flag overrides the caller's keepSlot, and only such markers have their
            // references told.
            if (record.head.flags & kMarkerKeepsSlot) {
                keepSlot = true;
                tell = true;
            }
        } else if (CINDEXList* index = text->IndexList(false)) {
            index->RemoveEntry(entry);
        }
    }
    CCalculatedText::DeleteTextElem(id, deleteText, keepSlot);
    // The references are told after the deletion, so they find the marker already gone.
    if (tell) text->NotifyReferences(id);
}

// The range lies in the destination text, which therefore orders it and clones its pointers.
void CTextMarkersList::TransferSinglePart(uint32_t code, const TTextRange& range,
                                          CObject* destination, uint16_t) {
    TTextElemRecord record;
    if (ElementIndex(code) == 0 || range.start == 0 || range.end == 0 || !destination ||
        !GetTextElem(code, &record) || !record.head.Valid())
        return;
    auto* into = dynamic_cast<ITextMarkerOwner*>(destination);
    auto* intoText = dynamic_cast<ITextContents*>(destination);
    CTextBlockList* intoBlocks = intoText ? intoText->TextBlocks() : nullptr;
    if (!into || !intoBlocks) return;
    TTextRange ordered = range;
    intoText->OrderRange(&ordered);
    if (record.head.flags & kMarkerIsName) {
        CCalculatedText* markers = into->MarkersList(true);
        CStr name;
        // A name marker without a dictionary entry has no name to carry over, so nothing is made.
        if (!markers || MarkerEntry(code, &name) == 0) return;
        CTPList* tps = intoBlocks->TPList();
        TTextElemRecord made;
        made.head.range.start = tps->CloneTP(ordered.start, kTPSourceFlags, 0);
        made.head.range.end = tps->CloneTP(ordered.end, kTPSourceFlags, 0);
        made.head.flags = static_cast<uint16_t>(record.head.flags & kMarkerTransferFlags);
        const uint32_t id = markers->CreateTextElem(&made);
        if (id == 0) return;
        // The preparation works on the local record, so the record is written back under its new
        // code. The name is entered last because it needs that code.
        markers->PrepareForPassiveStorage(&made);
        markers->ReplaceTextElem(id, &made);
        into->AddElementName(name, id);
        return;
    }
    // An index marker is not copied itself: the destination makes a new entry with a marker of its
    // own.
    into->CreateINDEXEntry(ordered, 0, 0);
}

bool CTextMarkersList::IsIndexMarker(const TTextElemRecord& record, CCalculatedText*) {
    return record.head.Valid() && !(record.head.flags & kMarkerIsName);
}

CObject* CTextMarkersList::Clone(TClonePB* pb) {
    CObject* made = CCalculatedText::Clone(pb);
    // The pass that brings the entries over runs on the copy.
    if (pb->phase == kClonePassTransfer) {
        // The component is asked for only on documents of the expected class, and its answer is
        // not used here.
        CDocument* document = Document();
        if (CObject::IsA(document, kCMivoDocumentClassTag))
            static_cast<CMivoDocument*>(document)->INDEXComponent(true);
    }
    return made;
}
