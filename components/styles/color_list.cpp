/*
 * Keeps a document's colours as counted entries of a style list and ties that list to its
 * document. A new list comes from the installed maker and a stored one registers itself after its
 * cluster is read; both ways end in JoinDocument, which makes list and document point at each
 * other. Entries live by their use count, and extern uses are counted a second time in a property
 * of the entry, so the two numbers have to move together. The type manager for colour references
 * takes a use when a reference is stored and gives it back when the stored reference is discarded.
 * Menus read a filtered, sorted list that is cached here and looks its colours up in this one.
 */
#include "components/styles/color_list.h"
#include "core/lists/ind_list.h"
#include "core/lists/list_owners.h"

#include "components/styles/color_ink_list.h"
#include "components/styles/docu_color.h"
#include "components/styles/style_record.h"
#include "core/strings/named_reference.h"
#include "core/collections/default_value.h"
#include "core/collections/property_dict.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/use_var_list.h"
#include "core/lists/list32.h"
#include "core/numeric/compare_bits.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "core/streams/item_stream.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "components/styles/style_list_messages.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/documents/mivo_document.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The clone phase in which a clone is made.
constexpr int16_t kClonePhaseMake = 0;
// The flag of a clone block that keeps the target's standard colours.
constexpr uint16_t kCloneKeepsStandards = 0x1;

CObject* MakeStoredColorList(const RItem& item, TClassInstanceSize size) {
    return new CColorList(item, size);
}

// The two untyped arguments follow the order in which RegisterClass adds the maker's parameters:
// the home object first, the creation value second.
CObject* MakeColorList(uintptr_t container, uintptr_t parameter) {
    return new CColorList(reinterpret_cast<const CObject*>(container),
                          static_cast<int32_t>(parameter));
}

// A document's own colour list: the head of a new cluster in the document's container, with the
// program's initial colours for a document that inherits from none, else the inherited ones.
// A document outside a cluster store has no place to keep one and gets none.
void MakeDocumentColorList(CMivoDocument* document, RClusterItem* item) {
    auto* store = dynamic_cast<IClusterStore*>(document->Container());
    if (!store) return;
    // The cluster is set up before its head exists: it fills in a placeholder, the list is
    // constructed with that placeholder as its container, and SetClusterHead then puts the list in
    // its place.
    CObject* placeholder = nullptr;
    RClusterItem cluster(store, &placeholder, kCColorListClassTag, 1);
    auto* list = new CColorList(placeholder, 0);
    cluster.SetClusterHead(list, &placeholder);
    list->Release(); // the cluster holds it
    // Attaching has to come before InitList, which finds the list to inherit from through
    // StyleDocument; without a document the inheriting path would copy nothing.
    list->AttachToDocument(document);
    list->InitList(document->InheritDocu() ? 0 : kInitialColorSheet);
    *item = cluster;
}

// The constructor of the static object below runs during static initialisation, so both hooks are
// installed without any set-up call.
struct TColorListMakerInstaller {
    TColorListMakerInstaller() {
        CMivoDocument::SetColorListMaker(&MakeDocumentColorList);
        CMivoDocument::SetColorListRelease(
            [](CColorList* list, CMivoDocument* document) { list->ForgetDocument(document); });
    }
};
TColorListMakerInstaller sColorListMakerInstaller;

} // namespace

namespace {

constexpr uint32_t kStyleNameElement = 0x7D01A;

uintptr_t CreateElementHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CColorList*>(self)->CreateElement(message));
}

uintptr_t AddFromDrawStylesHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CColorList*>(self)->AddFromDrawStyles(message));
}

// An element of a record or message, let go at the end of the scope.
struct THeld {
    // A null record or message is accepted and leaves value null, so users of THeld test value
    // before they read its payload.
    THeld(const TRecord* record, uint32_t key)
        : value(record ? record->LookupElement(key) : nullptr) {}
    ~THeld() {
        if (value) value->Release();
    }
    // Copying is ruled out because two holders of one element would release it twice.
    THeld(const THeld&) = delete;
    THeld& operator=(const THeld&) = delete;
    TValue* value;
};

// A colour made without a name is shown in the colour window for the user to name and edit:
// the window is opened and, once it is there, told to show the colour. The colour stands made
// whatever becomes of the window.
void ShowInColourWindow(CColorList* list, int32_t index) {
    if (!gApplication) return;
    try {
        gApplication->OpenWindow(kColorEditWindow, nullptr);
        CObject* window = FindTemplateWindow(kColorEditWindow);
        CMsgDispatcher* dispatcher = gApplication->MsgDispatcher();
        if (!window || !dispatcher) return;
        TToken colour;
        list->MakeStyleToken(index, &colour);
        TempRef<TMessage> show;
        show.Attach(new TMessage(kMsgColorWindowShow, list));
        show->SetElement(kElemDirectObject, &colour, true);
        dispatcher->PostMessage(show.Get(), window, nullptr, 0);
    } catch (CException* e) {
        // A caught exception is a counted object and ends here, so the handler has to release it.
        e->Release();
    }
}

} // namespace

TClass CColorList::sClass(kCColorListClassTag, kCStyleListClassTag, 1, &CColorList::RegisterClass);

// Registers the maker with its two parameters, then the class with its stored fields, then the
// handlers of the two messages.
void CColorList::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeColorList);
    gConstructorList->AddParameter(maker, kParamStyleHome, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamColorListCreation, kTypeInt32, 0, 4, 0);
    const int32_t c =
        gClassList->RegisterClass(&sClass, 1, sizeof(CColorList), &MakeStoredColorList);
    // The three standard indices are stored as separate fields at fixed offsets into one array, so
    // the array's element type has to stay a 16-bit index like the field type given here.
    gClassList->AddField(c, kFieldColorStandard1, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CColorList, standard[0]));
    gClassList->AddField(c, kFieldColorStandard2, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CColorList, standard[1]));
    gClassList->AddField(c, kFieldColorStandard3, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CColorList, standard[2]));
    RegisterMessageMethod(&sClass, kMsgColorCreateElement, &CreateElementHandler);
    RegisterMessageMethod(&sClass, kMsgColorsFromDrawStyles, &AddFromDrawStylesHandler);
}

