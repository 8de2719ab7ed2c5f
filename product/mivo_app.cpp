#include "product/mivo_app.h"
#include "text/editing/typing_settings.h"

#include "components/component_list/component_list.h"
#include "components/commands/command.h"
#include "components/styles/draw_style_list.h"
#include "core/collections/default_value.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value_list.h"
#include "core/lists/ind_list.h"
#include "core/persistence/cluster_item.h"
#include "core/resources/resource_iterator.h"
#include "core/streams/file_stream.h"
#include "core/streams/item_stream.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/string_list.h"
#include "core/kernel/memory_manager.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/threads/loom.h"
#include "runtime/entry/app_creation_action.h"
#include "runtime/hooks/application_files.h"
#include "runtime/hooks/mivo_module.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/docu_version.h"
#include "storage/documents/document.h"
#include "storage/documents/docu_chain_targeteer.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document.h"
#include "text/search/search_and_replace.h"
#include "transfer/files/file_spec.h"

#include <algorithm>
#include <filesystem>

CMivoApp* gMivoApp = nullptr;

TClass CMivoApp::sClass(kCMivoAppClassTag, kTargetApplication, 0, &CMivoApp::RegisterClass);

namespace {

constexpr char kDocumentContainerType[] = "C#+D";
constexpr uint32_t kAppDocumentClusterType = 0x6D042;
constexpr char kPreferencesExtension[] = "ini";
constexpr uint32_t kPreferencesFileType = 0x43507266; // 'CPrf'
constexpr uint32_t kDocumentFileType = 0x432B2344;    // 'C#+D'
// Elements of a new document's creation.
constexpr uint32_t kElemCreationRecord = 0x7D027;
constexpr uint32_t kElemStartComponent = 0x145101A;
constexpr uint32_t kElemDocumentName = 0x7D01A;
// Whether a new document shows at once; an import asks for it hidden and shows it with the
// windows it made.
constexpr uint32_t kElemShowNewDocument = 0x1450027;
// The memory kept in reserve while a document is made.
constexpr int32_t kNewDocumentReserve = 51200;

std::u16string ProductText(int32_t entry) {
    TStringList list(kStrListProductNames, nullptr);
    CStr text;
    list.GetString(entry, &text);
    return text.ToUTF16();
}

std::u16string Replaced(std::u16string text, const std::u16string& value) {
    const std::u16string marker = u"^0";
    const size_t at = text.find(marker);
    if (at != std::u16string::npos) text.replace(at, marker.size(), value);
    return text;
}

std::string Native(const std::u16string& text) {
    return CStr(text.c_str()).ToUTF8();
}

// Reads a little-endian 'CoDe' record: type, flags, icon base, then the class's name.
bool ReadComponentClass(RItem& item, TComponentClass* data, CStr* name) {
    try {
        TItemStream stream(&item);
        stream >> data->type >> data->flags >> data->icon;
        name->Unflatten(&stream, 0, kStrEncodingUTF16, 0);
        return true;
    } catch (CException* e) {
        e->Release(); // a damaged record declares nothing
        return false;
    }
}

// A new product document heading the root cluster of a new container on the stream (null: a
// temporary container of its own); the document holds the container through its cluster. One
// reference for the caller.
CMivoDocument* NewDocumentOnStream(TStream* stream) {
    return NewDocumentInContainer(stream, kDocumentContainerType, kAppDocumentClusterType,
                                  [](CObject* placeholder) -> CMivoDocument* {
                                      return new CMivoDocument(placeholder, true);
                                  });
}

// The constructor ids of a 'MoDe' resource: one id alone (4 bytes), or a 16-bit count and that
// many ids, as the extensions write their module lists.
std::vector<uint32_t> ModuleConstructors(RItem& item) {
    std::vector<uint32_t> ids;
    try {
        const int32_t size = item.Size();
        TItemStream stream(&item);
        if (size == 4) {
            uint32_t id = 0;
            stream >> id;
            ids.push_back(id);
            return ids;
        }
        uint16_t count = 0;
        stream >> count;
        if (count > (size - 2) / 4) return {}; // a damaged list names nothing
        for (uint16_t k = 0; k < count; ++k) {
            uint32_t id = 0;
            stream >> id;
            ids.push_back(id);
        }
    } catch (CException* e) {
        e->Release();
        ids.clear();
    }
    return ids;
}

// Lists A and B admit the classes whose flags hold the list's bit (its reference constant).
bool ComponentFlagFilter(TListFilterData* data) {
    if (data->code != kFilterTestInsert) return false;
    auto* d = reinterpret_cast<TIndListTestData*>(data);
    d->result = gMivoApp && (gMivoApp->GetComponentClassData(d->index).flags & d->list->RefCon());
    return true;
}

// The list of class names leaves out the classes of the hidden type.
bool ComponentNameFilter(TListFilterData* data) {
    if (data->code != kFilterTestInsert) return false;
    auto* d = reinterpret_cast<TIndListTestData*>(data);
    d->result = gMivoApp && gMivoApp->GetComponentClassData(d->index).type != kComponentTypeHidden;
    return true;
}

// The display flags of the preferences read at start-up.
struct TDisplayPreference {
    uint32_t tag;
    bool CMivoApp::*flag;
};

// The component list asks the product application for its component types: the type number
// is the class's index in the application's classes.
int32_t LookupTypeCall(uint32_t classTag) {
    return gMivoApp ? gMivoApp->LookupComponentType(classTag, nullptr) : 0;
}

bool ClassDataCall(int32_t type, TComponentClassData* data) {
    if (!gMivoApp || type < 1 || type > gMivoApp->ComponentClassCount()) return false;
    const TComponentClass c = gMivoApp->GetComponentClassData(type);
    data->classTag = c.type;
    data->flags = static_cast<uint16_t>(c.flags);
    data->iconNumber = static_cast<int16_t>(c.icon + 1);
    data->iconDomain = c.domain;
    if (data->defaultValue) *data->defaultValue = c.value;
    return true;
}

// A value that names a component class by its number compares with and converts to a
// component type (a tag): the class record's type.
uint32_t ComponentTypeOf(const TSimpleValue* value) {
    TComponentClassData data;
    return value && GetComponentClassData(static_cast<int32_t>(value->payload), &data)
               ? data.classTag
               : 0;
}

uint32_t ComponentTypeNumberManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        if (b->second->typeId != kTypeTag) return DefaultSmallTypeManager(operation, block);
        const uint32_t type = ComponentTypeOf(b->first);
        b->result = type != 0 && type == static_cast<uint32_t>(b->second->payload);
        return kManagerHandled;
    }
    case kOpPromote:
    case kOpConvertTo: {
        auto* b = static_cast<TConvertBlock*>(block);
        if (b->target != kTypeTag) return DefaultSmallTypeManager(operation, block);
        const uint32_t type = ComponentTypeOf(b->source);
        if (type == 0) return kManagerNotHandled;
        b->destination->Set(kTypeTag, static_cast<uintptr_t>(type));
        return kManagerHandled;
    }
    default:
        return DefaultSmallTypeManager(operation, block);
    }
}
TTypeRegistrator sComponentTypeNumberType(kTypeComponentTypeNumber, &ComponentTypeNumberManager);

