// The product document's creation, opening and showing: the shared lists of a new document, the
// repairs and conversions a stored document gets when it is opened, and the open message.
#include "storage/documents/mivo_document.h"
#include "storage/documents/docu_version.h"

#include "core/kernel/class_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory_manager.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/ind_list.h"
#include "core/lists/list.h"
#include "core/lists/var_list.h"
#include "core/kernel/value_list.h"
#include "core/number_text/date_time.h"
#include "runtime/application/application.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/document_events.h"

#include <cstring>

namespace {

// Stored fields of the document.
constexpr uint32_t kFieldComponentList = 0x1451025;
constexpr uint32_t kFieldDrawStyleListItem = 0x1451035;
constexpr uint32_t kFieldUnitListItem = 0x1451045;
constexpr uint32_t kFieldRulerDescListItem = 0x1451055;
constexpr uint32_t kFieldTextStylesItem = 0x1451065;
constexpr uint32_t kFieldFormatListItem = 0x1451085;
constexpr uint32_t kFieldColorListItem = 0x14511E5;
constexpr uint32_t kFieldIndexComponentItem = 0x1451165;
constexpr uint32_t kComponentListClass = 0x1454042;
// A field's type bit: the field holds a pointer to an object of the class.
constexpr uint32_t kOpeningPointerFieldBit = 0x10;

// What the create-element message sent to the document makes: a window of the document, and
// the components that importers and converters make there (the pages element, spreadsheet
// contents, texts and pictures), with their data. Other kinds pass on, as chains do to their
// own maker.
constexpr uint32_t kClassDocumentWindow = 0x66042;
constexpr uint32_t kClassPagesElement = 0x14B5842;
// Master pages, and the text chain through frames on them (made from a list of the frames).
constexpr uint32_t kClassMasterPagesElement = 0x14B7842;
constexpr uint32_t kClassMasterChainElement = 0x1470042;
constexpr uint32_t kClassWordContents = 0x15E0842;
constexpr uint32_t kClassPictureContents = 0x170C842;

// Classes of the shared lists.
constexpr uint32_t kClassColorList = 0x17D4842;
constexpr uint32_t kClassDrawStyleList = 0x145B842;
constexpr uint32_t kClassUnitList = 0x1469042;
constexpr uint32_t kClassRulerDescList = 0x146E042;
constexpr uint32_t kClassTextStyles = 0x1473042;
constexpr uint32_t kClassFormatList = 0x146E842;
// The spreadsheet contents, and the repair of their value lists.
constexpr uint32_t kClassSpreadsheetContents = 0x1645042;
constexpr uint32_t kMsgRepairValueList = 0x1454894;

// Default resources of the lists of a home document.
constexpr int16_t kResDefaultStyles = 3000;
constexpr int16_t kResDefaultDrawStyles = 3010;
constexpr int16_t kResDefaultColors = 3020;
constexpr int16_t kResDefaultFormats = 3027;

// Persistent flag bit 2: made empty.
constexpr uint16_t kPersMadeEmpty = 0x4;

// Typographic factors: the document properties, their defaults (16.16) and their value type.
constexpr uint32_t kTypeFixed1616 = 0x33000;
struct TTypoDefault {
    uint32_t tag;
    int32_t value;
};
constexpr TTypoDefault kTypoDefaults[] = {
    {0x147418A, 0xC000}, {0x14741AA, 0xC000}, {0x14510AA, 0xC000},
    {0x14510CA, 0xC000}, {0x14510BA, 0x2665}, {0x14510DA, 0x2665},
};
// The show-as-printed document property.
constexpr uint32_t kDocuPropShowAsPrinted = 0x145115A;

// Versions that wrote documents needing repairs: 4.2 final and 4.1 final.
constexpr uint8_t kVersionValueListRepair[4] = {4, 0x20, 0x80, 0};
constexpr uint8_t kVersionFormatListRepair[4] = {4, 0x10, 0x80, 0};

// The open message, its elements and answers.
constexpr uint32_t kMsgOpenThing = 0x7D080;
constexpr uint32_t kElemOpenHow = 0x67817;
constexpr uint32_t kTypeOpenPart = 0x3E800;
constexpr uint32_t kPartInventory = 0x1458042;
constexpr uint32_t kPartInventoryFolder = 0x17FE842;
constexpr uint32_t kDocuPropInventoryFolderOpen = 0x14512CA;
// The components folder's own entry in the inventory list.
constexpr int32_t kInventoryFolderRow = -1;
constexpr int32_t kStatusUnknownPart = static_cast<int32_t>(0x8007D058);
constexpr uint32_t kElemOpenDirectObject = 0x3B017;

// Flags of showing: no persistent windows, no first window; a component's flag: its window
// opens when the document is shown.
constexpr uint16_t kShowNoPersWindows = 0x1;
constexpr uint16_t kShowNoFirstWindow = 0x2;
constexpr uint16_t kCompOpenAtStart = 0x1;

// Document properties a new document does not take from the one it inherits from. (The
// colour profiles' file-list entries move into the new document's own file list.)
constexpr uint32_t kDocuPropNotInherited = 0x145123A;
// The profile-change form of the colour-management notice: the profile's tag and a flag.
constexpr uint32_t kElemProfileChanged = 0x14510F7;
// The status-change form: the colour-management status flags the document is given.
constexpr uint32_t kElemCMStatusChanged = 0x14510C7;

// The change announced when a colour list is made anew.
constexpr uint32_t kChangeColorListRenewed = 0x17D501B;

uintptr_t OpenMsgHandler(CObject* self, TMessage* message, TValue* token, TValue*) {
    return static_cast<uint32_t>(static_cast<CMivoDocument*>(self)->OpenMsg(message, token));
}

uintptr_t CreateElementHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CMivoDocument*>(self)->CreateElementMsg(message));
}