CColorList::CColorList(const CObject* container, int32_t parameter)
    : CStyleList(container, nullptr, kColorListFlags, parameter) {
    // Set in both constructors, since a stored list is built through the other one and both have
    // to hand out references of the type that ColorReferenceTypeManager serves.
    SetStyleRefType(kTypeColorRef);
}

CColorList::CColorList(const RItem& item, TClassInstanceSize size) : CStyleList(item, size) {
    SetStyleRefType(kTypeColorRef);
}

// Leaving the document here clears its pointer to this list and gives back the zombie hold;
// otherwise the document would go on pointing at a destroyed list.
CColorList::~CColorList() {
    if (cachedUIList) cachedUIList->Release();
    JoinDocument(nullptr);
}

// Moves the list from one document to another, or to none when given null. The rule kept is that
// joined, while set, carries exactly one zombie hold taken here.
void CColorList::JoinDocument(CMivoDocument* document) {
    // Joining the same document again only renews the document's pointer to this list; a second
    // hold would never be given back, as leaving frees one.
    if (document == joined) {
        if (document) document->SetColorList(this);
        return;
    }
    if (document) document->ZombieHold();
    CMivoDocument* old = joined;
    joined = document;
    // The old document may be gone already, with just its hold left. It is therefore asked for its
    // list only once TestZombie has passed, and its pointer is cleared only if it still names this
    // list. The hold goes back in either case.
    if (old) {
        if (CObject::TestZombie(old) && old->ColorList() == this) old->SetColorList(nullptr);
        CObject::ZombieFree(old);
    }
    if (document) {
        document->SetColorList(this);
        // Colour menus that showed the document without colours take its list now. The list
        // the document shows is not stored (its item is, set where the list is made or found):
        // the notice marks no cluster.
        document->TellObservers(kRespColorUIList, false);
    }
}

// Does nothing for a document this list has not joined. After leaving, it withdraws only the
// responses that still lead to this list, so one taken over by another object stays registered.
void CColorList::ForgetDocument(CMivoDocument* document) {
    if (!document || document != joined) return;
    JoinDocument(nullptr);
    for (const uint32_t tag : {kRespColors, kRespColorGroups, kRespColorUIList})
        if (document->ObjectResp(tag) == this) document->UnRegObjectResp(tag);
}

void CColorList::AttachToDocument(CMivoDocument* document) {
    JoinDocument(document);
    SetStyleDocument(document);
}

// Null for index 0, for a negative index and for an entry that is not a colour, so callers can
// pass an unchecked index but have to test the result.
CDocuColor* CColorList::ColorAt(int32_t index) {
    return index > 0 ? dynamic_cast<CDocuColor*>(StyleAt(index, 0)) : nullptr;
}

// ---- initial contents ----

void CColorList::InitList(int16_t resourceId) {
    // A resource number other than 0 reads the initial colours from that sheet; 0 copies the three
    // standard colours of the inherited list. With 0 and nothing to inherit from, the standard
    // indices stay as they are.
    if (resourceId != 0) {
        RItem item(kResTypeColorSheet, resourceId, static_cast<CDomain*>(nullptr));
        if (item.IsEmpty()) ThrowError(kStatusNoStyleAtIndex);
        TItemStream stream(&item);
        std::vector<int32_t> made;
        CreateFromStream(&stream, &made);
        // The first three colours made become the standard ones, and missing ones are 0. If the
        // sheet yields entries 1 and 2 only, the result is 1, 2, 0.
        for (int k = 0; k < 3; ++k)
            standard[k] = static_cast<int16_t>(k < static_cast<int>(made.size()) ? made[k] : 0);
    } else if (auto* from = dynamic_cast<CColorList*>(InheritList())) {
        for (int k = 0; k < 3; ++k) {
            // The index in the other list means nothing here, so the one that Transfer returns for
            // this list is stored. If two standards arrive at the same entry, the second transfer
            // raises its count to 2 and the DeleteAt below brings it back to 1.
            const int32_t index =
                Transfer(from, from->standard[k], kStyleTransferBetweenLists, kCDocuColorClassTag);
            standard[k] = static_cast<int16_t>(index);
            // The transfer's use goes back; an entry that has no other keeps it (the list
            // holds its standard colours).
            if (index > 0 && UseCountAt(index) > 1) DeleteAt(index);
        }
        AddSectionFlags(kColorListInherited);
    }
    // Runs after either source. A slot of 0 has no entry to mark, and the first standard colour
    // gets other flags than the second and third.
    for (int k = 0; k < 3; ++k)
        if (CStyle* style = standard[k] > 0 ? StyleAt(standard[k], 0) : nullptr)
            style->SetStyleFlags(k == 0 ? kColorStandardFirstFlags : kColorStandardOtherFlags,
                                 false);
}

// The list of the document this one inherits from, or null at the end of the chain. A document or
// list that would lead back to itself also gives null; otherwise InitList would transfer entries
// from the list into itself.
CStyleList* CColorList::InheritList() {
    CMivoDocument* document = StyleDocument();
    CMivoDocument* template_ = document ? document->InheritDocu() : nullptr;
    if (!template_ || template_ == document) return nullptr;
    CColorList* list = template_->ColorList();
    return list == this ? nullptr : list;
}

uint32_t CColorList::GetInfo(int what, TStyleInfo* info) {
    if (what == kStyleInfoPalette) return kColorEditWindow;
    if (what == kStyleInfoTag) return kColorPropValue;
    return CStyleList::GetInfo(what, info);
}

// ---- use counts ----

