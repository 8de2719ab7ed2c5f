/*
 * Ties word-processing texts into the program: it registers the module, the per-document object
 * and two stored record layouts with the class list, and looks after each document's texts from
 * opening to closing. Opening deletes texts marked as undo stores, reading the mark from stored
 * bytes where a text is not loaded, and loads the texts of documents with an old version stamp. In
 * between, a memory manager callback gives back line layouts of loaded texts, and the generated
 * texts and the string list are made on request. The memory manager holds the address of a member
 * of the per-document object, so the destructor withdraws it first.
 */
#include "word/word_module.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/lists/list.h"
#include "core/strings/str_list.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/value.h"
#include "core/persistence/docu_class_list.h"
#include "core/streams/item_stream.h"
#include "core/strings/string_list.h"
#include "components/component_list/component_list.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "storage/item_containers/bento_container.h"
#include "storage/sections/section_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "word/word_contents.h"
#include "word/word_ref_admin.h"

#include <algorithm>
#include <array>
#include <vector>

TClass CWordModule::sClass(kCWordModuleClassTag, kCMivoModuleClassTag, 0,
                           &CWordModule::RegisterClass);
TClass CWordModuleDocument::sClass(kCWordModuleDocumentClassTag, kCModuleDocumentClassTag, 0,
                                   &CWordModuleDocument::RegisterClass);

// Set by the constructor of CWordModule and cleared by its destructor, so it is null until the
// module is made.
CWordModule* gWordModule = nullptr;

