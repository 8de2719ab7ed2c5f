/*
 * Keeps a document's publisher and subscriber sections as elements of an address list, each
 * pairing a place in the document with a section record that translator settings may follow.
 * Sections are numbered from 1, and most operations read the record into a copy through
 * ReadSection, change it and store it with WriteSection. Edition files are reached only through
 * the replaceable functions in sEditions. LocateEdition compares an edition's date with the
 * recorded one, and UpdateSection uses that answer to decide whether the object at the place is
 * sent new data. The document creates its list on first demand.
 */
#include "storage/sections/section_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/number_text/date_time.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"

#include <cstring>
#include <vector>

TClass CSectionList::sClass(kCSectionListClassTag, kCVarAddrListClassTag, 0,
                            &CSectionList::RegisterClass);
// Shared by all section lists. Each function is tested before it is called, so an unset one means
// no edition is found, no file spec is made or no link is carried over.
CSectionList::TEditions CSectionList::sEditions;
namespace {

// A border click's selection goes through the application's dispatcher, in order with the
// user's actions.
void PostThroughDispatcher(TMessage* message, CObject* receiver) {
    // Without an application or dispatcher the message is dropped.
    if (gApplication && gApplication->MsgDispatcher())
        gApplication->MsgDispatcher()->PostMessage(message, receiver, nullptr, 0);
}

} // namespace

// SetPoster can replace this; a null poster makes BorderClick do nothing.
CSectionList::TPoster CSectionList::sPoster = &PostThroughDispatcher;

namespace {

// The data kinds of the update: a first import, and one of a section updated before.
constexpr int16_t kDataModeFirstImport = 25;
// UpdateSection picks between the two by the section's updated flag.
constexpr int16_t kDataModeUpdate = 26;
constexpr uint32_t kElemDataMode = 0x7D1D7;
constexpr uint32_t kElemDataValue = 0x7D017;

constexpr int32_t kStatusSectionMissingParameter = static_cast<int32_t>(0x80041018);
constexpr int32_t kStatusSectionNoObject = static_cast<int32_t>(0x8003B018);
constexpr uint32_t kElemAddressSection = 0x1486027;
constexpr uint32_t kTypeSectionNumber = 0x35800;

// The object makes the address of its part at the token for a section of the kind.
TAddress MakePlace(CObject* object, const TToken* where, uint32_t kind, int32_t section) {
    // The object answers by writing through the pointer wrapped in the last element, so the
    // message must be handled before this function returns; it is sent directly, not posted. The 4
    // in the message is the number of elements that follow: token, part tag, section number and
    // target.
    TAddress place;
    TValue at(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&place));
    TMessage make(kMsgMakeAddress, nullptr, 0, 4, kElemAddressToken, kEncodeCopy, where,
                  kElemAddressPartTag, kEncode32, kTypeTag, kind, kElemAddressSection, kEncode32,
                  kTypeSectionNumber, static_cast<uint32_t>(section), kElemAddressTarget,
                  kEncodeCopy, &at);
    // Only negative statuses are failures.
    const int32_t status = object->Message(&make);
    if (status < 0) ThrowError(status);
    return place;
}

CObject* MakeSectionList(const RItem& item, TClassInstanceSize size) {
    return new CSectionList(item, size);
}

} // namespace

void CSectionList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSectionList), &MakeSectionList);
}

CSectionList::CSectionList(const CObject* owner)
    : CVarAddrList(owner, 0, kAddrListNoAllocation, kSectionListFlags, 0) {}

CSectionList::CSectionList(const RItem& item, TClassInstanceSize size) : CVarAddrList(item, size) {}

CSectionList::TPoster CSectionList::SetPoster(TPoster poster) {
    const TPoster before = sPoster;
    sPoster = poster;
    return before;
}

void CSectionList::BorderClick(int32_t section, int32_t part, TMessage*) {
    // Clicks on parts above 1 select nothing.
    if (part > 1 || !sPoster) return;
    TToken place;
    SectionPlace(section).GetAddressToken(&place);
    if (!place.Object()) return;
    TempRef<TMessage> select(new TMessage(kMsgSelectSection, this));
    select->SetElement(kElemDirectObject, &place, true);
    sPoster(select.Get(), place.Object());
}