void CColorList::DeleteAt(int32_t index) {
    // Gives one use back. Index 0 and invalid entries are ignored, so callers need not check
    // first. With other uses left only the count drops; the last use also takes the name out
    // before the entry is freed.
    if (index == 0 || !Elements() || !Elements()->ElementValid(index)) return;
    if (UseCountAt(index) != 1) {
        CStyleList::DeleteAt(index);
        return;
    }
    // The last use: the colour goes with its name.
    CMivoDocument* document = StyleDocument();
    const bool suspended = document && document->SuspendStyleListNotis(Elements());
    // Observers are held off while the entry has lost its name but is still there. Both ways out
    // resume the notifications, the failing one before it rethrows.
    Elements()->SuspendNotifications();
    try {
        TStyleDataHeader header;
        if (ReadHeader(index, &header) && header.nameIndex != 0) {
            // The name has to go before the entry does: names are looked up to an entry index, so
            // a name left behind would still lead to the freed entry.
            RemoveName(static_cast<uint32_t>(index));
            // The name index is kept twice, in the stored header and in the style object if one is
            // cached, so both are cleared.
            if (CStyle* cached = CachedStyle(index)) cached->SetNameIndex(0);
            SetStyleNameIndex(index, 0);
        }
        CStyleList::DeleteAt(index);
    } catch (...) {
        Elements()->ResumeNotifications();
        throw;
    }
    Elements()->ResumeNotifications();
    (void)suspended; // the document resumes the list with its own bracket
}

// False means there is no such entry; true with a count of 0 means the entry has no extern uses.
// The count is zeroed before the test, so UseCountExternAt can ignore the result and still answer
// 0.
bool CColorList::ReadExternCount(int32_t index, int32_t* count) {
    *count = 0;
    if (!Elements() || !Elements()->ElementValid(index)) return false;
    TTaggedListAccess entry(Elements(), index, HeaderSize());
    ReadOwn(static_cast<Sorvex::ITaggedAccess*>(&entry), kColorPropExternCount, kTypeInt32, count);
    return true;
}

// Does not check the index. UseExternAt and DeleteExternAt call ReadExternCount first, which fails
// for an invalid entry.
void CColorList::WriteExternCount(int32_t index, int32_t count) {
    TTaggedListAccess entry(Elements(), index, HeaderSize());
    entry.SetTypedData(kColorPropExternCount, kTypeInt32, &count, sizeof count);
}

void CColorList::RemoveExternCount(int32_t index) {
    TTaggedListAccess entry(Elements(), index, HeaderSize());
    entry.Remove(kColorPropExternCount);
}

// An extern use is also an ordinary use, so both counts rise and the total never falls behind the
// extern count here. An entry with total 1 and extern 0 goes to total 2 and extern 1. A caller
// that turns its own use into an extern one then drops one plain use, which leaves 1 and 1.
void CColorList::UseExternAt(int32_t index) {
    int32_t count = 0;
    if (!ReadExternCount(index, &count)) return;
    WriteExternCount(index, count + 1);
    Elements()->UseAt(index);
}

int32_t CColorList::UseCountExternAt(int32_t index) {
    int32_t count = 0;
    ReadExternCount(index, &count);
    return count;
}

void CColorList::DeleteExternAt(int32_t index) {
    int32_t count = 0;
    if (!ReadExternCount(index, &count)) return;
    // With at least one extern use remaining after this one, the entry cannot be at its last use,
    // so the base class's DeleteAt is enough. Total 3 and extern 2 become total 2 and extern 1.
    if (count > 1) {
        WriteExternCount(index, count - 1);
        CStyleList::DeleteAt(index);
    } else if (UseCountAt(index) == count) {
        // The extern holder was the last: the entry goes (with its name).
        DeleteAt(index);
    } else {
        RemoveExternCount(index);
    }
}

// Copies or finds a colour of another list and leaves the caller with an extern use of it instead
// of an ordinary one. Returns the index in this list, or what DoTransfer gave when nothing was
// transferred.
int32_t CColorList::TransferExtern(CStyleList* source, int32_t index, int cloneKind,
                                   uint32_t classTag) {
    // Clone kinds 16 to 29, both ends included, transfer by name; the others use the plain extern
    // transfer.
    const uint16_t flags =
        cloneKind >= 16 && cloneKind <= 29 ? kColorTransferExternByName : kColorTransferExtern;
    bool created = false;
    externTransfer = true;
    externMatched = false;
    int32_t result = 0;
    try {
        result = DoTransfer(source, index, flags, classTag, &created);
    } catch (...) {
        externTransfer = false;
        throw;
    }
    externTransfer = false;
    // A copy, or an equal colour that was there already: the use taken becomes an extern one
    // (a colour matched by its name became one through the hook).
    if (result > 0 && !externMatched && Elements()->ElementValid(result)) {
        // The extern use is added before the plain one is dropped. In the other order a fresh
        // copy, whose only use is the one just taken, would reach 0 and be gone before it could be
        // held.
        UseExternAt(result);
        CStyleList::DeleteAt(result);
    }
    return result;
}

void CColorList::CheckStyleTransferedByName(TStyleTransferData* data) {
    // A colour of the same name held as an extern use: the use taken becomes an extern one.
    if (!externTransfer || !data || data->result <= 0) return;
    // Tells TransferExtern that this use is converted; without it the same use would be converted
    // a second time there.
    externMatched = true;
    UseExternAt(data->result);
    CStyleList::DeleteAt(data->result);
}

// The base class makes the entry; the colour then takes over what only colours have. The index is
// returned even when either side is not a colour.
int32_t CColorList::CloneStyle(CStyle* source, TStyleClonePB* pb) {
    const int32_t index = CStyleList::CloneStyle(source, pb);
    auto* from = dynamic_cast<CDocuColor*>(source);
    if (CDocuColor* clone = ColorAt(index); clone && from) clone->ClonedFrom(from, pb->flags);
    return index;
}

// Does not return null. With a string given, the name is written into it, or it is emptied when
// there is no colour; without one the caller gets a string of its own to release, which is empty
// for a missing colour.
CStr* CColorList::ColorName(int16_t index, CStr* into) {
    CDocuColor* colour = ColorAt(index);
    CStr* name = colour ? colour->Name(into) : nullptr;
    if (name) return name;
    if (into) {
        *into = CStr();
        return into;
    }
    return new CStr;
}

// ---- life cycle ----