// A document's note for the user (a failed compaction at close, ...): collected by the operation
// that collects notes now, or else shown at once as a note alert.
void PostNoteToUser(CStr* text) {
    if (!text) return;
    if (TNoteAlert* collecting = gLoom ? gLoom->AcquireCurrentNoteAlert() : nullptr) {
        collecting->PostNote(text, 0);
        return;
    }
    TNoteAlert note;
    note.PostNote(text, 0);
    note.ShowAlert();
}

// The default command's state is set up anew for the target: marked dirty (its observers are
// told) and set up again.
void SetUpCommandState(CObject* command, CObject* target) {
    if (!command || !command->IsA(kCCommandClassTag)) return;
    auto* cmd = static_cast<CCommand*>(command);
    cmd->MarkStateDirty(true);
    cmd->DoSetup(target, 0);
}

// The program's application is the product's.
struct TInstallProductApplication {
    TInstallProductApplication() {
        TAppCreationAction::SetMaker([]() -> CApplication* { return new CMivoApp; });
    }
} sInstallProductApplication;

} // namespace

CMivoApp::CMivoApp() {
    gMivoApp = this;
    componentNames = new CStrList(nullptr, 0, 0, 0);
    for (auto [list, bit] : {std::pair{&componentListA, kComponentClassListA},
                             std::pair{&componentListB, kComponentClassListB}}) {
        *list = new CIndList(nullptr, componentNames, 0, 0, bit, 0);
        (*list)->SetFilter(&ComponentFlagFilter);
        (*list)->RebuildIndirection();
    }
    TComponentTypeCalls calls;
    calls.lookupType = &LookupTypeCall;
    calls.classData = &ClassDataCall;
    previousTypeCalls = new TComponentTypeCalls(SetComponentTypeCalls(calls));
    fileTokens = new TNonObjTokenReg(&FileTokenHandler);
    // Typing takes the application's quotes and asks its symbol-font question.
    TTypingSettings typing;
    typing.doubleQuotes = [](char16_t out[2]) { gMivoApp->SmartDblQuotes(out); };
    typing.singleQuotes = [](char16_t out[2]) { gMivoApp->SmartSngQuotes(out); };
    typing.symbolMapping = [] { return gMivoApp->MappingForSymbolFontsState(); };
    typing.askSymbolMapping = [](const CStr& font) {
        return gMivoApp->AskUserForSymbolFontMapping(font);
    };
    previousTypingSettings = new TTypingSettings(SetTypingSettings(typing));
    previousPostNote = SetPostNote(&PostNoteToUser);
    previousCommandStateSetUp = SetCommandStateSetUp(&SetUpCommandState);
}