bool BelowVersion(const uint8_t stamp[4], const uint8_t version[4]) {
    return std::memcmp(stamp, version, 4) < 0;
}

void SendRepair(CObject* component, void*) {
    TMessage repair(kMsgRepairValueList, nullptr);
    component->Message(&repair);
}

} // namespace

CMivoDocument::IComponentLists* CMivoDocument::SetComponentLists(IComponentLists* lists) {
    IComponentLists* before = sComponentLists;
    sComponentLists = lists;
    return before;
}

CMivoDocument::TFormatListRepair CMivoDocument::SetFormatListRepair(TFormatListRepair repair) {
    TFormatListRepair before = sFormatListRepair;
    sFormatListRepair = repair;
    return before;
}

void CMivoDocument::RegisterOpeningMembers(int32_t c) {
    gClassList->AddField(c, kFieldComponentList, kComponentListClass | kOpeningPointerFieldBit, 0,
                         VL_FIELD_OFFSET(CMivoDocument, componentList));
    const struct {
        uint32_t tag;
        size_t offset;
    } items[] = {
        {kFieldDrawStyleListItem, VL_FIELD_OFFSET(CMivoDocument, drawStyleListItem)},
        {kFieldUnitListItem, VL_FIELD_OFFSET(CMivoDocument, unitListItem)},
        {kFieldRulerDescListItem, VL_FIELD_OFFSET(CMivoDocument, rulerDescListItem)},
        {kFieldTextStylesItem, VL_FIELD_OFFSET(CMivoDocument, textStylesItem)},
        {kFieldFormatListItem, VL_FIELD_OFFSET(CMivoDocument, formatListItem)},
        {kFieldColorListItem, VL_FIELD_OFFSET(CMivoDocument, colorListItem)},
        {kFieldIndexComponentItem, VL_FIELD_OFFSET(CMivoDocument, indexComponentItem)},
    };
    for (const auto& item : items)
        gClassList->AddField(c, item.tag, kTypeStorageItemRef, 0,
                             static_cast<int32_t>(item.offset));
    RegisterMessageMethod(&sClass, kMsgCreateElement, &CreateElementHandler);
    const int32_t at = RegisterMessageMethod(&sClass, kMsgOpenThing, &OpenMsgHandler);
    AddParameter(&sClass, at, kElemOpenDirectObject, kElementItself, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemOpenHow, kElementItself, kParamOptional, sizeof(void*), 0);
}