void CColorList::TearOff(CDocument*, int mode) {
    // Acts in mode 3 only and touches only entries that carry an extern count.
    if (mode != 3 || !Elements()) return;
    for (int32_t i = 1; i <= Elements()->Count(); ++i) {
        // The index range can include slots with no valid entry, so each index is tested before
        // its data is opened.
        if (!Elements()->ElementValid(i)) continue;
        TTaggedListAccess entry(Elements(), i, HeaderSize());
        int32_t size = 0;
        if (!entry.Find(kColorPropExternCount, &size, nullptr, false)) continue;
        int32_t count = 0;
        ReadOwn(static_cast<Sorvex::ITaggedAccess*>(&entry), kColorPropExternCount, kTypeInt32,
                &count);
        if (count == 0) {
            entry.Remove(kColorPropExternCount);
            continue;
        }
        DeleteAt(i);
    }
}

// Only the making phase of clone kind 0 is handled here; other requests go to the base class.
CObject* CColorList::Clone(TClonePB* pb) {
    if (pb->kind != 0 || pb->phase != kClonePhaseMake) return CStyleList::Clone(pb);
    bool madeHere = false;
    if (!pb->result) {
        // A new list is made only for purpose 0 or for a piece. A target supplied by the caller
        // skips this check.
        if (pb->value1 != 0 && pb->value1 != kClonePurposePiece)
            ThrowError(kStatusCloneRequestRefused);
        pb->result = new CColorList(pb->destination, 0);
        madeHere = true;
    }
    auto* target = dynamic_cast<CColorList*>(pb->result);
    // A target that is not a colour list is handed back untouched.
    if (!target) return pb->result;
    // The standards are copied unless the list was made just now, for a piece, with the flag set.
    // They are copied as plain indices, so they hold only as long as CopyEntriesFrom leaves each
    // entry at its index.
    if (!(madeHere && pb->value1 == kClonePurposePiece && (pb->flags & kCloneKeepsStandards)))
        for (int k = 0; k < 3; ++k)
            target->standard[k] = standard[k];
    target->CopyEntriesFrom(this);
    return pb->result;
}

// Answers the document's three colour requests with this list. Joining is limited to documents of
// the class that the cast needs.
void CColorList::RegisterWithDocument() {
    CDocument* document = Document();
    if (!document) return;
    document->RegObjectResp(kRespColors, this);
    document->RegObjectResp(kRespColorGroups, this);
    document->RegObjectResp(kRespColorUIList, this);
    if (document->IsA(kCMivoDocumentClassTag)) JoinDocument(static_cast<CMivoDocument*>(document));
}

void CColorList::FlattenExtra(int16_t phase, void* parameterBlock) {
    // Taking the list out undoes RegisterWithDocument before the base class handles the phase,
    // while Document() still leads to the document to be cleared.
    if (phase == kFlattenTakenOut) {
        if (CDocument* document = Document()) {
            document->UnRegObjectResp(kRespColors);
            document->UnRegObjectResp(kRespColorGroups);
            document->UnRegObjectResp(kRespColorUIList);
        }
        JoinDocument(nullptr);
    }
    CStyleList::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenClusterRead && phase != kFlattenNewHead) return;
    // A first standard of 0 in a list just read marks the older format; a new head is left alone.
    // Two valid entries give 1, 2, 0, and an empty list keeps three zeros.
    if (phase == kFlattenClusterRead && standard[0] == 0 && Elements()) {
        // A list of an older format: its first entries are the standard colours.
        int32_t entries = 0;
        for (int32_t i = 1; i <= Elements()->Count(); ++i)
            if (Elements()->ElementValid(i)) ++entries;
        standard[0] = static_cast<int16_t>(entries >= 1 ? 1 : 0);
        standard[1] = static_cast<int16_t>(entries > 1 ? 2 : 0);
        standard[2] = static_cast<int16_t>(entries > 2 ? 3 : 0);
    }
    // Comes last because joining tells the document's observers, who should find the standard
    // colours already settled.
    RegisterWithDocument();
}

// Null for a null object, for an object outside any document and for a document of another class,
// so callers test the result instead of the object.
CColorList* ColorListOf(CObject* object) {
    if (!object) return nullptr;
    // A document is its own; any other object lies in one.
    CDocument* document = object->IsA(kCDocumentClassTag) ? static_cast<CDocument*>(object)
                                                          : object->SearchDocument();
    if (!document || !document->IsA(kCMivoDocumentClassTag)) return nullptr;
    return static_cast<CMivoDocument*>(document)->ColorList();
}

// ---- colour references ----