CMivoApp::~CMivoApp() {
    if (saR) saR->Release();
    saR = nullptr;
    SetCommandStateSetUp(previousCommandStateSetUp);
    SetPostNote(previousPostNote);
    delete fileTokens;
    SetTypingSettings(*previousTypingSettings);
    delete previousTypingSettings;
    SetComponentTypeCalls(*previousTypeCalls);
    delete previousTypeCalls;
    CloseHomeDocument();
    if (profileCache) profileCache->Release();
    for (CObject* list :
         {static_cast<CObject*>(componentListA), static_cast<CObject*>(componentListB),
          static_cast<CObject*>(componentNames)})
        list->Release();
    if (gMivoApp == this) gMivoApp = nullptr;
}

// ---- start-up, pre-run and quit ----

int32_t CMivoApp::StartUp(int32_t showCommand) {
    RepairFileTypeRegistration();
    LoadComponentClasses();
    if (const int32_t status = CApplication::StartUp(showCommand)) return status;
    CreateModules();
    if (const int32_t status = InitializeModules()) return status;
    OpenHomeDocument();
    ReadDisplayPreferences();
    return 0;
}

void CMivoApp::CreateModules() {
    TResourceIterator modules(kResTypeModule, false);
    RItem item;
    while (modules.PlusPlus(item))
        for (uint32_t constructor : ModuleConstructors(item)) {
            CObject* made = nullptr;
            try {
                TMessage make(constructor, this);
                made = gConstructorList ? gConstructorList->Construct(&make) : nullptr;
            } catch (CException* e) {
                e->Release(); // a module that cannot be made is left out
                continue;
            }
            if (made && made->IsA(kCMivoModuleClassTag)) AddModule(static_cast<CMivoModule*>(made));
            if (made) made->Release();
        }
}

int32_t CMivoApp::InitializeModules() {
    for (CMivoModule* module : std::vector<CMivoModule*>(Modules()))
        if (const int32_t status = module->Initialize()) return status;
    return 0;
}