CMivoDocument::TComponentListHold::~TComponentListHold() {
    if (sComponentLists) sComponentLists->LeaveLists(document);
    if (list) list->Release();
}

// ---- a new document ----

void CMivoDocument::CreateSharedList(uint32_t classTag, RClusterItem* item) {
    if (!sComponentLists || item->Item().Record()) return;
    RClusterItem made = sComponentLists->CreateComponent(this, classTag);
    if (made.Item().Record()) SetStoredItem(item, made);
}

void CMivoDocument::SetStoredItem(RClusterItem* field, const RClusterItem& item) {
    PutStoredItem(this, field, item);
}

CObject* CMivoDocument::INDEXComponent(bool create) {
    if (indexComponentItem.Item().IsEmpty() && create && sComponentLists) {
        // Made and initialised as every new component is: it registers itself as the
        // document's responsible object for its index.
        RClusterItem made = sComponentLists->CreateComponentWith(this, kCINDEXComponentClassTag,
                                                                 nullptr, nullptr, nullptr);
        if (made.Item().IsEmpty()) return nullptr;
        SetStoredItem(&indexComponentItem, made);
        Changed(kCINDEXComponentClassTag, false);
    }
    if (indexComponentItem.Item().IsEmpty()) return nullptr;
    return *indexComponentItem;
}

void CMivoDocument::Initialize(const TValue* parameters, const TRecord* record) {
    CItemDocument::Initialize(parameters, record);
    SetPersFlags(static_cast<uint16_t>(PersFlags() | kPersMadeEmpty));
    ++initializing;
    try {
        StdInit(true, false);
        if (!InheritDocu() && sComponentLists) {
            const struct {
                RClusterItem* item;
                int16_t resource;
            } lists[] = {
                {&unitListItem, kResDefaultStyles},
                {&rulerDescListItem, kResDefaultStyles},
                {&textStylesItem, kResDefaultStyles},
                {&colorListItem, kResDefaultColors},
                {&drawStyleListItem, kResDefaultDrawStyles},
                {&formatListItem, kResDefaultFormats},
            };
            for (const auto& list : lists)
                if (list.item->Item().Record())
                    sComponentLists->InitList(this, *list.item, list.resource);
        }
        for (const TTypoDefault& typo : kTypoDefaults) {
            TValue value;
            int32_t status = kStatusNotHandled;
            if (gApplication) {
                try {
                    status = gApplication->GetPropertyPreference(typo.tag, &value);
                } catch (CException* e) {
                    e->Release(); // a preference that cannot be read counts as none
                    status = kStatusNotHandled;
                }
            }
            if (status != 0 || value.IsEmpty()) value.Set(kTypeFixed1616, typo.value);
            SetDocuProperty(typo.tag, &value);
        }
        CreateDescribedComponents(record);
    } catch (...) {
        --initializing;
        throw;
    }
    --initializing;
}