namespace {

// The list a reference names, seen from the context's document: the chain's n-th list.
CColorList* ReferencedList(CObject* context, uint32_t reference) {
    // A reference packs two numbers: the place of the list in the inheritance chain in the upper
    // bits and the entry index in the lower ones. The same reference can therefore name different
    // colours in different documents, which is why a context is needed.
    CColorList* list = ColorListOf(context);
    if (!list) return nullptr;
    return dynamic_cast<CColorList*>(
        list->ChainList(static_cast<int>(reference >> kStyleChainShift)));
}

int32_t ReferencedIndex(uint32_t reference) {
    return static_cast<int32_t>(reference & kStyleIndexMask);
}

// The name of the entry (its textual form when unnamed), a new string; null without an entry.
CStr* ReferencedName(CColorList* list, uint32_t reference) {
    if (!list) return nullptr;
    CDocuColor* colour = list->ColorAt(ReferencedIndex(reference));
    return colour ? colour->Name(nullptr) : nullptr;
}

// The name of the colour a reference names in the context's document, or null.
CStr* ColourName(CObject* context, uint32_t reference) {
    return ReferencedName(ReferencedList(context, reference), reference);
}

// Serves every operation on a colour reference value; the operation decides what type the block
// has, so each case casts it anew. Operations without a case go to the default manager for small
// types.
uint32_t ColorReferenceTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kColorRefKind;
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        const auto reference = static_cast<uint32_t>(b->first->payload);
        // Two references are compared as packed numbers, without looking at the colours. Entry 3
        // of the own list and entry 3 of the next list in the chain are thus unequal.
        if (b->second->typeId == kTypeColorRef) {
            b->result = reference == static_cast<uint32_t>(b->second->payload);
            return kManagerHandled;
        }
        if (b->second->typeId != kTypeCStr || !b->second->payload) return kManagerNotHandled;
        // Without a colour list in the context the question is left unanswered, whereas a list
        // with an unknown chain number below gives a definite "not equal".
        if (!ColorListOf(b->context)) return kManagerNotHandled;
        CColorList* list = ReferencedList(b->context, reference);
        if (!list) {
            b->result = 0; // a chain number that names no list
            return kManagerHandled;
        }
        CStr* name = ReferencedName(list, reference);
        const auto* other = reinterpret_cast<const CStr*>(b->second->payload);
        // A missing colour has no name and equals no text. The name is a new string and is
        // released here.
        b->result = name && name->Equal(*other, b->flags);
        if (name) name->Release();
        return kManagerHandled;
    }
    case kOpPromote:
        return PromoteNamedReference(static_cast<TConvertBlock*>(block), ColourName);
    case kOpConvertTo: {
        auto* b = static_cast<TConvertBlock*>(block);
        if (b->target == kTypeDirectColor) {
            const auto reference = static_cast<uint32_t>(b->source->payload);
            CColorList* list = ReferencedList(b->context, reference);
            CDocuColor* colour = list ? list->ColorAt(ReferencedIndex(reference)) : nullptr;
            TValue read;
            // A negative status means the value could not be read. In that case, or when the value
            // has another type, the code falls through to the conversion by name.
            if (colour && colour->GetStyleProp(kColorPropValue, &read, false) >= 0 &&
                read.Type() == kTypeDirectColor) {
                b->destination->Set(&read, true);
                return kManagerHandled;
            }
        }
        return PromoteNamedReference(b, ColourName);
    }
    case kOpConvertFrom: {
        auto* b = static_cast<TConvertBlock*>(block);
        if (b->source->typeId != kTypeCStr) return DefaultSmallTypeManager(operation, block);
        CColorList* list = ColorListOf(b->context);
        const auto* name = reinterpret_cast<const CStr*>(b->source->payload);
        if (!list || !name) return kManagerNotHandled;
        const int32_t index = list->AquireNamedStyle(*name, kCDocuColorClassTag, 0x1);
        if (index <= 0) return kManagerNotHandled;
        // The bare index is a complete reference: its chain bits are 0, so it names an entry of
        // the context's own list.
        b->destination->Set(kTypeColorRef, static_cast<uintptr_t>(index));
        return kManagerHandled;
    }
    case kOpFlattenSize: {
        auto* b = static_cast<TFlattenBlock*>(block);
        if (!b->context) {
            b->result = 0;
            return kManagerNotHandled; // not storable without a document to hold the use
        }
        return DefaultSmallTypeManager(operation, block);
    }
    case kOpFlattenToStream:
    case kOpFlattenToHandle: {
        // A stored reference holds one use, of the storing document's own list.
        auto* b = static_cast<TFlattenBlock*>(block);
        CColorList* list = ColorListOf(b->context);
        if (list && b->value) {
            const auto reference = static_cast<uint32_t>(b->value->payload);
            const int chain = static_cast<int>(reference >> kStyleChainShift);
            int32_t local = ReferencedIndex(reference);
            if (chain == 0) {
                // A reference into the own list takes one more use for the stored copy. A dead
                // index is stored as 0, so that nothing later gives back a use that was never
                // taken.
                if (list->Elements() && list->Elements()->ElementValid(local))
                    list->Elements()->UseAt(local);
                else
                    local = 0;
            } else if (CStyleList* behind = list->ChainList(chain); behind && behind != list) {
                // A colour of an inherited list is brought into this one first, and the use that
                // comes with the transfer is the one the stored reference holds.
                local =
                    list->Transfer(behind, local, kStyleTransferBetweenLists, kCDocuColorClassTag);
            } else {
                local = 0; // nothing to hold: no colour is stored
            }
            // The value in the block is itself rewritten before it is stored. A reference to entry
            // 5 of an inherited list that arrives here as entry 2 is written as 2 with chain 0.
            b->value->payload = StyleReference(0, local);
        }
        return DefaultSmallTypeManager(operation, block);
    }
    case kOpCloneFlattened: {
        // Moved into another document: the colour comes along into that document's list.
        auto* b = static_cast<TCloneFlattenedBlock*>(block);
        if (!b || !b->clone || b->clone->kind != kCloneKindMove) return kManagerHandled;
        CColorList* from = ColorListOf(b->source);
        CColorList* to = ColorListOf(b->destination);
        uint8_t* at = nullptr;
        const int16_t index = StoredStyleIndex(b, &at);
        // Within one document the stored index stays right and nothing is done. The position is
        // written to below only when a positive index was found.
        if (!from || !to || from == to || index <= 0) return kManagerHandled;
        const auto moved = static_cast<int16_t>(
            to->Transfer(from, index, kStyleTransferBetweenLists, kCDocuColorClassTag));
        // The stored index is two bytes at any address, so it is copied bytewise instead of
        // assigned through a pointer.
        std::memcpy(at, &moved, 2);
        return kManagerHandled;
    }
    case kOpReleaseFlattened: {
        // A discarded stored reference gives its use back.
        auto* b = static_cast<TCloneFlattenedBlock*>(block);
        CColorList* list = ColorListOf(b ? b->destination : nullptr);
        uint8_t* at = nullptr;
        const int16_t index = StoredStyleIndex(b, &at);
        // Matches the use taken when the reference was stored; if it was the last, the colour and
        // its name go too.
        if (list && index > 0) list->DeleteAt(index);
        return kManagerHandled;
    }
    case kOpOfferDefault: {
        // A default colour of a dictionary is kept there when it names a colour of the
        // dictionary's document (or none).
        auto* b = static_cast<TOfferDefaultBlock*>(block);
        if (!b || !b->dict || !b->value) return kManagerNotHandled;
        // A value the dictionary already has for this property wins, and the offer counts as
        // handled.
        if (b->dict->Count() != 0 && b->dict->Lookup(b->value->Property()) != 0)
            return kManagerHandled;
        const int32_t index = ReferencedIndex(static_cast<uint32_t>(b->value->Data()));
        // Index 0 stands for no colour and is accepted without a look at the list; any other index
        // has to be a valid entry or the offer is dropped.
        if (index != 0) {
            CColorList* list = ColorListOf(b->dict);
            if (!list || !list->Elements() || !list->Elements()->ElementValid(index))
                return kManagerHandled;
        }
        TValue value;
        b->value->Get(&value);
        b->dict->SetDictProperty(b->value->Property(), &value);
        return kManagerHandled;
    }
    default:
        return DefaultSmallTypeManager(operation, block);
    }
}