namespace {

constexpr uint32_t kFieldIndexText = 0x15E5015;
constexpr uint32_t kFieldTocText = 0x15E5025;
constexpr uint32_t kFieldStrList = 0x15E5035;
// Keeps the item it names across reading.
constexpr uint8_t kFieldFlagKeepItem = 1;
// The text's own flag word among its stored fields.
constexpr uint32_t kFieldTextFlagsTag = 0x15E0815;
// Of a stored text this many bytes from the start of its first record are looked at, and at
// least this many must be there.
constexpr int32_t kStoredHeadAt = 8;
constexpr int32_t kStoredHeadBytes = 40;
constexpr int32_t kStoredHeadLeast = 32;
// Texts last written by a program older than this are loaded when their document opens.
constexpr std::array<uint8_t, 4> kLoadTextsBefore = {5, 0, 128, 0};
constexpr uint32_t kTypeStrListRef = 0xDF052;

CObject* MakeWordModule() {
    return new CWordModule;
}

// The record of a text's container list: one text pointer.
constexpr uint32_t kRecordTypeContainerEntry = 0x15E7040;

// Declared ahead because the two TStruct objects take these functions' addresses, while the
// function bodies refer back to the objects.
void RegisterContainerEntry();
void RegisterRefElement();
TStruct sContainerEntry(kRecordTypeContainerEntry, 0, 0, &RegisterContainerEntry);
TStruct sRefElement(kRecordTypeRefElement, 0, 0, &RegisterRefElement);

void RegisterContainerEntry() {
    const int32_t c = gClassList->RegisterClass(&sContainerEntry, 0, 4, nullptr);
    // The text pointer is registered as an index at offset 0 and fills the whole 4-byte entry.
    gClassList->AddField(c, 0x15E7015, kTypeIndex, 0, 0);
}

// The element of the reference administrator: a 16-bit kind and two integers, packed as the
// list stores them (the integers at offsets 2 and 6, no gap): a reader that aligned them would
// look for 12 bytes in each 10-byte entry.
void RegisterRefElement() {
    const int32_t c =
        gClassList->RegisterClass(&sRefElement, kClassPackedFields, kRefElementBytes, nullptr);
    gClassList->AddField(c, 0x160D815, kTypeUInt16, 0, 0);
    gClassList->AddField(c, 0x160D825, kTypeInt32, 0, 2);
    gClassList->AddField(c, 0x160D835, kTypeInt32, 0, 6);
}

// Where a field lies in an object's stored raw part, as the class dictionary lays out the
// entry and its bases; -1 when the entry has no such field.
int32_t RawOffsetOfField(CDocuClassList* dict, int32_t entry, uint32_t tag) {
    // Collects the entry and its bases with the outermost base first, the order in which their
    // fields are laid out.
    std::vector<int32_t> chain;
    // A base index of 0 ends the climb. The cap of 64 ends it too when damaged base indexes form a
    // circle.
    for (int32_t i = entry; i > 0 && chain.size() < 64;) {
        const TDocuClassEntry* e = dict->CachedEntry(i);
        if (!e) return -1;
        chain.insert(chain.begin(), i);
        i = e->baseIndex;
    }
    // The offset is the sum of all that is stored before the field: after a base with one 4-byte
    // field and one field of three 2-byte values, the derived class's first field lies at 4 + 6 =
    // 10.
    int32_t at = 0;
    for (int32_t index : chain) {
        const TDocuClassEntry* e = dict->CachedEntry(index);
        if (!e) return -1;
        for (const TStoredField& f : e->fields) {
            // A stored count of 0 still takes the room of one value.
            const int32_t count = std::max<int32_t>(f.count, 1);
            // An embedded structure is stepped over as a whole, with its size taken from its own
            // dictionary entry; its tag is not compared. If that size is unknown, no later offset
            // can be worked out, so the search gives up.
            if (f.kind & kFieldEmbedded) {
                const int32_t bytes = dict->StoredBytes(static_cast<int32_t>(f.type));
                if (bytes < 0) return -1;
                at += bytes * count;
                continue;
            }
            if (f.tag == tag) return at;
            at += f.size * count;
        }
    }
    return -1;
}

// Gives nullptr for a document of another class; ComponentListOf accepts that, so the two calls
// can be nested.
CMivoDocument* MivoDocumentOf(CDocument* document) {
    return CObject::IsA(document, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(document)
                                                          : nullptr;
}

CComponentList* ComponentListOf(CMivoDocument* document) {
    CObject* list = document ? document->ComponentList() : nullptr;
    return CObject::IsA(list, kCComponentListClassTag) ? static_cast<CComponentList*>(list)
                                                       : nullptr;
}

CWordContents* AsText(CObject* object) {
    return CObject::IsA(object, kCWordContentsClassTag) ? static_cast<CWordContents*>(object)
                                                        : nullptr;
}

// Whether the stored, not loaded, component is a word text kept as an undo store.
bool StoredUndoStore(const RClusterItem& item, int32_t* acceptedIndex) {
    Sorvex::IItemRecord* record = item.Item().Record();
    IClusterStore* store = item.Container();
    CDocuClassList* dict = store ? store->DocuClassList() : nullptr;
    if (!record || !dict) return false;
    uint8_t bytes[kStoredHeadBytes] = {};
    // Looks at 32 to 40 bytes: a record of 39 bytes leaves 31 and is refused, one of 40 leaves 32
    // and is read, and from 48 on it is 40.
    const int32_t available = std::min<int32_t>(record->Size() - kStoredHeadAt, kStoredHeadBytes);
    if (available < kStoredHeadLeast) return false;
    if (record->Read(kStoredHeadAt, bytes, available) != available) return false;
    // The class index the dictionary accepted last needs no second look.
    void* cursor = bytes;
    const auto index = static_cast<int32_t>(ReadPackedUInt32(&cursor));
    // The caller starts acceptedIndex at 0, so a stored index of 0 gets past this comparison;
    // StoredWordTextFlags still turns it down, as it does every index below 1.
    if (index != *acceptedIndex) {
        if (index < 1 || index > dict->Count() || dict->ClassType(index) != kCWordContentsClassTag)
            return false;
        *acceptedIndex = index;
    }
    bool swapped = false;
    {
        TTempItemStream s(record);
        swapped = s->Swapped();
    }
    uint32_t flags = 0;
    return StoredWordTextFlags(bytes, available, swapped, dict, &flags) &&
           (flags & kTextFlagUndoStore);
}

// The class list gets this function's address in RegisterClass. It leads to the reading
// constructor, so an object made here has no purge handler.
CObject* MakeStoredWordModuleDocument(const RItem& item, TClassInstanceSize size) {
    return new CWordModuleDocument(item, size);
}

} // namespace

// ---- CWordModule ----

void CWordModule::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CWordModule), nullptr);
    // Modules are made from the resources' module list by this constructor.
    if (gConstructorList) RegisterMaker(kWordModuleConstructor, &MakeWordModule);
}

CWordModule::CWordModule() : CMivoModule(1) {
    gWordModule = this;
}

CWordModule::~CWordModule() {
    // If a second module was made while this one lived, the pointer already names that one and
    // must stay.
    if (gWordModule == this) gWordModule = nullptr;
}

// ---- CWordModuleDocument ----