void CMivoDocument::StdInit(bool copyProperties, bool cloneLists) {
    CMivoDocument* home = HomeDocument();
    if (!InheritDocu() && home && home != this) SetInheritDocu(home);
    DetermineDocuFormats();
    // A new document is dated when it is set up (a stored one keeps its date).
    if (DocuDate() == 0) SetDocuDate(VHDateTime());
    if (!componentList.list && sComponentLists) {
        componentList.list = sComponentLists->MakeComponentList(this);
        SetClusterDirty();
    }
    // Lists cloned from the inherited document come with their entries: only the lists
    // still missing afterwards are made fresh and set up.
    RClusterItem* const sharedLists[] = {&colorListItem,     &drawStyleListItem, &unitListItem,
                                         &rulerDescListItem, &textStylesItem,    &formatListItem};
    bool cloned[std::size(sharedLists)] = {};
    if (cloneLists && InheritDocu()) {
        CloneControl(0, kCloneKindCopy, nullptr);
        try {
            CloneSharedListsFrom(InheritDocu());
        } catch (...) {
            CloneControl(2, kCloneKindCopy, nullptr);
            throw;
        }
        CloneControl(1, kCloneKindCopy, nullptr);
        for (size_t i = 0; i < std::size(sharedLists); ++i)
            cloned[i] = sharedLists[i]->Item().Record() ? true : false;
    }
    if (CurrentDocuFormat() >= kDocuFormatColorList && !ColorList())
        CreateSharedList(kClassColorList, &colorListItem);
    CreateSharedList(kClassDrawStyleList, &drawStyleListItem);
    CreateSharedList(kClassUnitList, &unitListItem);
    CreateSharedList(kClassRulerDescList, &rulerDescListItem);
    CreateSharedList(kClassTextStyles, &textStylesItem);
    CreateSharedList(kClassFormatList, &formatListItem);
    CMivoDocument* from = InheritDocu();
    if (!from) return;
    SetPersFlags(from->PersFlags());
    SetShowAsPrinted(from->ShowAsPrinted());
    for (size_t k = 0; k < std::size(typoFactors); ++k)
        typoFactors[k] = from->typoFactors[k];
    for (size_t k = 0; k < std::size(typoPair); ++k)
        typoPair[k] = from->typoPair[k];
    SetClusterDirty();
    if (sComponentLists) {
        for (size_t i = 0; i < std::size(sharedLists); ++i)
            if (!cloned[i] && sharedLists[i]->Item().Record())
                sComponentLists->InitList(this, *sharedLists[i], 0);
    }
    if (copyProperties) {
        CopyInheritedProperties(from);
        TValue printed(kTypeBoolean, from->ShowAsPrinted() ? 1 : 0);
        SetDocuProperty(kDocuPropShowAsPrinted, &printed);
    }
}

void CMivoDocument::CopyInheritedProperties(CMivoDocument* from) {
    for (const auto& [tag, value] : from->docuProperties) {
        if (tag == kDocuPropNotInherited || HasOwnDocuProperty(tag)) continue;
        if (IsProfileProperty(tag) && value.typeId == CMivoDocument::kTypeFileListIndex) {
            // The profile file is entered in this document's own file list; an entry that
            // cannot be carried over leaves the property unset rather than naming another file.
            const int32_t index = TransferFileEntryFrom(from, static_cast<int32_t>(value.payload));
            if (index <= 0) continue;
            const TValue here(CMivoDocument::kTypeFileListIndex, static_cast<uint32_t>(index));
            SetDocuProperty(tag, &here);
            continue;
        }
        SetDocuProperty(tag, &value);
    }
    ICCProfileChange(kDocuPropRGBProfile);
}

namespace {

// The colour-management notice for the components: the profile-change form names the profile,
// the status-change form carries the status flags.
struct TColorManagementNotice {
    CMivoDocument* document;
    bool statusForm;
    uint32_t tag;
    uint16_t flags;
};

void TellColorManagement(CObject* component, void* data) {
    const auto* notice = static_cast<const TColorManagementNotice*>(data);
    TValue which(kTypeTag, notice->tag);
    TValue changed(kTypeBoolean, 1);
    TValue status(kTypeUInt16, notice->flags);
    TMessage message(CMivoDocument::kMsgColorManagementChanged, notice->document);
    if (notice->statusForm) {
        message.SetElement(kElemCMStatusChanged, &status, true);
    } else {
        message.SetElement(kElemOpenDirectObject, &which, true);
        message.SetElement(kElemProfileChanged, &changed, true);
    }
    try {
        component->Message(&message);
    } catch (CException* e) {
        e->Release(); // one component's trouble does not keep the others from hearing it
    }
}

} // namespace