CSectionList::TEditions CSectionList::SetEditions(const TEditions& editions) {
    const TEditions before = sEditions;
    sEditions = editions;
    return before;
}

// Null when the list's document is of another class; the edition functions are then handed that
// null.
CMivoDocument* CSectionList::OwnDocument() const {
    CDocument* document = Document();
    return CObject::IsA(document, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(document)
                                                          : nullptr;
}

// Returns the number of the new element. The place may still be empty, as it is when
// CreateSubscriber needs a number before it can ask for a place.
int32_t CSectionList::AddSection(const TAddress& place, const TSectionRecord& record) {
    return InsertInOrder(&place, &record, static_cast<int16_t>(sizeof record));
}

// The gate for section numbers: anything outside 1 to Count, or an element that is not valid,
// gives false. The record is read into a local first, so the caller's copy is untouched on
// failure. A null record just asks whether the section exists.
bool CSectionList::ReadSection(int32_t section, TSectionRecord* record) {
    if (section <= 0 || section > Count() || !ElementValid(section)) return false;
    TSectionRecord read;
    int16_t size = 0;
    GetAt(section, nullptr, &read, static_cast<int16_t>(sizeof read), &size);
    // A stored element too short for its record names no section.
    if (size < static_cast<int16_t>(sizeof read)) return false;
    if (record) *record = read;
    return true;
}

// Returns 0 for an unreadable section and leaves flags alone; 0 is also the index of a section
// without a link.
int16_t CSectionList::LinkIndex(int32_t section, uint16_t* flags) {
    TSectionRecord record;
    if (!ReadSection(section, &record)) return 0;
    if (flags) *flags = record.flags;
    return record.fileIndex;
}

void CSectionList::WriteSection(int32_t section, const TSectionRecord& record) {
    // The translator settings behind the record stay as they are.
    int16_t size = 0;
    // This first call only asks for the stored size. If an element holds 12 bytes behind its
    // record, the buffer gets room for both, the record part is overwritten and the 12 bytes go
    // back unchanged. Storing the bare record would cut them off.
    GetAt(section, nullptr, nullptr, 0, &size);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int16_t>(size, sizeof record)));
    GetAt(section, nullptr, bytes.data(), static_cast<int16_t>(bytes.size()), &size);
    std::memcpy(bytes.data(), &record, sizeof record);
    ReplaceAt(section, nullptr, bytes.data(), static_cast<int16_t>(bytes.size()));
    SetClusterDirty();
}

void CSectionList::SetDirty(int32_t section) {
    TSectionRecord record;
    // Other kinds are ignored: a subscriber's date is that of its edition, which the current time
    // would falsify.
    if (!ReadSection(section, &record) || record.kind != kSectionPublisher) return;
    record.flags |= kSectionUpdated;
    record.modDate = VHDateTime();
    WriteSection(section, record);
}

int32_t CSectionList::GetSectionProperty(int32_t section, uint32_t tag, TValue* out, bool) {
    TSectionRecord record;
    if (tag != kPropSectionUpdateMode || !ReadSection(section, &record)) return kStatusRefused;
    // Everything that is not manual is reported as the link mode, including a mode that was set
    // with the automatic code.
    const bool manual = (record.flags & kSectionModeMask) == kSectionManual;
    if (out) out->Set(kTypeTag, manual ? kSectionModeManualCode : kSectionModeLinkCode);
    return 0;
}

int32_t CSectionList::SetSectionProperty(int32_t section, uint32_t tag, const TValue* value) {
    if (tag != kPropSectionUpdateMode || !value) return kStatusRefused;
    return SetUpdateMode(section, static_cast<uint32_t>(value->payload));
}

int32_t CSectionList::SetUpdateMode(int32_t section, uint32_t code) {
    TSectionRecord record;
    if (!ReadSection(section, &record)) return kStatusRefused;
    // Mode 0 covers both the automatic and the link code, and only a subscriber may take it.
    // Manual is open to every kind. Any other code throws.
    uint16_t mode = 0;
    if (code == kSectionModeManualCode)
        mode = kSectionManual;
    else if ((code != kSectionModeAutomaticCode && code != kSectionModeLinkCode) ||
             record.kind != kSectionSubscriber)
        ThrowError(kStatusSectionBadUpdateMode);
    // An unchanged mode returns 0 without writing. Otherwise only the mode bits are replaced and
    // the status reports the change.
    if ((record.flags & kSectionModeMask) == mode) return 0;
    record.flags = static_cast<uint16_t>((record.flags & ~kSectionModeMask) | mode);
    WriteSection(section, record);
    return kStatusFlagChanged;
}