int32_t CMivoApp::PreRun() {
    const std::u16string note = ProductText(kStrStartupNote);
    if (!note.empty()) {
        CStr text(note.c_str());
        PoseAlert(kAlertStartupNote, &text, this, false);
    }
    if (!homeNote.empty()) {
        CStr text(homeNote.c_str());
        homeNote.clear(); // shown once
        PoseAlert(kAlertHomeDocumentNote, &text, this, false);
    }
    ValidateProfiles(0);
    TValue askAtStart;
    if (GetPropertyPreference(kPrefStartQuestion, &askAtStart) == 0 && !askAtStart.IsEmpty() &&
        askAtStart.GetBoolean()) {
        try {
            TMessage question(kMsgStartQuestion, this);
            AskStartQuestion(&question);
        } catch (CException* e) {
            e->Release(); // closed without an answer: the start goes on
        }
    }
    return CApplication::PreRun();
}

void CMivoApp::Quit(TMessage* message) {
    CApplication::Quit(message);
    if (!homeDocument) return;
    try {
        homeDocument->KillUndo();
        // Its objects are written with it.
        homeDocument->SetClusterDirty();
        homeDocument->DocuIncDirty();
        TMessage save(kMsgSaveRequest, nullptr);
        homeDocument->HandleSave(&save);
    } catch (CException* e) {
        // Closed unsaved, the home document's file keeps its last save.
        QuitSaveFailed(e, message);
    }
    CloseHomeDocument();
}

void CMivoApp::CloseHomeDocument() {
    CMivoDocument* home = homeDocument;
    if (!home) return;
    homeDocument = nullptr;
    if (CMivoDocument::HomeDocument() == home) CMivoDocument::SetHomeDocument(nullptr);
    home->CloseDocument();
    home->Release();
}

void CMivoApp::QuitDown(bool emergency) {
    // The clipboard's copy is drawn for other programs with the modules' classes.
    TerminateScrapService();
    TerminateModules();
    CApplication::QuitDown(emergency);
}

void CMivoApp::TerminateModules() {
    // Each module is held until it is done.
    while (!Modules().empty()) {
        CMivoModule* module = Modules().front();
        module->AddRef();
        RemoveModule(module);
        try {
            module->Terminate(true);
        } catch (...) {
            module->Release();
            throw;
        }
        module->Release();
    }
}

void CMivoApp::GetStdName(int32_t kind, CStr& name) {
    CApplication::GetStdName(kind, name);
}

bool CMivoApp::LookupPreferencesFile(TFileSpec* file) {
    CStr name((ProductText(kStrPreferencesBaseName) + u"." + u"ini").c_str());
    return StdLookupAPrefFile(name, kPreferencesFileType, file);
}

bool CMivoApp::GetPreferencesFileSpec(TFileSpec* file) {
    CStr name(ProductText(kStrPreferencesBaseName).c_str());
    MakeAPrefFileSpec(name, file);
    file->SetFileType(TFileType(kPreferencesFileType, kPreferencesExtension), 0, nullptr);
    return true;
}

// ---- component classes ----

int32_t CMivoApp::AddComponentClass(const TComponentClass& data, const CStr& name) {
    classes.push_back(data);
    const auto index = static_cast<int32_t>(classes.size());
    // The index lists see the new name and take the class by its flags.
    componentNames->InsertBefore(index, name);
    return index;
}

TComponentClass CMivoApp::GetComponentClassData(int32_t index) const {
    if (index < 1 || index > ComponentClassCount()) return TComponentClass();
    return classes[static_cast<size_t>(index - 1)];
}

std::u16string CMivoApp::GetComponentClassName(int32_t index) const {
    if (index < 1 || index > ComponentClassCount()) return {};
    CStr name;
    componentNames->GetAt(index, &name);
    return name.ToUTF16();
}

CIndList* CMivoApp::NewComponentNameList() {
    auto* list = new CIndList(nullptr, componentNames, 0, kListKeepSorted, 0, 0);
    list->SetFilter(&ComponentNameFilter);
    list->RebuildIndirection();
    return list;
}

int32_t CMivoApp::LookupComponentType(uint32_t type, const TValue* value) const {
    for (size_t i = 0; i < classes.size(); ++i) {
        const TComponentClass& c = classes[i];
        if (c.type != type) continue;
        const bool match = value ? !c.value.IsEmpty() && c.value.Equal(*value) : c.value.IsEmpty();
        if (match) return static_cast<int32_t>(i + 1);
    }
    return 0;
}