void CMivoDocument::ICCProfileChange(uint32_t tag) {
    if (!sComponentLists || !componentList.list) return;
    TColorManagementNotice notice{this, false, tag, 0};
    sComponentLists->ForEachComponent(this, 0, &TellColorManagement, &notice);
}

void CMivoDocument::NewCMStatus(uint16_t flags) {
    if (!sComponentLists || !componentList.list) return;
    TColorManagementNotice notice{this, true, 0, flags};
    sComponentLists->ForEachComponent(this, 0, &TellColorManagement, &notice);
}

void CMivoDocument::ShowPipelinesChanged(bool show) {
    IDocumentWindows* windowSide = DocumentWindows();
    if (!WindowList() || !windowSide) return;
    for (CObject* window : std::vector<CObject*>(*WindowList()))
        windowSide->ShowPipelines(window, show);
}

void CMivoDocument::EndInitializing() {
    if (sComponentLists) sComponentLists->EndInitializing(this);
}

// ---- opening ----

void CMivoDocument::OpenedSelf(uint16_t how) {
    DetermineDocuFormats();
    CItemDocument::OpenedSelf(how);
    CMivoDocument* home = HomeDocument();
    if (!InheritDocu() && home && home != this) SetInheritDocu(home);
    if (sComponentLists) {
        for (RClusterItem* item : {&unitListItem, &rulerDescListItem, &drawStyleListItem,
                                   &formatListItem, &textStylesItem, &colorListItem})
            if (item->Item().Record()) sComponentLists->LoadList(this, item);
    }
    if (!IsScrap()) {
        CUndoBehavior* undo = nullptr;
        for (CBehavior* b = FirstBehavior(); b && !undo; b = b->NextBehavior())
            if (b->IsA(kCUndoBehaviorClassTag)) undo = static_cast<CUndoBehavior*>(b);
        if (!undo) {
            // What can be undone is not stored (a save sets the behaviour aside): the
            // behaviour lives with the document's runtime objects, and its making leaves the
            // document's cluster as it was read.
            undo = new CUndoBehavior(RuntimeOnlyHome());
            AttachBehavior(undo);
            undo->Release();
        }
        RestoreSavedUndoRecords(undo);
    }
    MoveModulesToClusters();
    if (this != home) RepairOlderVersions();
    if (CurrentDocuFormat() != kDocuFormatCurrent) ConvertDocumentFormat(kDocuFormatCurrent);
    if (!ColorList() && CurrentDocuFormat() >= kDocuFormatColorList) {
        MakeColorList();
    }
}

// ---- the colour list ----

void CMivoDocument::CloseColorListWindow() {}

bool CMivoDocument::FindStoredColorList() {
    if (ColorList()) return true;
    if (!sComponentLists) return false;
    if (colorListItem.Item().IsEmpty()) {
        RClusterItem found = sComponentLists->FindComponent(this, kClassColorList);
        if (found.Item().IsEmpty()) return false;
        SetStoredItem(&colorListItem, found);
    }
    sComponentLists->LoadList(this, &colorListItem);
    return ColorList() != nullptr;
}

bool CMivoDocument::MakeColorListComponent() {
    if (!sComponentLists || !componentList.list) return false;
    if (FindStoredColorList()) return true;
    SetStoredItem(&colorListItem, RClusterItem()); // an item that named no colour list
    CList* list = CObject::IsA(componentList.list, kCListClassTag)
                      ? static_cast<CList*>(componentList.list)
                      : nullptr;
    if (list) list->SuspendNotifications();
    try {
        CreateSharedList(kClassColorList, &colorListItem);
        if (!colorListItem.Item().IsEmpty())
            sComponentLists->InitList(this, colorListItem, InheritDocu() ? 0 : kResDefaultColors);
    } catch (...) {
        if (list) list->ResumeNotifications();
        throw;
    }
    if (list) list->ResumeNotifications();
    return !colorListItem.Item().IsEmpty();
}