TTypeRegistrator sColorReferenceType(kTypeColorRef, &ColorReferenceTypeManager);

} // namespace

// ---- creation ----

int32_t CColorList::CreateStyle(uint32_t styleClass, int32_t parent, const TValue* value,
                                const TRecord* properties, TMessage* message) {
    // Finds or makes a colour and returns its index with one use for the caller, extern if the
    // message asks for it. A record without a type is refused before anything is changed.
    if (properties && properties->RecordType() == 0) ThrowError(kStatusColorRecordUntyped);
    const bool externUse = [&] {
        THeld use(message, kParamColorExternUse);
        return use.value && use.value->payload != 0;
    }();
    if (properties && message) {
        THeld mode(message, kParamColorConflictMode);
        THeld name(properties, kStyleNameElement);
        uint32_t conflict = mode.value ? uint32_t(mode.value->payload) : 0;
        const CStr* text =
            name.value ? reinterpret_cast<const CStr*>(name.value->payload) : nullptr;
        // A conflict mode of 0 skips the lookup, so a new colour is made even if the name is
        // taken.
        const int32_t existing = conflict != 0 && text ? FindNamedStyle(*text, kRespColors) : 0;
        if (existing > 0) {
            auto* colour = dynamic_cast<CDocuColor*>(StyleAt(existing, 0));
            // The same kind and colour: the colour is taken as it is.
            THeld kindElement(properties, kColorPropKind);
            THeld colourElement(properties, kColorPropValue);
            // The record has to give both kind and value to count as the same colour; if either is
            // missing, it is treated as different and the conflict mode decides.
            const bool same = colour && kindElement.value && colourElement.value &&
                              CDocuColor::ColorKindEnum2Val(uint32_t(kindElement.value->payload)) ==
                                  colour->ColorKind() &&
                              colourElement.value->payload &&
                              *reinterpret_cast<const TColor*>(colourElement.value->payload) ==
                                  *static_cast<const TColor*>(colour->Color());
            if (!same) {
                if (conflict == kColorConflictAsk) {
                    try {
                        // With nobody to ask the colour is kept.
                        if (!gApplication) Cancel();
                        gApplication->AskUser(kAskColorNameConflict, this, message);
                        // The answer is read from the same message element that carried the mode,
                        // so the question has to write it back there. No answer, like a cancelled
                        // question, becomes 0 and keeps the existing colour.
                        THeld answer(message, kParamColorConflictMode);
                        conflict = answer.value ? uint32_t(answer.value->payload) : 0;
                    } catch (CException* e) {
                        e->Release();
                        conflict = 0;
                    }
                }
                // Any remaining mode applies the record to the existing entry, so everything that
                // uses this colour changes with it. With 0 or "no" the record is ignored, yet the
                // existing colour is still returned.
                if (conflict != 0 && conflict != kColorConflictNo) {
                    TValue at(kTypeIndex, static_cast<uintptr_t>(existing));
                    ProcessPropRecord(properties, &at, nullptr);
                }
            }
            if (externUse)
                UseExternAt(existing);
            else
                Elements()->UseAt(existing);
            return existing;
        }
    }
    // A group is a colour that groups others.
    TRecord groupRecord(kTypeRecord);
    // A group is made as an ordinary colour with the group property set. The record is copied
    // first so that the caller's stays unchanged, and the copy is declared outside this block
    // because properties points to it until the base class is done.
    if (styleClass == kRespColorGroups) {
        styleClass = kRespColors;
        if (properties) groupRecord = *properties;
        TValue yes(kTypeBoolean, uintptr_t(1));
        groupRecord.SetElement(kColorPropGroup, &yes, true);
        properties = &groupRecord;
    }
    const int32_t index = CStyleList::CreateStyle(styleClass, parent, value, properties, message);
    if (index > 0 && externUse) {
        // The caller's hold becomes an extern use.
        UseExternAt(index);
        CStyleList::DeleteAt(index);
    }
    // Reached only for newly made colours, since an existing one was returned above.
    TStyleDataHeader header;
    if (index > 0 && ReadHeader(index, &header) && header.nameIndex == 0)
        ShowInColourWindow(this, index);
    return index;
}

// The new colour's token is put into the message; the return value is 0 with or without one. A
// missing class means a plain colour, and classes other than colours and groups are refused.
int32_t CColorList::CreateElement(TMessage* message) {
    if (!message) ThrowError(kStatusBadParameter);
    THeld kind(message, kParamCreateClass);
    THeld properties(message, kParamCreateProperties);
    uint32_t styleClass = kind.value ? uint32_t(kind.value->payload) : kRespColors;
    // The type is checked before the cast; properties of any other type are treated as if none
    // were given.
    const TRecord* record =
        properties.value && properties.value->Type() == kTypeRecord
            ? static_cast<const TRecord*>(static_cast<const TSimpleValue*>(properties.value))
            : nullptr;
    if (styleClass != kRespColors && styleClass != kRespColorGroups)
        ThrowError(kStatusBadParameter);
    const int32_t index = CreateStyle(styleClass, 0, nullptr, record, message);
    if (index <= 0) return 0;
    TToken token;
    MakeStyleToken(index, &token);
    message->SetElement(kParamCreateResult, &token, true);
    return 0;
}