void CMivoApp::RemoveComponentClass(int32_t index) {
    if (index < 1 || index > ComponentClassCount()) return;
    // The index lists drop the class and move the later indexes down.
    componentNames->DeleteAt(index);
    classes.erase(classes.begin() + (index - 1));
}

void CMivoApp::LoadComponentClasses() {
    TResourceIterator declared(kResTypeComponentClass, false);
    RItem item;
    while (declared.PlusPlus(item)) {
        TComponentClass data;
        CStr name;
        if (!ReadComponentClass(item, &data, &name)) continue;
        data.domain = declared.CurrentDomain();
        AddComponentClass(data, name);
    }
}

void CMivoApp::CloseDomain(CDomain* domain) {
    if (!domain) return;
    TResourceIterator declared(kResTypeComponentClass, domain, false);
    RItem item;
    while (declared.PlusPlus(item)) {
        TComponentClass data;
        CStr name;
        if (!ReadComponentClass(item, &data, &name)) continue;
        // The class of that type without a distinguishing value, declared by this domain.
        for (int32_t i = 1; i <= ComponentClassCount(); ++i) {
            const TComponentClass& c = classes[static_cast<size_t>(i - 1)];
            if (c.type == data.type && c.value.IsEmpty() && c.domain == domain) {
                RemoveComponentClass(i);
                break;
            }
        }
    }
}

// ---- the home document ----

namespace {

// The file named by entry `entry` of list 3000 in the stationery folder, when it is there.
std::string StationeryFile(const std::string& folder, int32_t entry) {
    const std::u16string name = ProductText(entry);
    if (name.empty() || folder.empty()) return {};
    const std::string path = folder + "/" + Native(name);
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) ? path : std::string();
}

// A free name beside the file for setting it aside: "<name> (old)", then numbered.
std::string SetAsideName(const std::string& path) {
    const std::filesystem::path file(path);
    const std::string stem = file.stem().string();
    const std::string extension = file.extension().string();
    std::error_code error;
    for (int n = 1; n < 1000; ++n) {
        const std::string suffix = n == 1 ? " (old)" : " (old " + std::to_string(n) + ")";
        const std::filesystem::path candidate = file.parent_path() / (stem + suffix + extension);
        if (!std::filesystem::exists(candidate, error)) return candidate.string();
    }
    return {};
}

} // namespace

std::string CMivoApp::StationeryFolder() {
    TFileSpec preferences;
    CStr probe(u"probe");
    MakeAPrefFileSpec(probe, &preferences);
    const std::string inPreferences = preferences.NativePath();
    if (inPreferences.empty()) return {};
    const std::string folder = std::filesystem::path(inPreferences).parent_path().string();
    return folder + "/" + Native(ProductText(kStrStationeryFolder));
}