void CMivoDocument::DropColorList() {
    RClusterItem item = colorListItem;
    if (item.Item().IsEmpty() && sComponentLists)
        item = sComponentLists->FindComponent(this, kClassColorList);
    if (CColorList* list = ColorList(); list && sColorListRelease) sColorListRelease(list, this);
    colorList = nullptr;
    SetStoredItem(&colorListItem, RClusterItem());
    if (item.Item().IsEmpty()) return;
    if (sComponentLists) sComponentLists->RemoveComponent(this, item);
    item.DeleteCluster();
}

void CMivoDocument::RepairOlderVersions() {
    // The writer that last stored the file, as its stamp says; a document without a stamp
    // (never stored) is left alone.
    TCodeVersion stored;
    if (!::GetDocuLastCodeVersion(Container(), kProductCodeName, &stored)) return;
    const uint8_t* last = stored.bytes;
    if (!BelowVersion(last, kVersionValueListRepair)) return;
    if (sComponentLists)
        sComponentLists->ForEachComponent(this, kClassSpreadsheetContents, &SendRepair, nullptr);
    if (BelowVersion(last, kVersionFormatListRepair) && sFormatListRepair) sFormatListRepair(this);
}

// ---- showing ----

void CMivoDocument::ShowSelf(uint16_t how) {
    if (Visible()) {
        Select(0);
        return;
    }
    {
        TKeepSafetyHandle keepSafe; // showing must not eat the memory kept for emergencies
        CItemDocument::ShowSelf(how);
    }
    if (!(how & kShowNoPersWindows)) {
        // Opening a window may let the list go or put another in its place: each step asks
        // the document for the list it holds now.
        for (int32_t i = 1;; ++i) {
            CVarList* windows = PersWndList();
            if (!windows || i > windows->Count()) break;
            OpenPersWindow(i);
        }
    }
    if (!(how & kShowNoFirstWindow) && (!WindowList() || WindowList()->empty())) {
        // The first component to open at the start shows its window; without one, the
        // inventory opens.
        CObject* first = sComponentLists
                             ? sComponentLists->FirstFlaggedComponent(this, kCompOpenAtStart)
                             : nullptr;
        if (first)
            MakeComponentWindow(first);
        else
            OpenInv(0);
    }
    if (textStyles && sSheetShownCheck) sSheetShownCheck(textStyles);
    if (sDocumentServices.shownLanguage) sDocumentServices.shownLanguage(this);
    if (events.point) events.point->Fire([](IVLDocumentEvents* sink) { sink->Shown(); });
}

void CMivoDocument::OpenInv(uint16_t how) {
    if (sDocumentServices.openInventory) sDocumentServices.openInventory(this, how);
}

CObject* CMivoDocument::MakeInvWindow(int16_t how) {
    return sDocumentServices.makeInventoryWindow ? sDocumentServices.makeInventoryWindow(this, how)
                                                 : nullptr;
}

CIndList* CMivoDocument::CreateCompListForInventory() {
    if (!inventoryList && sComponentLists && componentList.list)
        inventoryList = sComponentLists->CreateInventoryList(this);
    if (inventoryList) inventoryList->AddRef();
    return inventoryList;
}

void CMivoDocument::ReleaseInventoryList() {
    CIndList* list = inventoryList;
    inventoryList = nullptr;
    if (list) list->Release();
}

// ---- the open message ----