TAddress CSectionList::SectionPlace(int32_t section) {
    // A bad number gives an empty address, not an error.
    if (section <= 0 || section > Count() || !ElementValid(section)) return TAddress();
    return AddressAt(section);
}

void CSectionList::CancelSection(int32_t section, bool flag) {
    TSectionRecord record;
    if (!ReadSection(section, &record)) return;
    // The address is read from the element, so it has to be freed before the element is deleted.
    SectionPlace(section).FreeAddress(flag);
    // One kind keeps its element after its address is freed.
    if (record.kind != kSectionKeptOnCancel) DeleteAt(section);
    SetClusterDirty();
}

int32_t CSectionList::CreateSubscriber(const TToken* where, const TValue* file, uint16_t flags,
                                       TMessage* message) {
    if (!where || !file || !message) ThrowError(kStatusSectionMissingParameter);
    CObject* object = where->Object();
    if (!object) ThrowError(kStatusSectionNoObject);
    TSectionRecord record;
    record.kind = kSectionSubscriber;
    record.flags = flags;
    // The object needs the section's number to make the place, so the element is added with an
    // empty place first and gets the real one below.
    const int32_t section = AddSection(TAddress(), record);
    try {
        const TAddress place = MakePlace(object, where, kSectionSubscriber, section);
        int16_t size = 0;
        GetAt(section, nullptr, nullptr, 0, &size);
        std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int16_t>(size, sizeof record)));
        GetAt(section, nullptr, bytes.data(), static_cast<int16_t>(bytes.size()), &size);
        ReplaceAt(section, &place, bytes.data(), static_cast<int16_t>(bytes.size()));
        SetClusterDirty();
    } catch (CException*) {
        // Removes the half-made section, so a failure leaves no element without a place.
        CancelSection(section, false);
        throw;
    }
    return section;
}

int32_t CSectionList::CloneSection(CSectionList* from, int32_t section, const TToken* where,
                                   int32_t) {
    // The target object and the source section are both checked before anything is inserted, so
    // these errors leave the list unchanged.
    CObject* object = where ? where->Object() : nullptr;
    if (!object) ThrowError(kStatusSectionNoObject);
    TSectionRecord record;
    if (!from || !from->ReadSection(section, &record)) ThrowError(kStatusBadParameter);
    // The whole element: the record and the translator settings behind it.
    int16_t size = 0;
    from->GetAt(section, nullptr, nullptr, 0, &size);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int16_t>(size, sizeof record)));
    from->GetAt(section, nullptr, bytes.data(), static_cast<int16_t>(bytes.size()), &size);
    CMivoDocument* fromDocument = from->OwnDocument();
    CMivoDocument* toDocument = OwnDocument();
    // A file index has meaning only within its own document. Within one document it is kept;
    // between two it is translated, or becomes 0 when there is no link or no function to carry it
    // over.
    if (fromDocument != toDocument)
        record.fileIndex = sEditions.transferLink && record.fileIndex != 0
                               ? sEditions.transferLink(fromDocument, toDocument, record.fileIndex)
                               : 0;
    std::memcpy(bytes.data(), &record, sizeof record);
    const TAddress none;
    // As in CreateSubscriber, the number must exist before the place can be made.
    const int32_t made = InsertInOrder(&none, bytes.data(), static_cast<int16_t>(bytes.size()));
    try {
        const TAddress place = MakePlace(object, where, record.kind, made);
        ReplaceAt(made, &place, bytes.data(), static_cast<int16_t>(bytes.size()));
        SetClusterDirty();
    } catch (CException*) {
        CancelSection(made, false);
        throw;
    }
    // Whether the edition is still where the link says.
    LocateEdition(made, nullptr);
    return made;
}

void CSectionList::CancelAllSections(CObject* object) {
    if (!object) return;
    // Only the item of this address is compared, so sections on any part of the object match.
    const TAddress own(object, 0);
    if (own.IsEmpty()) return;
    for (int32_t section = 1; section <= Count(); ++section)
        if (ElementValid(section) && AddressAt(section).Item() == own.Item())
            CancelSection(section, true);
}