bool StoredWordTextFlags(const uint8_t* bytes, int32_t size, bool swapped, CDocuClassList* dict,
                         uint32_t* flags) {
    if (!bytes || !dict || !flags || size < kStoredHeadLeast) return false;
    // A packed number takes at most four bytes; three of them fit in the least head.
    void* cursor = const_cast<uint8_t*>(bytes);
    // Reading moves the cursor past the number, so the three reads have to stay in this order to
    // end at the first byte of the raw part.
    const auto index = static_cast<int32_t>(ReadPackedUInt32(&cursor));
    if (index < 1 || index > dict->Count() || dict->ClassType(index) != kCWordContentsClassTag)
        return false;
    ReadPackedUInt32(&cursor); // the record's length
    ReadPackedUInt32(&cursor); // the raw part's length
    const int32_t raw = static_cast<int32_t>(static_cast<const uint8_t*>(cursor) - bytes);
    const int32_t offset = RawOffsetOfField(dict, index, kFieldTextFlagsTag);
    // All four bytes of the flag word must lie within the head: with raw = 3 and size = 32, an
    // offset of 25 just fits (bytes 28 to 31), while 26 is refused.
    if (offset < 0 || raw + offset > size - 4) return false;
    // The word is put together byte by byte, which needs no alignment and does not depend on the
    // machine's byte order. The bytes 80 00 00 00 (hex) give 0x80 when not swapped and 0x80000000
    // when swapped.
    const uint8_t* p = bytes + raw + offset;
    *flags = swapped ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                     : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
    return true;
}

void CWordModuleDocument::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CWordModuleDocument),
                                                &MakeStoredWordModuleDocument);
    // Just these three members are registered as stored fields. The purge record and
    // purgeInstalled are not, so an object read from a file starts with their defaults.
    gClassList->AddField(c, kFieldIndexText, kTypeStorageItemRef, kFieldFlagKeepItem,
                         VL_FIELD_OFFSET(CWordModuleDocument, indexText));
    gClassList->AddField(c, kFieldTocText, kTypeStorageItemRef, kFieldFlagKeepItem,
                         VL_FIELD_OFFSET(CWordModuleDocument, tocText));
    gClassList->AddField(c, kFieldStrList, kTypeStrListRef, 0,
                         VL_FIELD_OFFSET(CWordModuleDocument, strList));
}

CWordModuleDocument::CWordModuleDocument(CDocument* document)
    : CModuleDocument(document, kCWordModuleDocumentClassTag) {
    // The record is filled in before it is installed, so a callback finds its owner set. The
    // memory manager is given the address of a member, so the object must stay where it is until
    // the destructor takes the record out.
    purge.record.order = kWordPurgeOrder;
    purge.record.callback = &PurgeCallback;
    purge.owner = this;
    gMemManager.Install(&purge.record);
    purgeInstalled = true;
}

CWordModuleDocument::CWordModuleDocument(const RItem& item, TClassInstanceSize size)
    : CModuleDocument(item, size) {}

CWordModuleDocument::~CWordModuleDocument() {
    // Comes first, so that no purge can reach the object while its members are being let go.
    // Objects made by the reading constructor installed nothing and skip it.
    if (purgeInstalled) gMemManager.Deinstall(&purge.record);
    if (strList) strList->Release();
    tocText = RClusterItem();
    indexText = RClusterItem();
}

int32_t CWordModuleDocument::PurgeCallback(TPurgeMemory* handler, TPurgeMemoryInfo* info) {
    // The cast holds only while `record` is the first member of TPurgeRecord, because the
    // handler's address is then also that of the whole record.
    auto* record = reinterpret_cast<TPurgeRecord*>(handler);
    if (!record->owner || !info) return 0;
    // A query passes 0, for which Purge returns at once without touching a text.
    return record->owner->Purge(info->level == kPurgeQuery ? 0 : kWordPurgeEnough);
}