// Looks among the stored names first and then among the unnamed colours, which answer to their
// textual form. Returns the entry index, the lowest one in the second search, or 0.
int32_t CColorList::FindNamedStyle(const CStr& name, uint32_t) {
    uint16_t position = 0;
    // FindName gives a place in the name table; the key kept at that place is the entry index.
    if (const int32_t n = FindName(name, 0, &position)) return static_cast<int32_t>(GetNameKey(n));
    for (int32_t i = 1; Elements() && i <= Elements()->Count(); ++i) {
        if (!Elements()->ElementValid(i)) continue;
        CDocuColor* colour = ColorAt(i);
        if (!colour || colour->Named()) continue;
        CStr text;
        if (colour->Name(&text) && text.Compare(name) == kCompareEqual) return i;
    }
    return 0;
}

// Unnamed colours are described to scripts by index instead of by name. The two halves belong
// together: the key form written by a describe request is the one a get request resolves.
int32_t CColorList::TokenAccessor(int32_t request, void* params) {
    if (request == kTokRequestDescribe && params) {
        auto* p = static_cast<TTokDescribeParams*>(params);
        // Only a part naming an entry (its index or a colour reference) names a colour.
        const uint32_t type = p->partCode ? p->partCode->Type() : 0;
        CStyle* style = nullptr;
        if (type == kTypeIndex || type == kTypeColorRef) {
            try {
                // A part that does not resolve is no error here: the style stays null and the base
                // class answers the request.
                style = ResolvePartCode(p->partCode);
            } catch (CException* e) {
                e->Release();
            }
        }
        auto* colour = dynamic_cast<CDocuColor*>(style);
        // A colour of an inherited list is left to the base class, because its index would name
        // another entry in this list.
        if (colour && colour->List() == this && !colour->Named()) {
            p->elementClass = colour->Kind();
            p->keyForm = kKeyFormColorId;
            if (p->keyData) p->keyData->Set(kTypeIndex, static_cast<uint32_t>(colour->Index()));
            return 0;
        }
    }
    if (request == kTokRequestGetElement && params) {
        auto* p = static_cast<TTokGetElementParams*>(params);
        if (p->keyForm == kKeyFormColorId) {
            // A script's index past the list's range names no colour (not one cut to 32 bits).
            const int32_t index =
                p->keyData && p->keyData->Type() == kTypeIndex && p->keyData->payload <= INT32_MAX
                    ? static_cast<int32_t>(p->keyData->payload)
                    : 0;
            CStyle* style = index > 0 && Elements() && Elements()->ElementValid(index)
                                ? StyleAt(index, 0)
                                : nullptr;
            // The null test has to come first. A live entry of another class, such as a group
            // asked for as a colour, is refused as well.
            if (!style || style->Kind() != p->elementClass) ThrowError(kStatusBadTokenPosition);
            if (p->result) {
                TToken token;
                MakeStyleToken(index, &token);
                p->result->Set(&token, true);
            }
            return 0;
        }
    }
    return CStyleList::TokenAccessor(request, params);
}

// Takes a colour out of the list at the user's request and returns 0 or the status that forbids
// it. With testOnly the same checks run and nothing changes.
int32_t CColorList::DeleteStyle(int32_t index, bool testOnly) {
    CDocuColor* colour = ColorAt(index);
    if (!colour) return kStatusStyleNotHere;
    // Default colours and colours with an extern holder cannot be deleted.
    if ((colour->StyleFlags() & (kStyleDefault | kStyleProtectedDefault)) ||
        UseCountExternAt(index) > 0)
        return kStatusDefaultStyle;
    if (testOnly) return 0;
    {
        // The block ends the suspension before DeleteAt below gives back the list's own use.
        TStyleNotificationSuspender suspender(StyleDocument());
        SuspendStyleListNotis();
        // Members of a deleted group become colours of their own; otherwise their base would go on
        // naming this index.
        if (colour->StyleFlags() & kStyleIsParent)
            for (int32_t i = 1; Elements() && i <= Elements()->Count(); ++i)
                if (CDocuColor* member = i != index ? ColorAt(i) : nullptr;
                    member && member->BasedUpon() == index)
                    member->SetBasedUpon(0);
        // The name is freed at once, even when the entry stays for its remaining uses, so a new
        // colour can take it. DeleteAt then finds no name index and skips its own name removal.
        if (colour->Named()) {
            RemoveName(static_cast<uint32_t>(index));
            colour->SetNameIndex(0);
            SetStyleNameIndex(index, 0);
        }
        if (CStyle* base = colour->Base()) base->WillLooseChild(colour);
        // The list itself holds one use, so more than 1 means others hold the colour. With a count
        // of 3 it is flagged here and DeleteAt leaves 2; with a count of 1 DeleteAt frees it.
        if (UseCountAt(index) > 1) {
            // Still painted with: it stays, hidden from the lists, until its last use goes.
            colour->SetStyleFlags(kColorDeletedInUse, false);
            // The entry still exists, but lists built on this one are told it is free so that they
            // drop their rows; ColorRowsFilter keeps flagged colours from coming back.
            Elements()->NotifyFreeAt(index);
        }
    }
    DeleteAt(index);
    DocumentDirty(true);
    return 0;
}

namespace {
// The list's title: string 1 of the colour texts, plain and with the list's icon.
constexpr uint32_t kColorListPropTitle = 0x6A03A;
constexpr int32_t kColorListTitle = 1;
constexpr int16_t kColorListTitleIcon = 3317;
} // namespace

