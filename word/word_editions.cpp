// CWordContents and its editions: a section of the document placed in the text is an edition
// element over the section's range (made when the section list asks the text for the
// section's address, gone when the address is freed), and a put that asks to subscribe makes
// its edition a subscriber section at the place the data went.
#include "word/word_contents.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "storage/sections/section_list.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "transfer/files/file_spec.h"

namespace {

// The section number the make-address message gives the new element.
constexpr uint32_t kElemSectionNumber = 0x1486027;
// An edition element of a subscriber may not be edited in part; a publisher's is its sub-kind.
constexpr uint16_t kSubscriberElemFlags = kElemRefusePartial;
constexpr uint16_t kPublisherElemFlags = kElemSubkind;
constexpr int32_t kStatusNoSubscriberHere = static_cast<int32_t>(0x815E0878);
constexpr int32_t kStatusNoPublisherHere = static_cast<int32_t>(0x815E0858);
// The element kinds an address of the text may name.
constexpr uint32_t kFirstAddressKind = 1;
constexpr uint32_t kLastAddressKind = 10;

uintptr_t MakeAddressHandler(CObject* self, TMessage* message) {
    TempRef<TValue> position(message->LookupElement(kElemAddressToken));
    TempRef<TValue> kind(message->LookupElement(kElemAddressPartTag));
    TempRef<TValue> section(message->LookupElement(kElemSectionNumber));
    TempRef<TValue> where(message->LookupElement(kElemAddressTarget));
    TAddress* out = TAddress::TargetOf(where.Get());
    if (!out) return StatusAnswer(kStatusBadParameter);
    return StatusAnswer(static_cast<CWordContents*>(self)->NewEditionElement(
        position.Get(), kind ? kind->GetTag() : 0,
        section ? static_cast<int32_t>(section->payload) : 0, out));
}

uintptr_t FreeAddressHandler(CObject* self, TMessage* message) {
    TempRef<TValue> part(message->LookupElement(kElemAddressPart));
    return StatusAnswer(static_cast<CWordContents*>(self)->DeleteElementOfAddress(
        part ? static_cast<uint32_t>(part->payload) : 0u));
}

} // namespace

void CWordContents::RegisterEditionMessages() {
    CObject::RegisterMessageMethod(&sClass, kMsgMakeAddress, &MakeAddressHandler);
    CObject::RegisterMessageMethod(&sClass, kMsgFreeAddress, &FreeAddressHandler);
}

int32_t CWordContents::NewEditionElement(const TValue* position, uint32_t kind, int32_t section,
                                         TAddress* out) {
    uint16_t flags = 0;
    int32_t refused = 0;
    if (kind == kSectionSubscriber) {
        flags = kSubscriberElemFlags;
        refused = kStatusNoSubscriberHere;
    } else if (kind == kSectionPublisher) {
        flags = kPublisherElemFlags;
        refused = kStatusNoPublisherHere;
    } else {
        return kStatusNoGenericAddr;
    }
    if (!out || !textBlocks) return kStatusBadParameter;
    TTextRangeInfo range;
    RangeOfToken(position, &range, true, false);
    const TRangeInfoFree freed{textBlocks, &range};
    const TTextRange r{range.start, range.end, 0};
    if (!(PastePreflight(&r) & kPreflightAllowed)) return refused;
    CWordEditions* editions = Editions(true);
    if (!editions) return kStatusInsertionRefused;
    CTPList* tps = textBlocks->TPList();
    TTextElemRecord record;
    const bool forwards = textBlocks->PosOfTP(range.start) <= textBlocks->PosOfTP(range.end);
    record.head.range.start = tps->CloneTP(forwards ? range.start : range.end, 0, 0);
    record.head.range.end = tps->CloneTP(forwards ? range.end : range.start, kTPAfter, 0);
    record.head.flags = flags;
    record.SetData<int32_t>(kEditionSectionAt, section);
    uint32_t code = 0;
    try {
        code = editions->CreateTextElem(&record);
    } catch (CException* e) {
        e->Release();
        code = 0;
    }
    if (!code) {
        // The list did not take the pointers.
        tps->DisposeTP(record.head.range.start);
        tps->DisposeTP(record.head.range.end);
        return kStatusInsertionRefused;
    }
    *out = TAddress(this, code);
    return 0;
}

int32_t CWordContents::DeleteElementOfAddress(uint32_t code) {
    const uint32_t kind = ElementKind(code);
    if (kind < kFirstAddressKind || kind > kLastAddressKind) return kStatusPassToBase;
    CCalculatedText* list = AnyTenants(code);
    if (!list) return kStatusPassToBase;
    TTextElemRecord record;
    if (!list->GetTextElem(code, &record) || !record.head.Valid()) return 0;
    if (kind == kElemKindEdition) {
        // A busy edition is being deleted itself and cancelled its section: it goes then.
        if (record.head.flags & kElemBusy) return 0;
        // The section list lets the section go: the edition no longer names it.
        record.SetData<int32_t>(kEditionSectionAt, 0);
        list->ReplaceTextElem(code, &record);
    }
    // Deleted once only: in a list kept in text order a second deletion of the same code
    // would take the element that moved into its place.
    list->DeleteTextElem(code, false, false);
    Changed(kChangeSectionsChanged, true);
    InvalidateVisibleViews();
    return 0;
}

int32_t CWordContents::SubscribeEdition(const TToken* target, TMessage* message) {
    if (!target || !message) return 0;
    TempRef<TValue> edition(message->LookupElement(kElemPutDataEdition));
    if (!edition || edition->IsEmpty()) return 0;
    CMivoDocument* document = MivoDocument();
    CSectionList* sections = document ? document->SectionList() : nullptr;
    if (!sections) return 0;
    if (edition->Type() != kTypeFileSpecPointer)
        return sections->CreateSubscriber(target, edition.Get(), kSubscriberSectionFlags, message);
    // A pointer to a specification: the subscriber keeps a copy of its own.
    if (!edition->payload) return 0;
    const TValue spec(kFileSpecValueType, reinterpret_cast<const void*>(edition->payload),
                      static_cast<int16_t>(sizeof(TFileSpec)), false);
    return sections->CreateSubscriber(target, &spec, kSubscriberSectionFlags, message);
}