int32_t CWordModuleDocument::Purge(int32_t wanted) {
    if (wanted < 1) return 0;
    CComponentList* list = ComponentListOf(MivoDocumentOf(Document()));
    if (!list) return 0;
    int32_t freed = 0;
    // The limit is tested between texts, not within one: if the first two give 60000 and 50000
    // bytes, the third is not visited, as 110000 is above 102400. `wanted` decides only whether to
    // start.
    for (int32_t i = 1; i <= list->Count() && freed <= kWordPurgeEnough; ++i) {
        if (!list->ComponentValid(i)) continue;
        // Only loaded texts have lines to give back.
        CWordContents* text = AsText(list->ComponentItemAt(i).ClusterHead());
        if (!text || (text->TextFlags() & kTextFlagNoPurge)) continue;
        for (int32_t r = 1; r <= text->ReflowCount(); ++r) {
            CTextReflow* head = text->ReflowAt(r);
            // A chain some operation is in is left alone.
            if (!head || head->Previous() || head->ChainInUse()) continue;
            // Starting from the chain's head and following Next reaches each linked reflow; the
            // test for Previous above keeps a chain from being walked again from its middle.
            for (CTextReflow* reflow = head; reflow; reflow = reflow->Next()) {
                freed += reflow->PurgeLines();
                if (CTextReflow* notes = reflow->FootnoteReflow()) freed += notes->PurgeLines();
            }
        }
    }
    return freed;
}

bool CWordModuleDocument::Opened(uint16_t how) {
    CDocument* d = Document();
    // The document is told first, whatever its class; the work on the texts below needs a
    // CMivoDocument with a component list.
    if (d) d->Opened(how, this);
    CMivoDocument* document = MivoDocumentOf(d);
    CComponentList* list = ComponentListOf(document);
    if (!list) return true;
    // A container of another kind counts as not temporary, so the undo stores are removed there
    // too.
    auto* bento = dynamic_cast<CBentoContainer*>(document->Container());
    if (!bento || !bento->IsTemporary()) {
        // Undo stores left in the file go; the stored flag word tells without loading.
        int32_t acceptedIndex = 0;
        for (int32_t i = 1; i <= list->Count(); ++i) {
            if (!list->ComponentValid(i)) continue;
            RClusterItem item = list->ComponentItemAt(i);
            // A loaded text is judged by its live flags, since its stored flag word may be out of
            // date.
            if (CObject* head = item.ClusterHead()) {
                CWordContents* text = AsText(head);
                if (text && (text->TextFlags() & kTextFlagUndoStore)) item.DeleteCluster();
                continue;
            }
            // The order of the two tests matters: the item is dereferenced only once the stored
            // word has shown the undo bit, so other texts are not loaded for this check.
            if (StoredUndoStore(item, &acceptedIndex) && AsText(*item)) item.DeleteCluster();
        }
        // An undo record's kept text lies outside the list, held in the file only by the
        // sections of the runs it kept; the record is gone, so they go, and the text with them.
        if (CSectionList* sections = document->ExistingSectionList()) {
            // Several sections may lie in the same text. If sections 2 and 5 do, its cluster is
            // entered once, both sections are cancelled, and the cluster is deleted after the
            // loop. Deleting it at section 2 would take away the text that section 5 still has to
            // be checked against.
            std::vector<RClusterItem> kept;
            TSectionRecord record;
            for (int32_t i = 1; i <= sections->Count(); ++i) {
                if (!sections->ReadSection(i, &record)) continue;
                const TAddress place = sections->SectionPlace(i);
                CWordContents* text = AsText(place.Object());
                if (!text || !(text->TextFlags() & kTextFlagUndoStore)) continue;
                Sorvex::IItemRecord* item = place.Item();
                if (std::none_of(kept.begin(), kept.end(), [&](const RClusterItem& k) {
                        return k.Item().Record() == item;
                    })) {
                    item->AddRef();
                    kept.emplace_back(RItem(item));
                }
                sections->CancelSection(i, true);
            }
            for (RClusterItem& cluster : kept)
                cluster.DeleteCluster();
        }
    }
    uint8_t stamp[4] = {};
    if (document->GetDocuLastCodeVersion("Vorlano", stamp) &&
        std::lexicographical_compare(stamp, stamp + 4, kLoadTextsBefore.begin(),
                                     kLoadTextsBefore.end())) {
        // The class is compared by its exact tag, and the object is fetched only for the loading
        // that comes with it; the result is not used.
        for (int32_t i = 1; i <= list->Count(); ++i)
            if (list->ComponentValid(i) && list->ComponentClassAt(i) == kCWordContentsClassTag)
                list->ComponentObjectAt(i);
    }
    return true;
}

void CWordModuleDocument::CloseDocument() {
    // Goes through ClusterHead, so closing a document does not load texts just to take them off
    // the thread.
    CComponentList* list = ComponentListOf(MivoDocumentOf(Document()));
    for (int32_t i = 1; list && i <= list->Count(); ++i)
        if (list->ComponentValid(i))
            if (CWordContents* text = AsText(list->ComponentItemAt(i).ClusterHead()))
                CReflowThread::Restart(text, nullptr);
}