int32_t CMivoDocument::OpenMsg(TMessage* message, const TValue* token) {
    if (this == HomeDocument()) return kStatusNotAvailable;
    const bool query = message && message->IsQuery();
    TValue* part = nullptr;
    if (token && TToken::IsToken(token)) part = static_cast<const TToken*>(token)->PartCode();
    if (!part || part->IsEmpty()) {
        if (query) return 0;
        if (Visible())
            Select(0);
        else
            Show(0);
        return 0;
    }
    if (part->typeId != kTypeOpenPart) return kStatusUnknownPart;
    const uint32_t which = static_cast<uint32_t>(part->payload);
    if (which == kPartInventory) {
        if (!query) OpenInv(0);
        return 0;
    }
    if (which == kPartInventoryFolder) {
        if (query) return 0;
        TValue open;
        bool now = false;
        if (GetDocuPropertyOrDefault(kDocuPropInventoryFolderOpen, &open) == 0 && !open.IsEmpty())
            now = open.GetBoolean();
        TValue flipped(kTypeBoolean, now ? 0 : 1);
        SetDocuProperty(kDocuPropInventoryFolderOpen, &flipped);
        // The inventory shows the folder open or closed.
        if (inventoryList)
            if (const int32_t at = inventoryList->Find(kInventoryFolderRow, 0))
                inventoryList->NotifyChangeAt(at, 0);
        return 0;
    }
    return kStatusUnknownPart;
}

// ---- elements made in the document ----

int32_t CMivoDocument::CreateElementMsg(TMessage* message) {
    TempRef<TValue> kind(message->LookupElement(kElemElementClass));
    if (!kind) return kStatusNotHandled;
    const auto classTag = static_cast<uint32_t>(kind->payload);
    TempRef<TValue> properties(message->LookupElement(kElemData2));
    TToken made;
    if (classTag == kClassDocumentWindow) {
        if (!sDocumentServices.openWindowWithState) return kStatusNotHandled;
        if (message->IsQuery()) return 0;
        TempRef<TValue> shown(message->LookupElement(kElemData));
        CObject* element = shown && TToken::IsToken(shown.Get())
                               ? static_cast<TToken*>(shown.Get())->Object()
                               : nullptr;
        CObject* window =
            sDocumentServices.openWindowWithState(this, element ? element : this, properties.Get());
        if (!window) ThrowError(kStatusMissing);
        made = TToken(window, nullptr);
    } else {
        if ((classTag != kClassPagesElement && classTag != kClassSpreadsheetContents &&
             classTag != kClassWordContents && classTag != kClassPictureContents &&
             classTag != kClassMasterPagesElement && classTag != kClassMasterChainElement) ||
            !sComponentLists)
            return kStatusNotHandled;
        if (message->IsQuery()) return 0;
        TempRef<TValue> data(message->LookupElement(kElemData));
        RClusterItem item = sComponentLists->CreateComponentWith(this, classTag, data.Get(),
                                                                 properties.Get(), message);
        CObject* component = item.Item().IsEmpty() ? nullptr : *item;
        if (!component) return kStatusNotHandled;
        made = TToken(component, nullptr);
    }
    if (TempRef<TValue> result(message->LookupElement(kElemResult)); result) {
        message->DeleteElement(kElemResult);
        message->AddElement(kElemResult, &made, true);
    }
    return 0;
}

// ---- names of documents made from templates ----

std::u16string CMivoDocument::TemplateDocuName(const std::u16string& pattern,
                                               std::u16string dateText,
                                               const std::u16string& templateFileName) {
    for (char16_t& c : dateText)
        if (c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
            c == u'<' || c == u'>' || c == u'|')
            c = u'-';
    std::u16string base = templateFileName;
    bool wasTemplate = false;
    const std::u16string::size_type dot = base.rfind(u'.');
    if (dot != std::u16string::npos && dot + 4 == base.size()) {
        std::u16string ext = base.substr(dot + 1);
        for (char16_t& c : ext)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (ext == u"vlt") {
            base.erase(dot);
            wasTemplate = true;
        }
    }
    std::u16string name;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'^' && i + 1 < pattern.size() &&
            (pattern[i + 1] == u'0' || pattern[i + 1] == u'1')) {
            name += pattern[i + 1] == u'0' ? base : dateText;
            ++i;
        } else {
            name += pattern[i];
        }
    }
    if (wasTemplate) name += u".vld";
    return name;
}