void CMivoApp::OpenHomeDocument() {
    const std::u16string name = ProductText(kStrHomeDocumentName);
    if (name.empty()) return;
    TFileSpec place;
    const bool found = StdLookupAPrefFile(CStr(name.c_str()), kDocumentFileType, &place);
    const std::string path = place.NativePath();
    if (path.empty()) return;
    bool present = found;
    if (!present) {
        const std::string stationery = StationeryFolder();
        for (int32_t entry : kStrStationery) {
            const std::string from = StationeryFile(stationery, entry);
            if (from.empty()) continue;
            std::error_code error;
            if (std::filesystem::copy_file(
                    from, path, std::filesystem::copy_options::overwrite_existing, error)) {
                present = true;
                break;
            }
        }
    }
    if (present) {
        CBentoContainer* container = nullptr;
        try {
            TempRef<TStream> stream;
            stream.Attach(TFilePath(path).Open(kPermReadWriteExclusive));
            container = new CBentoContainer(nullptr, kDocumentContainerType);
            container->OpenOnStream(stream.Get(), true, false, false);
            int major = 0;
            int minor = 0;
            GetDocuVersion(container, kHomeDocumentCodeName, &major, &minor);
            if (major >= kHomeDocumentOldest && major <= kHomeDocumentNewest) {
                RItem root;
                container->RootItem(&root);
                RClusterItem cluster(root);
                CObject* head = root.IsEmpty() ? nullptr : *cluster;
                if (CObject::IsA(head, kCMivoDocumentClassTag)) {
                    homeDocument = static_cast<CMivoDocument*>(head);
                    homeDocument->AddRef();
                    CMivoDocument::SetHomeDocument(homeDocument);
                    homeDocument->Opened(0);
                    // The first home documents kept an obsolete line fill among their styles.
                    if (major == kHomeDocumentOldest)
                        if (CDrawStyleList* styles = homeDocument->DrawStyleList())
                            styles->ConvertOldLineFillPattern();
                }
            } else {
                // Written by a version this one does not read: set aside, the user told.
                container->Close();
                container->Release();
                container = nullptr;
                stream.Clear();
                const std::string aside = SetAsideName(path);
                std::error_code error;
                if (!aside.empty()) std::filesystem::rename(path, aside, error);
                if (!error && !aside.empty()) {
                    const std::u16string asideName =
                        CStr(std::filesystem::path(aside).filename().string().c_str()).ToUTF16();
                    homeNote = Replaced(ProductText(kStrHomeDocumentSetAside), asideName);
                }
            }
        } catch (CException* e) {
            e->Release(); // a home document that cannot be opened is made anew
        }
        if (container) {
            if (!homeDocument) {
                try {
                    container->Close();
                } catch (CException* e) {
                    e->Release();
                }
            }
            container->Release(); // an opened home document's cluster holds its container
        }
        // One that could not be read is kept beside the new one (without a note), never lost.
        std::error_code error;
        if (!homeDocument && std::filesystem::exists(path, error)) {
            const std::string aside = SetAsideName(path);
            if (!aside.empty()) std::filesystem::rename(path, aside, error);
        }
    }
    if (!homeDocument) CreateHomeDocu(place);
}

void CMivoApp::CreateHomeDocu(const TFileSpec& file) {
    const std::string path = file.NativePath();
    std::remove(path.c_str());
    TempRef<TStream> stream;
    stream.Attach(TFilePath(path).Create(kPermReadWriteExclusive));
    CMivoDocument* document = NewDocumentOnStream(stream.Get());
    try {
        document->Initialize(nullptr, nullptr);
        homeDocument = document; // the reference of its making
        CMivoDocument::SetHomeDocument(document);
        document->Opened(0);
        document->KillUndo();
        document->DocuIncDirty();
        TMessage save(kMsgSaveRequest, nullptr);
        document->HandleSave(&save);
    } catch (...) {
        CloseHomeDocument();
        throw;
    }
}

void CMivoApp::ReadDisplayPreferences() {
    const TDisplayPreference flags[] = {
        {kPropShowSpecialCharacters, &CMivoApp::showSpecialCharacters},
        {kPropShowFormulas, &CMivoApp::showFormulas},
        {kPropShowPageBorders, &CMivoApp::showPageBorders},
        {kPropShowIndexMarkers, &CMivoApp::showIndexMarkers},
        {kPropShowObjectNames, &CMivoApp::showObjectNames},
    };
    for (const TDisplayPreference& p : flags) {
        TValue value;
        try {
            if (GetPropertyPreference(p.tag, &value) == 0 && !value.IsEmpty())
                this->*p.flag = value.GetBoolean();
        } catch (CException* e) {
            e->Release(); // a preference that is no boolean keeps the default
        }
    }
    for (uint32_t quotes : {kPropSmartDoubleQuotes, kPropSmartSingleQuotes}) {
        TValue value;
        try {
            if (GetPropertyPreference(quotes, &value) == 0 && !value.IsEmpty())
                SetQuotes(quotes == kPropSmartDoubleQuotes ? smartDoubleQuotes : smartSingleQuotes,
                          quotes, &value);
        } catch (CException* e) {
            e->Release();
        }
    }
    TValue status;
    if (GetPropertyPreference(kPropCMStatus, &status) == 0 && status.Type() == kTypeUInt32)
        cmStatus = static_cast<uint16_t>(status.payload);
}