CWordContents* CWordModuleDocument::IndexText() {
    return GeneratedText(&indexText, kStrIndexTextName);
}

CWordContents* CWordModuleDocument::TocText() {
    return GeneratedText(&tocText, kStrTocTextName);
}

CWordContents* CWordModuleDocument::GeneratedText(RClusterItem* slot, int32_t nameString) {
    // An empty slot must not be dereferenced, hence the test of the record. A slot whose item is
    // no word text counts as empty and is overwritten below.
    if (slot->Item().Record())
        if (CWordContents* text = AsText(**slot)) return text;
    CMivoDocument* document = MivoDocumentOf(Document());
    CComponentList* list = ComponentListOf(document);
    if (!list) ThrowError(kStatusMissing);
    RClusterItem made =
        list->CreateComponent(document, kCWordContentsClassTag, 0, nullptr, nullptr, nullptr);
    CWordContents* text = AsText(*made);
    if (!text) ThrowError(kStatusMissing);
    text->SetTextFlags(kTextFlagGenerated, kTextFlagGenerated);
    {
        TStringList names(kStrListGeneratedTexts, nullptr);
        CStr name;
        names.GetString(nameString, &name);
        // The name is set through the list by index, so the new text must be found there first.
        // With a blank name string the text keeps the name it was made with.
        const int32_t index = list->IndexOfItem(made);
        if (!name.IsEmptyOrWhite() && index > 0) list->SetComponentName(index, name);
    }
    text->SetAutoDelete(false);
    *slot = made;
    // The slot is a stored field of this object, so the new reference reaches the file only if the
    // object is marked as changed.
    SetClusterDirty();
    return text;
}

CStrList* CWordModuleDocument::StrList(bool create) {
    // Without `create` the result may be nullptr, which tells the caller that the document has no
    // strings yet.
    if (!strList && create) {
        strList = new CStrList(this, 0, 0);
    }
    return strList;
}

CObject* CWordModuleDocument::Clone(TClonePB* pb) {
    // Only the first step of a clone of kind 0 is handled here; all others go to the base class
    // unchanged.
    if (pb->kind != 0 || pb->phase != 0) return CModuleDocument::Clone(pb);
    if (!pb->result) {
        // A purpose of 0 is a plain clone. A piece clone passes only with value2 at 0; any other
        // purpose ends in the throw.
        const bool pieceWithoutValue = pb->value1 == kClonePurposePiece && pb->value2 == 0;
        if (pb->value1 != 0 && !pieceWithoutValue) ThrowError(kStatusCloneRequestRefused);
        // A destination that is no document leaves `into` null. The clone is made by the document
        // constructor, so unlike an object read from a file it installs its own purge handler.
        CObject* destination = pb->destination;
        CDocument* into = destination && destination->IsA(kCDocumentClassTag)
                              ? static_cast<CDocument*>(destination)
                              : nullptr;
        pb->result = new CWordModuleDocument(into);
    }
    // Called with the result already set, so the base class works on this object and its own part
    // is done before the string list is added.
    CModuleDocument::Clone(pb);
    auto* clone = pb->result && pb->result->IsA(kCWordModuleDocumentClassTag)
                      ? static_cast<CWordModuleDocument*>(pb->result)
                      : nullptr;
    // A list the clone already has is kept, since overwriting the pointer would lose the reference
    // to it.
    if (clone && strList && !clone->strList) {
        TClonePB inner;
        inner.kind = pb->kind;
        inner.phase = pb->phase;
        inner.message = pb->message;
        // The copied list is directed to the new module document rather than to the destination of
        // the outer clone, as StrList does when it makes a list with its module document as owner.
        inner.destination = clone;
        CObject* copy = strList->Clone(&inner);
        clone->strList =
            copy && copy->IsA(kCStrListClassTag) ? static_cast<CStrList*>(copy) : nullptr;
    }
    return pb->result;
}

CWordModuleDocument* NewWordModuleDocument(CDocument* document) {
    // Checked before anything is made, so a refused document gets no module document and no purge
    // handler, and the caller gets nullptr.
    if (!document || !document->IsA(kCMivoDocumentClassTag)) return nullptr;
    auto* module = new CWordModuleDocument(document);
    static_cast<CMivoDocument*>(document)->AddModuleDocument(module);
    module->Release(); // the document holds it
    return module;
}