// Answers the colour list's own properties and passes the rest to the base class. Objects made or
// acquired here are released once they are handed to out.
int32_t CColorList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (out && parameter && parameter->typeId == kTypeStyleListPart) {
        if (tag == kColorListPropTitle) {
            CStr* name = NewResGetConstString(kColorTextsList, kColorListTitle, nullptr);
            if (!name) return kStatusPropertyRefused;
            out->AddToList(name, kTypeCStr, false);
            name->Release();
            // The title is already in out when this status is returned, so it does not mean that a
            // value is missing.
            return kStatusLockedName;
        }
        if (tag == kStylePropName) {
            auto* name = new CStr;
            ResGetString(kColorListTitle, kColorTextsList, nullptr, name);
            AddStyleIconTitle(out, kColorListTitleIcon, BaseDomain(), name);
            return kStatusLockedName;
        }
    }
    if (parameter && parameter->typeId == kTypeStyleListPart && tag == kPropHierarchy) {
        // A null out only asks whether the property is answered, so no list is built for it.
        if (!out) return 0;
        CIndList* top = CreateHierachySubset(0);
        if (!top) return kStatusPropertyRefused;
        out->AddToList(top, top->Class()->tag, false);
        top->Release();
        return 0;
    }
    // Each request builds a new ink list, unlike the colour list for menus below, which is shared
    // through AcquireUIList.
    if (!parameter && tag == kPropInkList && out) {
        CList32* inks = MakeColorInkList(this);
        out->AddToList(inks, inks->Class()->tag, false);
        inks->Release();
        return 0;
    }
    if (!parameter && tag == kRespColorUIList) {
        if (!out) return 0;
        CIndList* shown = AcquireUIList(kRespColors, 0);
        if (!shown) return kStatusPropertyRefused;
        out->Set(shown, shown->Class()->tag);
        shown->Release();
        return 0;
    }
    return CStyleList::GetProperty(tag, out, parameter, flag);
}

namespace {

// The colour a row's datum names (bits 0-23 the entry), or null.
CDocuColor* RowColor(CColorList* colors, int32_t datum) {
    // The upper 8 bits of a datum are not part of the index: 0x01000005 names entry 5.
    const int32_t index = datum & 0x00FFFFFF;
    return colors && index > 0 ? colors->ColorAt(index) : nullptr;
}

int32_t OperandDatum(const TListOperand& operand) {
    int32_t v = 0;
    // An empty or short operand gives 0, which RowColor turns into no colour, so the comparison
    // below treats it as equal.
    if (operand.handle && !operand.handle->IsEmpty() && operand.size >= 4)
        std::memcpy(&v, operand.handle->Lock(), 4);
    return v;
}

// The plain colour list of menus and palettes: as the list of named colours, without colours
// deleted while still referenced and without groups; the registration colour and no colour
// come after the others, each part by name.
TListFilter sNamedColorsFilter = nullptr;
// The colour list of each plain colour list, zombie-held (the rows may outlive it).
TListOwners& RowsColorLists() {
    static TListOwners lists(TListOwners::EHold::kZombie);
    return lists;
}

CColorList* RowsColorList(CList* rows) {
    // The cast holds because AcquireUIList is the one place that enters lists here, and it enters
    // a CColorList.
    return static_cast<CColorList*>(RowsColorLists().Find(rows));
}

// Runs on top of the filter the base class had set, which is still consulted for every code except
// comparison.
bool ColorRowsFilter(TListFilterData* data) {
    if (data->code == kFilterTestInsert) {
        CColorList* colors = RowsColorList(data->list);
        // The earlier filter decides first; this one can only turn an accepted row down, never
        // bring back a refused one.
        if (sNamedColorsFilter) sNamedColorsFilter(data);
        auto* d = reinterpret_cast<TIndListTestData*>(data);
        if (!d->result) return true;
        CDocuColor* color = RowColor(colors, d->index);
        if (color &&
            ((color->StyleFlags() & kColorDeletedInUse) || color->ColorKind() == kDocuColorGroup))
            d->result = false;
        return true;
    }
    if (data->code == kFilterCompare) {
        auto* d = reinterpret_cast<TListCompareFilterData*>(data);
        CColorList* colors = RowsColorList(d->list);
        CDocuColor* a = RowColor(colors, OperandDatum(d->first));
        CDocuColor* b = RowColor(colors, OperandDatum(d->second));
        if (!a || !b) {
            d->result = kCompareEqual;
            return true;
        }
        // This relies on the order of the kinds: those up to kDocuColorFixed sort behind the rest
        // whatever their names. An ordinary colour "Z" comes before such a colour named "A"; names
        // decide only within each part.
        const bool lateA = a->ColorKind() <= kDocuColorFixed;
        const bool lateB = b->ColorKind() <= kDocuColorFixed;
        if (lateA != lateB) {
            d->result = lateA ? kCompareGreater : kCompareLess;
            return true;
        }
        CStr nameA, nameB;
        colors->ColorName(static_cast<int16_t>(OperandDatum(d->first) & 0xFFFF), &nameA);
        colors->ColorName(static_cast<int16_t>(OperandDatum(d->second) & 0xFFFF), &nameB);
        d->result = nameA.Compare(nameB);
        return true;
    }
    // The owner entry is dropped when the list goes, and the event still reaches the earlier
    // filter.
    if (data->code == kFilterRemoved) RowsColorLists().Forget(data->list);
    return sNamedColorsFilter ? sNamedColorsFilter(data) : false;
}

} // namespace

// Only the plain colours get the special list; other classes are left to the base class. Each
// returned list carries a reference for the caller to release.
CIndList* CColorList::AcquireUIList(uint32_t classTag, int16_t variant) {
    if (classTag != kRespColors) return CStyleList::AcquireUIList(classTag, variant);
    const auto make = [&]() -> CIndList* {
        CIndList* made = CStyleList::AcquireUIList(classTag, variant);
        if (!made) return nullptr;
        // The base filter has to be read before it is replaced. One variable serves every list
        // made here, so the base class has to give them all the same filter.
        sNamedColorsFilter = made->Filter();
        // The owner is entered before the filter is set, because the filter finds its colours
        // through it; without an owner, groups and deleted colours would pass.
        RowsColorLists().Set(made, this);
        made->SetFilter(&ColorRowsFilter);
        // The rows were chosen under the base filter, so they are chosen again now that the
        // stricter one is in place.
        made->RebuildIndirection();
        // Kept in order as colours come, go and are renamed.
        made->SetListFlags(kListKeepSorted);
        made->Sort();
        return made;
    };
    // Any variant but 0 gets a list of its own. Variant 0 shares the cached one: this object keeps
    // a reference until its destructor and the caller gets another. If making it fails, null is
    // returned and the next call tries again.
    if (variant != 0) return make();
    if (!cachedUIList) cachedUIList = make();
    if (cachedUIList) cachedUIList->AddRef();
    return static_cast<CIndList*>(cachedUIList);
}