void CSectionList::Save(bool) {
    for (int32_t section = 1; section <= Count(); ++section) {
        TSectionRecord record;
        if (!ReadSection(section, &record)) continue;
        record.flags |= kSectionSaved;
        WriteSection(section, record);
    }
}

// Returns 0 when the edition is not found, 1 when its date equals the recorded one and 2 when they
// differ in either direction. With 100 recorded, an edition dated 100 gives 1, and 90 or 110 gives
// 2. The date is handed out only when the edition is found.
int CSectionList::LocateEdition(int32_t section, uint32_t* editionDate) {
    TSectionRecord record;
    if (!ReadSection(section, &record)) return 0;
    uint32_t date = 0;
    const bool found = sEditions.locate && sEditions.locate(OwnDocument(), record.fileIndex, &date);
    const uint16_t flags = found ? static_cast<uint16_t>(record.flags & ~kSectionEditionMissing)
                                 : static_cast<uint16_t>(record.flags | kSectionEditionMissing);
    // The missing flag is written only when it changes, so a repeated lookup does not dirty the
    // cluster.
    if (flags != record.flags) {
        record.flags = flags;
        WriteSection(section, record);
    }
    if (!found) return 0;
    if (editionDate) *editionDate = date;
    return date == record.modDate ? 1 : 2;
}

// Adopts the edition's date without importing its data; LocateEdition then answers 1 until the
// edition changes again.
void CSectionList::UpdateModDate(int32_t section) {
    TSectionRecord record;
    if (!ReadSection(section, &record)) return;
    uint32_t date = 0;
    if (!sEditions.locate || !sEditions.locate(OwnDocument(), record.fileIndex, &date)) return;
    if (date == record.modDate) return;
    record.modDate = date;
    WriteSection(section, record);
}

void CSectionList::UpdateSection(int32_t section, bool force, bool second) {
    TSectionRecord record;
    if (!ReadSection(section, &record) || record.kind != kSectionSubscriber)
        ThrowError(kStatusBadParameter);
    uint32_t editionDate = 0;
    const int state = LocateEdition(section, &editionDate);
    // Unforced, both a current and a missing edition end here quietly. Forced, a missing one goes
    // on, and throws if no file spec can be made.
    if (state != 2 && !force) return;
    ReadSection(section, &record); // the lookup may have marked it
    const int16_t mode = (record.flags & kSectionUpdated) ? kDataModeUpdate : kDataModeFirstImport;
    try {
        TValue spec;
        if (!sEditions.fileSpec || !sEditions.fileSpec(OwnDocument(), record.fileIndex, &spec))
            ThrowError(kStatusMissing);
        TToken place;
        SectionPlace(section).GetAddressToken(&place);
        if (!place.Object()) ThrowError(kStatusMissing);
        TMessage message(kMsgSetData, this);
        TValue dataMode(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(mode)));
        TValue secondValue(kTypeBoolean, second ? 1 : 0);
        message.AddElement(kElemDataMode, &dataMode, true);
        message.AddElement(kElemSectionSecondFlag, &secondValue, true);
        message.AddElement(kElemDataValue, &spec, true);
        const int32_t status = place.Message(&message, kElemDirectObject);
        if (status < 0) ThrowError(status);
    } catch (...) {
        // A section that never received data is removed when its first import fails. One updated
        // before stays, with its old data and date.
        if (mode == kDataModeFirstImport) CancelSection(section, false);
        throw;
    }
    // Reached only after the object accepted the data. After a failure the old date remains, so
    // the next lookup still sees a difference.
    record.flags |= kSectionUpdated;
    record.modDate = editionDate;
    WriteSection(section, record);
}

// ---- the document's list ----

CSectionList* CMivoDocument::SectionList() {
    // Asking for the list creates it and dirties the cluster; code that only wants to look should
    // use ExistingSectionList, which may return null.
    if (!sections.list) {
        sections.list = new CSectionList(this);
        SetClusterDirty();
    }
    return static_cast<CSectionList*>(sections.list);
}

CSectionList* CMivoDocument::ExistingSectionList() const {
    return static_cast<CSectionList*>(sections.list);
}

void CMivoDocument::SaveSectionList() {
    // Saving a document without sections does not create a list.
    if (CSectionList* list = ExistingSectionList()) list->Save(false);
}