CObject* CMivoApp::LookupTargeteer(uint32_t kind) {
    if (kind == kTargetHomeDocument) return homeDocument;
    if (kind == kCSaRClassTag) return SaR();
    if (kind == kTargetDocuChain) return &gDocuChainTargeteer;
    if (kind == kTargetFormulaCommand) {
        // No formula field answers until the formula palette is open.
        if (CObject* found = CApplication::LookupTargeteer(kind)) return found;
        OpenModelessWindow(kWindowFormulaPalette, nullptr);
    }
    return CApplication::LookupTargeteer(kind);
}

CSaR* CMivoApp::SaR() {
    if (!saR) saR = new CSaR(this);
    return saR;
}

int32_t CMivoApp::SaRMessage(TMessage* message) {
    return static_cast<int32_t>(SaR()->Message(message));
}

void CMivoApp::StartWithPref(TValue* out) {
    out->Dispose();
    // Without preferences to read, their default stands.
    if (GetPropertyPreference(kPropStartComponent, out) != 0 &&
        !gGlobalDefaults.GetDefault(kPropStartComponent, out))
        out->Dispose();
}

TRecord* CMivoApp::NewDocumentRecord(TMessage* message) {
    auto* record = new TRecord();
    try {
        TempRef<TValue> given;
        given.Attach(message->LookupParameter(kElemCreationRecord));
        const uint32_t keepAll[] = {0};
        if (given.Get() && given.Get()->Kind() == kKindList)
            static_cast<TRecord*>(given.Get())->Clone(record, keepAll);
        TempRef<TValue> start;
        start.Attach(record->LookupElement(kElemStartComponent));
        if (!start.Get()) {
            TValue kind;
            StartWithPref(&kind);
            if (!kind.IsEmpty() && kind.GetTag() != 0) {
                record->SetElement(kElemStartComponent, &kind, true);
                message->SetElement(kElemCreationRecord, record, true);
            }
        }
    } catch (...) {
        record->Release();
        throw;
    }
    return record;
}

namespace {

// A new document shows at once unless the request asks for it hidden.
bool ShowsNewDocument(TMessage* message) {
    TValue* show = message->LookupParameter(kElemShowNewDocument);
    if (!show) return true;
    bool shown = true;
    try {
        shown = show->GetBoolean();
    } catch (CException* e) {
        e->Release(); // not a boolean: shown, as without one
    }
    show->Release();
    return shown;
}

} // namespace

int32_t CMivoApp::CreateElement(TMessage* message, uint32_t elementClass) {
    if (elementClass != kClassNewDocument)
        return CApplication::CreateElement(message, elementClass);
    gMemManager.CheckMemoryReserve(0, kNewDocumentReserve, 0);
    // The name: the record's, else the next untitled name.
    std::u16string name;
    if (TValue* record = message->LookupParameter(kElemCreationRecord)) {
        if (TValue* given = static_cast<TRecord*>(record)->LookupElement(kElemDocumentName)) {
            if (CStr* text = given->AcquireStr()) {
                name = text->ToUTF16();
                text->Release();
            }
            given->Release();
        }
        record->Release();
    }
    if (name.empty())
        name = Replaced(ProductText(kStrNewDocumentName), CStr(GetNextDocumentNumber()).ToUTF16());
    // A temporary container: the document has no file until its first save asks for one.
    CMivoDocument* document = NewDocumentOnStream(nullptr);
    // Ours until the answer names it: a quit while its windows are made may close it, and the
    // application let it go.
    TempRef<CMivoDocument> held;
    try {
        document->CheckName(name);
        TempRef<TRecord> record;
        record.Attach(NewDocumentRecord(message));
        document->Initialize(nullptr, record.Get());
        // New from before the application lists it until its first windows are made (they
        // bring their defaults into it, the rulers' descriptions): a quit meanwhile asks
        // nothing.
        const TDocumentMaking making(document);
        AddDocument(document);
        held.Attach(document); // the application holds it too
        if (ShowsNewDocument(message)) ShowDocument(document);
    } catch (...) {
        RemoveDocument(document);
        throw;
    }
    if (TValue* result = message->LookupParameter(kParamResult)) result->Release();
    TToken token(document, nullptr);
    message->SetElement(kParamResult, &token, true);
    return 0;
}
