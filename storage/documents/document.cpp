#include "storage/documents/document.h"

#include "core/collections/key_value_service.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/document_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/persistence/cluster.h"
#include "core/services/atoms.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "host/kernel/thread.h"
#include "runtime/application/application.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/application/undo/undoer.h"
#include "storage/item_containers/bento_container.h"

#include <algorithm>
#include <string>
#include <vector>

TClass CDocument::sClass(kCDocumentClassTag, kCActorClassTag, 4, &CDocument::RegisterClass);
TClass CDocuBehavior::sClass(kCDocuBehaviorClassTag, kCBehaviorClassTag, 0,
                             &CDocuBehavior::RegisterClass);

namespace {

IDocumentWindows* sWindows = nullptr;
// The target document, zombie-held.
CDocument* sTargetDocument = nullptr;
TFreeSaveTranslator sFreeSaveTranslator = nullptr;

constexpr const char* kEventNames[] = {"OnAboutToShow", "OnDidToShow", "OnAboutToSave",
                                       "OnDidSave",     "OnWillClose", "OnDirtyChange"};
constexpr int kEventCount = sizeof kEventNames / sizeof kEventNames[0];
uint32_t sEventKeys[kEventCount] = {};

// The program's key/value service (registering and announcing), or null when it cannot be had.
TempRef<Sorvex::IKeyValueService> KeyValueRegistration() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return {};
    return TempRef<Sorvex::IKeyValueService>(static_cast<Sorvex::IKeyValueService*>(
        registry->AcquireService(Sorvex::kKeyValueServiceId, Sorvex::IID_IKeyValueService)));
}

TempRef<Sorvex::IKeyValueChange> KeyValueAnnouncer() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return {};
    return TempRef<Sorvex::IKeyValueChange>(static_cast<Sorvex::IKeyValueChange*>(
        registry->AcquireService(Sorvex::kKeyValueServiceId, Sorvex::IID_IKeyValueChange)));
}

bool IsDocuBehavior(CBehavior* b) {
    return b->IsA(kCDocuBehaviorClassTag);
}

void FreeSaveTranslator(CObject* translator) {
    if (sFreeSaveTranslator)
        sFreeSaveTranslator(translator);
    else
        translator->Release();
}

// Observers are told; their failures do not stop the document. A notice marks no cluster:
// what it tells of (the change count, the target, a closing) is not stored, and every change
// of stored bytes marks its own cluster, so that a save after notices alone writes nothing.
void NotifyDropping(CObject* object, uint32_t notice) {
    try {
        object->TellObservers(notice, false);
    } catch (CException* e) {
        e->Release();
    }
}

uintptr_t SaveMsgHandler(CObject* self, TMessage* message, TValue* token, TValue* file) {
    return static_cast<uint32_t>(static_cast<CDocument*>(self)->SaveMsg(message, token, file));
}

uintptr_t CloseHandler(CObject* self, TMessage* message, TValue* token, TValue* answer,
                       TValue* file) {
    const uint32_t code = answer ? static_cast<uint32_t>(answer->GetEnumeration()) : 0;
    return static_cast<uint32_t>(static_cast<CDocument*>(self)->Close(message, token, code, file));
}

uintptr_t CloseQueryHandler(CObject*) {
    return 0;
}

// Objects reach their document through this.
class XDocumentAccess final : public IDocumentAccess {
public:
    XDocumentAccess() { SetDocumentAccess(this); }

    CObject* AsObject(CDocument* document) override { return document; }
    CDocument* AsDocument(CObject* object) override {
        return object->IsA(kCDocumentClassTag) ? static_cast<CDocument*>(object) : nullptr;
    }
    void IncDirty(CDocument* document) override { document->DocuIncDirty(); }
    void DecDirty(CDocument* document) override { document->DocuDecDirty(); }
    void SetNitDirty(CDocument* document) override { document->DocuSetNitDirty(); }
    int32_t ChangeCount(CDocument* document) override { return document->ChangeCount(); }
    void CountChanges(CDocument* document, bool on) override {
        if (on)
            document->EndUncountedChanges();
        else
            document->BeginUncountedChanges();
    }
} sDocumentAccess;

// The application opens each document it is given.
const struct TDocumentOpenedInstaller {
    TDocumentOpenedInstaller() {
        CApplication::SetDocumentOpened([](CActor* actor) {
            if (actor->IsA(kCDocumentClassTag)) static_cast<CDocument*>(actor)->Opened(0);
        });
    }
} sDocumentOpenedInstaller;

} // namespace

IDocumentWindows* SetDocumentWindows(IDocumentWindows* windows) {
    IDocumentWindows* before = sWindows;
    sWindows = windows;
    return before;
}

IDocumentWindows* DocumentWindows() {
    return sWindows;
}

TFreeSaveTranslator SetFreeSaveTranslator(TFreeSaveTranslator free) {
    TFreeSaveTranslator before = sFreeSaveTranslator;
    sFreeSaveTranslator = free;
    return before;
}

namespace {

constexpr uint32_t kFieldPersFlags = 0x67815;
constexpr uint32_t kFieldDrawFlags = 0x67845;
constexpr uint32_t kFieldStoredReference = 0x67825;
constexpr uint32_t kFieldName = 0x67835;
// A pointer field names its object by index within the cluster.
constexpr uint32_t kPointerFieldBit = 0x10;
constexpr uint16_t kDocumentClassFlags = 4;

CObject* MakeDocument(const RItem& item, TClassInstanceSize size) {
    return new CDocument(item, size);
}

} // namespace

void CDocument::RegisterClass() {
    SetSaveStepNote(&CDocument::NoteRunningClosesProgress);
    const int32_t c =
        gClassList->RegisterClass(&sClass, kDocumentClassFlags, sizeof(CDocument), &MakeDocument);
    gClassList->AddField(c, kFieldPersFlags, kTypeUInt16, 0, VL_FIELD_OFFSET(CDocument, persFlags));
    gClassList->AddField(c, kFieldDrawFlags, kTypeUInt16, 0, VL_FIELD_OFFSET(CDocument, drawFlags));
    gClassList->AddField(c, kFieldStoredReference, kTypeObjectPtr, 0,
                         VL_FIELD_OFFSET(CDocument, storedReference));
    gClassList->AddField(c, kFieldName, kCStrClassTag | kPointerFieldBit, 0,
                         VL_FIELD_OFFSET(CDocument, storedName));
    const auto param = [](int32_t at, uint32_t element, uint16_t flags) {
        AddParameter(&sClass, at, element, kElementItself, flags, sizeof(void*), 0);
    };
    int32_t at = RegisterMessageMethod(&sClass, kMsgSaveRequest, &SaveMsgHandler);
    param(at, kElemDirectObject, 0);
    param(at, kElemTargetFile, kParamOptional);
    at = RegisterMessageMethod(&sClass, kMsgDeleteObject, &CloseHandler);
    param(at, kElemDirectObject, kParamOptional);
    param(at, kElemCloseAnswer, kParamOptional);
    param(at, kElemTargetFile, kParamOptional);
    RegisterMethod(&sClass, kMsgCloseQuery, &CloseQueryHandler);
}

namespace {

CActor* DesktopActor() {
    return gDesktop && gDesktop->IsA(kCActorClassTag) ? static_cast<CActor*>(gDesktop) : nullptr;
}

} // namespace

CDocument::CDocument(CObject* owner, bool withUndo) : CActor(owner, DesktopActor()) {
    for (int e = 0; e < kEventCount; ++e)
        EventKey(e);
    if (withUndo) {
        auto* undo = new CUndoBehavior(this);
        AttachBehavior(undo);
        undo->Release();
    }
}

CDocument::CDocument(const RItem& item, TClassInstanceSize size) : CActor(item, size) {
    drawFlags = kDrawBit0;
    // A document read from its file passes what it leaves on to the desktop, as a new one does.
    SetNextActor(DesktopActor());
}

namespace {
void ForgetClosesOf(const CDocument* document);
} // namespace

CDocument::~CDocument() {
    if (storedName) storedName->Release();
    if (storedReference) storedReference->Release();
    FreeWindowList();
    ReleaseResponsibles();
    delete pendingClose;
    ForgetClosesOf(this); // a close sent and never delivered has nothing left to wait for
}

// ---- the stored fields ----

void CDocument::SetStoredReference(CObject* object) {
    if (object == storedReference) return;
    if (object) object->AddRef();
    if (storedReference) storedReference->Release();
    storedReference = object;
    SetClusterDirty();
}

void CDocument::SetPersFlags(uint16_t flags) {
    if (flags == persFlags) return;
    persFlags = flags;
    SetClusterDirty();
}

void CDocument::BehaviorChainChanged(CBehavior* behavior) {
    // The flag word stores whether behaviours are attached, and a document keeps references
    // to the behaviours that head clusters of their own; a product document's save sets its
    // undo behaviour aside, so that one changes nothing stored.
    if (attachingStoredBehaviors || behavior->IsA(kCUndoBehaviorClassTag)) return;
    // One in no cluster (made in the runtime home) is never written: the flag word's bit alone
    // changes, as the chain gets its first behaviour or loses its last. The undo behaviour is
    // not counted, being off the chain while the document is written.
    if (!(behavior->Flags() & kObjInCluster))
        for (const CBehavior* b = FirstBehavior(); b; b = b->NextBehavior())
            if (b != behavior && !b->IsA(kCUndoBehaviorClassTag)) return;
    SetClusterDirty();
}

void CDocument::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenObjectWrite) {
        // The name goes into the cluster as a string of the document's own.
        if (name.empty()) {
            if (storedName) storedName->Release();
            storedName = nullptr;
        } else {
            if (!storedName) storedName = new CStr(static_cast<const CObject*>(this));
            storedName->Set(name.c_str(), kStrZeroTerminated, kStrEncodingUTF16);
        }
    }
    CActor::FlattenExtra(phase, parameterBlock);
    if ((phase == kFlattenReadExtra || phase == kFlattenClusterRead) && storedName)
        name = storedName->ToUTF16();
}

// ---- events ----

uint32_t CDocument::EventKey(int event) {
    if (event < 0 || event >= kEventCount) return 0;
    if (!sEventKeys[event]) {
        TempRef<Sorvex::INameAtoms> names(static_cast<Sorvex::INameAtoms*>(
            Sorvex::AcquireProgramNameAtoms(Sorvex::IID_INameAtoms)));
        if (names) sEventKeys[event] = names->Atomize(std::string(kEventNames[event]));
    }
    return sEventKeys[event];
}

IVLUnknown* CDocument::EventObject() {
    return UnknownInterface();
}

void CDocument::AnnounceEvent(int event) {
    TempRef<Sorvex::IKeyValueChange> announcer = KeyValueAnnouncer();
    if (!announcer) return;
    announcer->SendEvent(EventObject(), EventKey(event), 0, 0);
}

// ---- the hook walk ----

template <class Hook>
bool CDocument::WalkBehaviors(CBehavior* after, Hook hook) {
    CBehavior* b = after ? after->NextBehavior() : FirstBehavior();
    while (b) {
        CBehavior* next = b->NextBehavior();
        if (IsDocuBehavior(b) && hook(static_cast<CDocuBehavior*>(b))) return true;
        b = next;
    }
    return false;
}

void CDocument::Opened(uint16_t how, CBehavior* after) {
    if (!WalkBehaviors(after, [&](CDocuBehavior* b) { return b->Opened(how); })) OpenedSelf(how);
}

void CDocument::Show(uint16_t how, CBehavior* after) {
    // Held while it shows: a quit that the session's end runs meanwhile on the main thread
    // closes the document but cannot free it under the showing.
    AddRef();
    TempRef<CDocument> hold(this);
    AnnounceEvent(kEventAboutToShow);
    if (WalkBehaviors(after, [&](CDocuBehavior* b) { return b->Show(how); })) return;
    ShowSelf(how);
    AnnounceEvent(kEventDidShow);
}

bool CDocument::AskSave(bool flag, TMessage* message, CBehavior* after) {
    bool answer = false;
    if (WalkBehaviors(after, [&](CDocuBehavior* b) { return b->AskSave(flag, message, &answer); }))
        return answer;
    return AskSaveSelf(flag, message);
}

CObject* CDocument::AcquireSaveTranslator(TMessage* message, CBehavior* after) {
    CObject* translator = nullptr;
    if (WalkBehaviors(after, [&](CDocuBehavior* b) {
            translator = b->AcquireSaveTranslator(message);
            return translator != nullptr;
        }))
        return translator;
    return AcquireSaveTranslatorSelf(message);
}

void CDocument::BeforeSave(TMessage* message, CBehavior* after) {
    if (!WalkBehaviors(after, [&](CDocuBehavior* b) { return b->BeforeSave(message); }))
        BeforeSaveSelf(message);
}

void CDocument::DoSave(TMessage* message, CBehavior* after) {
    // No other program thread runs while the document is written.
    CLoom* loom = gApplication ? gApplication->Loom() : nullptr;
    int8_t oldPriority = 0;
    CThread* exclusive = loom ? loom->BeginExclusive(&oldPriority) : nullptr;
    try {
        if (!WalkBehaviors(after, [&](CDocuBehavior* b) { return b->DoSave(message); }))
            DoSaveSelf(message);
    } catch (...) {
        if (loom) loom->EndExclusive(exclusive, oldPriority);
        throw;
    }
    if (loom) loom->EndExclusive(exclusive, oldPriority);
}

void CDocument::WillWrite() {
    WalkBehaviors(nullptr, [](CDocuBehavior* b) {
        b->WillWrite();
        return false;
    });
}

void CDocument::AfterSave(TMessage* message, CBehavior* after) {
    if (!WalkBehaviors(after, [&](CDocuBehavior* b) { return b->AfterSave(message); }))
        AfterSaveSelf(message);
}

TFilePath* CDocument::GetFile(TFilePath* spec, CBehavior* after) {
    TFilePath* result = nullptr;
    if (WalkBehaviors(after, [&](CDocuBehavior* b) { return b->GetFile(spec, &result); }))
        return result;
    return GetFileSelf(spec);
}

TFilePath* CDocument::GetFileSelf(TFilePath* spec) {
    if (!file.Valid()) return nullptr;
    *spec = file;
    return spec;
}

void CDocument::FileChanged(const TFilePath& spec, CBehavior* after) {
    if (!WalkBehaviors(after, [&](CDocuBehavior* b) { return b->FileChanged(spec); }))
        FileChangedSelf(spec);
}

void CDocument::SetWindow(CObject* window, bool add, CBehavior* after) {
    if (!WalkBehaviors(after, [&](CDocuBehavior* b) { return b->SetWindow(window, add); }))
        SetWindowSelf(window, add);
}

bool CDocument::CloseWindow(CObject* window, TMessage* message, CBehavior* after) {
    bool result = false;
    if (WalkBehaviors(after,
                      [&](CDocuBehavior* b) { return b->CloseWindow(window, message, &result); }))
        return result;
    return CloseWindowSelf(window, message);
}

void CDocument::GetFileType(TFileType* type, const TValue* value, TFileType* other) {
    GetFileTypeSelf(type, value, other);
}

void CDocument::TargetChange(bool becomes, CDocument* other, CBehavior* after) {
    if (!WalkBehaviors(after, [&](CDocuBehavior* b) { return b->TargetChange(becomes, other); }))
        TargetChangeSelf(becomes, other);
}

void CDocument::InFrontChange(bool inFront, CBehavior* after) {
    if (!WalkBehaviors(after, [&](CDocuBehavior* b) { return b->InFrontChange(inFront); }))
        InFrontChangeSelf(inFront);
}

bool CDocument::CheckName(const std::u16string& newName, CBehavior* after) {
    bool result = false;
    if (WalkBehaviors(after, [&](CDocuBehavior* b) { return b->CheckName(newName, &result); }))
        return result;
    return CheckNameSelf(newName);
}

std::u16string CDocument::DisplayName(uint16_t how, CBehavior* after) {
    std::u16string result;
    if (WalkBehaviors(after, [&](CDocuBehavior* b) { return b->DisplayName(how, &result); }))
        return result;
    return DisplayNameSelf(how);
}

std::u16string ProposedDocumentFileName(const CObject* object) {
    CDocument* document = object ? object->Document() : nullptr;
    if (!document && CObject::IsA(object, kCDocumentClassTag))
        document = static_cast<CDocument*>(const_cast<CObject*>(object));
    return document ? document->DisplayName(0) : std::u16string();
}

std::u16string WithoutDocumentExtension(const std::u16string& name) {
    // Letter case and accents ignored, as the file types compare their extensions.
    constexpr uint16_t kIgnoreCaseAndAccents = 3;
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || dot == 0) return name;
    const CStr extension(std::u16string(name, dot + 1).c_str());
    for (const char16_t* own : {u"vld", u"vlt"}) {
        if (extension.Equal(CStr(own), kIgnoreCaseAndAccents)) return name.substr(0, dot);
    }
    return name;
}

std::u16string CDocument::DisplayNameSelf(uint16_t) {
    // The file title: the name without the folders in front of it; a document opened from a
    // file that gave it no name of its own goes by the file's.
    std::u16string shown = name;
    if (shown.empty()) {
        TFilePath held;
        if (const TFilePath* file = GetFile(&held); file && file->Valid())
            shown = CStr(file->PathString().c_str()).ToUTF16();
    }
    const size_t slash = shown.find_last_of(u'/');
    if (slash == std::u16string::npos || slash + 1 == shown.size()) return shown;
    return shown.substr(slash + 1);
}

bool CDocument::CloneControl(int step, int kind, TMessage* message, CBehavior* after) {
    bool result = false;
    if (WalkBehaviors(
            after, [&](CDocuBehavior* b) { return b->CloneControl(step, kind, message, &result); }))
        return result;
    return CloneControlSelf(step, kind, message);
}

int32_t CDocument::ClonePiece(const TToken* token, TToken* result, CObject* clone,
                              const TValue* element, CBehavior* after) {
    int32_t index = 0;
    if (WalkBehaviors(after, [&](CDocuBehavior* b) {
            return b->ClonePiece(token, result, clone, element, &index);
        }))
        return index;
    return ClonePieceSelf(token, result, clone, element);
}

// ---- showing ----

void CDocument::Initialize(const TValue*, const TRecord*) {
    MakeWindowList();
}

void CDocument::MakeWindowList() {
    if (!windows) windows = new std::vector<CObject*>;
}

void CDocument::FreeWindowList() {
    if (!windows) return;
    std::vector<CObject*>* list = windows;
    windows = nullptr;
    for (CObject* w : *list)
        w->Release();
    delete list;
}

void CDocument::ShowSelf(uint16_t) {
    MakeWindowList();
    NotifyDropping(this, kNoticeDocuShown);
    SetDocuFlag(kDocuVisible, true);
    if (gApplication) NotifyDropping(gApplication, kNoticeDocuListEntry);
}

void CDocument::Select(uint16_t) {
    if (!windows || windows->empty() || !sWindows) return;
    CObject* chosen = windows->front();
    for (CObject* w : *windows)
        if (!(sWindows->WindowFlags(w) & kWindowFlagHidden)) {
            chosen = w;
            break;
        }
    sWindows->SelectWindow(chosen);
}

void CDocument::FociChanged(bool layout) {
    if (!windows || !sWindows) return;
    for (CObject* w : std::vector<CObject*>(*windows))
        sWindows->InvalidateFoci(w, layout);
}

void CDocument::RedrawWindows() {
    if (!windows || !sWindows) return;
    for (CObject* w : std::vector<CObject*>(*windows))
        sWindows->Redraw(w);
}

CObject* CDocument::FindWindow(uint32_t id) const {
    if (!windows || !sWindows) return nullptr;
    for (CObject* w : *windows)
        if (sWindows->WindowId(w) == id) return w;
    return nullptr;
}

void CDocument::SetWindowSelf(CObject* window, bool add) {
    if (!window) return;
    MakeWindowList();
    // In the order the windows came: a save gives them their places in the persistent-window
    // list in this order and a reopen opens them in it, so the window opened last comes back in
    // front, and Select goes to the first one opened. The order of their addresses in memory
    // would make both a matter of chance.
    auto at = std::find(windows->begin(), windows->end(), window);
    const bool present = at != windows->end();
    if (add && !present) {
        window->AddRef();
        windows->push_back(window);
    } else if (!add && present) {
        windows->erase(at);
        window->Release();
    }
}

void CDocument::CloseWindowAsDocument(TMessage* message) {
    // Closing the last window closes the document, through its close request so that
    // behaviours and close locks have their say.
    TToken token(this, nullptr);
    message->SetElement(kElemDirectObject, &token, true);
    CUIThread* thread = CUIThread::Current();
    if (thread && thread->IsA(kCUserThreadClassTag))
        static_cast<CUserThread*>(thread)->MessageChanged(message);
    const int32_t status = Message(message);
    if (status < 0) ThrowError(status);
}

bool CDocument::CloseWindowSelf(CObject* window, TMessage* message) {
    if (!windows || std::find(windows->begin(), windows->end(), window) == windows->end())
        return false;
    if (windows->size() == 1 && message) {
        CloseWindowAsDocument(message);
        return true;
    }
    try {
        window->FlattenExtra(kFlattenWindowWillClose, nullptr);
    } catch (CException* e) {
        e->Release(); // a state that cannot be kept does not keep the window open
    }
    if (sWindows) {
        try {
            sWindows->PrepareClose(window);
        } catch (CException* e) {
            e->Release(); // the window closes all the same
        }
        sWindows->CloseWindow(window);
    } else {
        SetWindow(window, false);
    }
    return true;
}

// ---- target ----

CDocument* CDocument::TargetDocument() {
    if (sTargetDocument && !CObject::TestZombie(sTargetDocument)) {
        CObject::ZombieFree(sTargetDocument);
        sTargetDocument = nullptr;
    }
    return sTargetDocument;
}

void CDocument::TargetChangeSelf(bool becomes, CDocument* other) {
    if (becomes == IsTargetDocu()) return;
    CDocument* current = TargetDocument();
    if (becomes && current && current != this) current->TargetChange(false, this);
    SetDocuFlag(kDocuTarget, becomes);
    // The target document is this one now, or none unless another takes over.
    CDocument* next = becomes ? this : (other && other != this ? other : nullptr);
    if (next != TargetDocument()) {
        if (sTargetDocument) CObject::ZombieFree(sTargetDocument);
        sTargetDocument = next;
        if (next) next->ZombieHold();
    }
    NotifyDropping(this, kNoticeDocuTarget);
}

void CDocument::WndTargetChange(CObject*, bool becomes) {
    if (becomes && !IsTargetDocu()) TargetChange(true, TargetDocument());
}

// ---- saving ----

bool CDocument::NamesThis(const TValue* token) const {
    if (!token) return true;
    if (!TToken::IsToken(token)) return false;
    return static_cast<const TToken*>(token)->Object() == this;
}

int32_t CDocument::SaveMsg(TMessage* message, const TValue* token, const TValue* target) {
    if (!NamesThis(token)) return kStatusNotMyToken;
    if (ReadOnly() && !target) return kStatusDocumentReadOnly;
    if (message->IsQuery())
        return target || changeCount != 0 || (docuFlags & kDocuChangedUncounted)
                   ? 0
                   : kStatusNothingToSave;
    if (gDesktopHooks && gDesktopHooks->Modality() != 0) return kStatusRefusedWhileModal;
    Save(message);
    return 0;
}

void CDocument::Save(TMessage* message) {
    CObject* translator = AcquireSaveTranslator(message);
    if (!translator) return;
    const uint32_t former = message->MessageTag();
    message->SetMessageTag(kMsgTranslateSave);
    TValue formerTag;
    formerTag.Set(kTypeTag, former);
    message->SetElement(kElemFormerTag, &formerTag, true);
    try {
        const int32_t status = translator->Message(message);
        if (status < 0) ThrowError(status);
    } catch (...) {
        message->DeleteElement(kElemFormerTag);
        message->SetMessageTag(former);
        FreeSaveTranslator(translator);
        throw;
    }
    message->DeleteElement(kElemFormerTag);
    message->SetMessageTag(former);
    FreeSaveTranslator(translator);
}

void CDocument::HandleSave(TMessage* message) {
    AnnounceEvent(kEventAboutToSave);
    // Each stage of a save that a close asked for is a step of that close.
    BeforeSave(message);
    NoteCloseProgress();
    DoSave(message);
    NoteCloseProgress();
    AfterSave(message);
    NoteCloseProgress();
    AnnounceEvent(kEventDidSave);
    AnnounceEvent(kEventDirtyChange);
}

bool CDocument::AskSaveSelf(bool, TMessage* message) {
    if (sWindows) {
        CObject* front = sWindows->ModelessFrontWindow();
        if (!windows || std::find(windows->begin(), windows->end(), front) == windows->end())
            Select(0);
    }
    if (!gApplication) return false;
    gApplication->AskUser(kQuestionAskSave, this, message);
    TValue* answer = message->LookupParameter(kElemCloseAnswer);
    if (!answer) return false;
    const bool yes = static_cast<uint32_t>(answer->GetEnumeration()) == kAnswerYes;
    answer->Release();
    return yes;
}

// ---- closing ----

namespace {

// A close that runs now, or a held-back close sent to the message queue and not yet run: its
// document, the file it had when the close began and the thread that closes it (a sent close
// runs on the queue's foreground thread, whichever that is then). A running close holds its
// document; a sent one is forgotten when its document goes.
struct TRunningClose {
    CDocument* document;
    TFilePath file;
    int32_t thread;
    bool sent;
    uint32_t progress; // the progress mark of its latest step
};
std::vector<TRunningClose> sRunningCloses;
// The latest progress mark handed out: each step of any close takes a new one, so that a mark
// never repeats while a waiter watches (a sent close replaced by its running one included).
uint32_t sCloseProgress = 0;

void EnterClose(CDocument* document, bool sent) {
    TFilePath file;
    try {
        TFilePath held;
        if (const TFilePath* own = document->GetFile(&held); own && own->Valid()) file = *own;
    } catch (CException* e) {
        e->Release(); // a document whose file cannot be told closes all the same
    }
    sRunningCloses.push_back(
        {document, std::move(file), sent ? 0 : HostCurrentThreadId(), sent, ++sCloseProgress});
    // A sent close that comes to run is a step of the close its entry stands for.
    for (TRunningClose& close : sRunningCloses)
        if (close.document == document) close.progress = sCloseProgress;
}

// Takes the document's latest entry of that kind off the list.
void LeaveClose(const CDocument* document, bool sent) {
    for (auto i = sRunningCloses.end(); i != sRunningCloses.begin();) {
        --i;
        if (i->document == document && i->sent == sent) {
            sRunningCloses.erase(i);
            return;
        }
    }
}

void ForgetClosesOf(const CDocument* document) {
    std::erase_if(sRunningCloses,
                  [document](const TRunningClose& close) { return close.document == document; });
}

// Enters the document among the running closes for as long as it lives.
class TRunningCloseScope {
public:
    explicit TRunningCloseScope(CDocument* document) : document(document) {
        EnterClose(document, false);
    }
    ~TRunningCloseScope() { LeaveClose(document, false); }
    TRunningCloseScope(const TRunningCloseScope&) = delete;
    TRunningCloseScope& operator=(const TRunningCloseScope&) = delete;

private:
    CDocument* document;
};

// A sent close of the document is over once the close request has come to it, whatever it
// does then: it runs, is held back again, or is refused.
class TSentCloseArrived {
public:
    explicit TSentCloseArrived(const CDocument* document) : document(document) {}
    ~TSentCloseArrived() { LeaveClose(document, true); }
    TSentCloseArrived(const TSentCloseArrived&) = delete;
    TSentCloseArrived& operator=(const TSentCloseArrived&) = delete;

private:
    const CDocument* document;
};

// Whether the calling thread is the one that is to run a close sent to the message queue:
// then the close cannot run while that thread waits for it.
bool RunsSentCloses() {
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    CThread* runner = dispatcher ? dispatcher->ForegroundThread() : nullptr;
    return !runner || runner->IsCurrentThread();
}

} // namespace

bool IsSameDocumentFile(const TFilePath& own, const TFilePath& file) {
    return own.Valid() && file.Valid() && own.PathString() == file.PathString();
}

int32_t CDocument::Close(TMessage* message, const TValue* token, uint32_t answer,
                         const TValue* target) {
    const TSentCloseArrived arrived(this);
    if (!NamesThis(token)) return kStatusNotMyToken;
    if (closingDocument) return 0; // asked again from within its close: that one goes on
    if (closeLocks > 0) {
        // Run when the last lock goes, with the last request.
        delete pendingClose;
        pendingClose = new TMessage(*message);
        return 0;
    }
    bool save = answer == kAnswerYes;
    // Only the user's own changes ask: uncounted ones (a window's place, a cache brought up to
    // date) go with the next save but are worth no question.
    if (!save && (changeCount != 0 || target) && (answer == kAnswerAsk || (answer == 0 && !target)))
        save = AskSave(true, message);
    // With the answer known the document is closing: the save may yield, and an open of the
    // file meanwhile must wait for the close rather than take the document.
    const TRunningCloseScope running(this);
    if (save) Save(message);
    CloseDocument();
    return 0;
}

CDocument* CDocument::ClosingDocumentOf(const TFilePath& file, bool* onThread, uint32_t* progress) {
    if (onThread) *onThread = false;
    if (progress) *progress = 0;
    for (const TRunningClose& close : sRunningCloses) {
        if (!IsSameDocumentFile(close.file, file)) continue;
        if (onThread)
            *onThread = close.sent ? RunsSentCloses() : close.thread == HostCurrentThreadId();
        if (progress) *progress = close.progress;
        return close.document;
    }
    return nullptr;
}

void CDocument::NoteCloseProgress() {
    // Every entry of the document takes the mark: a sent close that has come to run is still
    // listed beside its running one until it returns.
    bool marked = false;
    for (TRunningClose& close : sRunningCloses)
        if (close.document == this) {
            if (!marked) ++sCloseProgress;
            marked = true;
            close.progress = sCloseProgress;
        }
}

void CDocument::NoteRunningClosesProgress() {
    bool marked = false;
    const int32_t thread = HostCurrentThreadId();
    for (TRunningClose& close : sRunningCloses)
        if (close.sent ? RunsSentCloses() : close.thread == thread) {
            if (!marked) ++sCloseProgress;
            marked = true;
            close.progress = sCloseProgress;
        }
}

void CDocument::CloseDocument() {
    if (closingDocument) return;
    closingDocument = true;
    AddRef(); // the application's list lets go of the document at the end
    bool going = false;
    try {
        const TRunningCloseScope running(this);
        // The messages still queued for the document are withdrawn, and a user action that
        // this close, made on another thread, came in the middle of ends first, in the
        // document as it was (a new document's select of its frame waits for the main thread
        // while it opens a window): they would go on in what the close lets go of.
        if (CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr)
            dispatcher->WaitForForegroundAction(this);
        AnnounceEvent(kEventWillClose);
        if (TempRef<Sorvex::IKeyValueService> registration = KeyValueRegistration())
            registration->RemoveAllObservers(EventObject());
        SetDocuFlag(kDocuAboutToBeClosed, true);
        for (CBehavior* b = FirstBehavior(); b;) {
            CBehavior* next = b->NextBehavior();
            if (IsDocuBehavior(b)) static_cast<CDocuBehavior*>(b)->CloseDocument();
            NoteCloseProgress();
            b = next;
        }
        // What the wait or the behaviours' close left queued for the document goes too.
        if (CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr)
            dispatcher->WithdrawMessagesOf(this);
        going = true;
        CloseDocumentSelf();
    } catch (...) {
        // A close that failed before anything of the document went leaves it open and
        // usable; once its windows and parts have begun to go it leaves the list, so that
        // neither case keeps its file in use until the program quits.
        if (!going) {
            SetDocuFlag(kDocuAboutToBeClosed, false);
            closingDocument = false;
        } else if (gApplication) {
            gApplication->RemoveDocument(this);
        }
        Release();
        throw;
    }
    Release();
}

CObject* CDocument::ModelessTargetWindow() {
    return sWindows ? sWindows->ModelessTargetWindow() : nullptr;
}

void CDocument::PopTemporarySelections(CObject* window) {
    if (!sWindows || !window) return;
    try {
        sWindows->PopTemporarySelections(window, this);
    } catch (CException* e) {
        e->Release(); // the close or save goes on with what is left
    }
}

void CDocument::CloseDocumentSelf() {
    if (IsTargetDocu()) {
        PopTemporarySelections(ModelessTargetWindow());
        TargetChange(false, nullptr);
    }
    if (gApplication) gApplication->SetWhyInfo(nullptr, nullptr);
    NotifyDropping(this, kNoticeDocuClosing);
    if (windows) {
        std::vector<CObject*> all(*windows);
        for (CObject* w : all) {
            w->AddRef();
            if (sWindows)
                sWindows->CloseWindow(w);
            else
                SetWindow(w, false);
            w->Release();
            NoteCloseProgress();
        }
    }
    while (CBehavior* b = FirstBehavior())
        DetachBehavior(b);
    if (gApplication) gApplication->RemoveDocument(this);
}

void CDocument::ReferenceDocu(bool add) {
    if (add) {
        ++referenceCount;
        return;
    }
    if (--referenceCount <= 0 && (!windows || windows->empty())) CloseDocument();
}

int16_t CDocument::AddCloseLock() {
    if (closeLocks++ <= 0) NotifyDropping(this, 0);
    return closeLocks;
}

int16_t CDocument::ReleaseCloseLock() {
    if (--closeLocks >= 1) return closeLocks;
    if (TMessage* pending = pendingClose) {
        pendingClose = nullptr;
        CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
        try {
            if (dispatcher && dispatcher->Started()) {
                // Sent, the close is as good as running: an open of the file waits for it.
                EnterClose(this, true);
                try {
                    dispatcher->PostMessage(pending, this, nullptr, 0);
                } catch (...) {
                    LeaveClose(this, true);
                    throw;
                }
            } else {
                // Without a running dispatcher the request runs now.
                pending->SetReceiver(this);
                const int32_t status = Message(pending);
                if (status < 0) ThrowError(status);
            }
        } catch (...) {
            pending->Release();
            throw;
        }
        // Released, not deleted: the queue holds the posted request until it has run.
        pending->Release();
    }
    NotifyDropping(this, 0);
    return closeLocks;
}

void TCloseLockHolder::Take(CDocument* d) {
    document = d;
    if (!d) return;
    d->ZombieHold();
    d->AddCloseLock();
}

void TCloseLockHolder::Give() {
    CDocument* d = document;
    document = nullptr;
    if (!d) return;
    if (CObject::TestZombie(d)) d->ReleaseCloseLock();
    CObject::ZombieFree(d);
}

// ---- changes ----

void CDocument::BeginUncountedChanges() {
    ++uncounting;
}

void CDocument::EndUncountedChanges() {
    if (--uncounting != 0 || !changedUncounting) return;
    changedUncounting = false;
    DocuSetNitDirty();
}

TUncountedChanges::TUncountedChanges(CDocument* d) : document(d) {
    if (document) document->BeginUncountedChanges();
}

TUncountedChanges::~TUncountedChanges() {
    if (document) document->EndUncountedChanges();
}

TDocumentMaking::TDocumentMaking(CDocument* d) : uncounted(d) {
    if (!d) return;
    hold.Assign(d);
    d->DocuMarkAsNew();
}

TDocumentMaking::~TDocumentMaking() {
    // What the making did may have set the marks otherwise; a document whose close began
    // (a failed making, a quit meanwhile) is left to its close.
    CDocument* document = hold.Get();
    if (document && !document->AboutToBeClosed()) document->DocuMarkAsNew();
}

void CDocument::DocuIncDirty() {
    if (ReadOnly()) return;
    if (uncounting != 0) {
        changedUncounting = true;
        return;
    }
    if (changeCount++ != 0) return;
    if (!(docuFlags & kDocuChangedUncounted)) NotifyDropping(this, kNoticeDocuDirty);
    AnnounceEvent(kEventDirtyChange);
}

void CDocument::DocuDecDirty() {
    if (ReadOnly()) return;
    // Taking a change back is a change too: inside a TUncountedChanges it leaves the count
    // alone, or it could say clean over the user's unsaved changes.
    if (uncounting != 0) {
        changedUncounting = true;
        return;
    }
    if (--changeCount == 0 && !(docuFlags & kDocuChangedUncounted))
        NotifyDropping(this, kNoticeDocuDirty);
}

void CDocument::DocuSetNitDirty() {
    if (docuFlags & kDocuChangedUncounted) return;
    SetDocuFlag(kDocuChangedUncounted, true);
    if (changeCount == 0) NotifyDropping(this, kNoticeDocuDirty);
}

void CDocument::DocuResetDirty() {
    if (changeCount == 0 && !(docuFlags & kDocuChangedUncounted)) return;
    changeCount = 0;
    SetDocuFlag(kDocuChangedUncounted, false);
    NotifyDropping(this, kNoticeDocuDirty);
}

void CDocument::DocuMarkAsNew() {
    if (changeCount == 0 && (docuFlags & kDocuChangedUncounted)) return;
    changeCount = 0;
    SetDocuFlag(kDocuChangedUncounted, true);
    NotifyDropping(this, kNoticeDocuDirty);
}

CObject* CDocument::Clone(TClonePB* pb) {
    if (pb->phase != 0) return pb->result;
    if (!pb->result && ClassTag() == kCDocumentClassTag)
        pb->result = new CDocument(pb->destination);
    if (pb->result && pb->result->IsA(kCDocumentClassTag)) {
        auto* clone = static_cast<CDocument*>(pb->result);
        clone->persFlags = persFlags;
        clone->drawFlags = drawFlags;
    }
    return pb->result;
}

int32_t CDocument::WantChangeSelf(uint32_t, uint32_t) {
    return ReadOnly() && !AboutToBeClosed() ? kStatusDocumentReadOnly : 0;
}

void CDocument::KillUndo() {
    for (CBehavior* b = FirstBehavior(); b; b = b->NextBehavior())
        if (b->IsA(kCUndoBehaviorClassTag)) static_cast<CUndoBehavior*>(b)->KillUndo();
}

// ---- names ----

bool CDocument::ChangeName(const std::u16string& newName) {
    if (newName == name) return false;
    name = newName;
    SetClusterDirty(); // the cluster keeps the name
    return true;
}

bool CDocument::SetSaveAsName(const std::u16string& newName) {
    if (newName == saveAsName) return false;
    saveAsName = newName;
    return true;
}

void CDocument::CreateDefaultName(const std::u16string& pattern, int32_t n) {
    std::u16string result = pattern;
    const std::u16string marker = u"^0";
    const std::string digits = std::to_string(n);
    const std::u16string number(digits.begin(), digits.end());
    if (auto at = result.find(marker); at != std::u16string::npos)
        result.replace(at, marker.size(), number);
    ChangeName(result);
}

// ---- responsible objects ----

void CDocument::RegObjectResp(uint32_t tag, CObject* object) {
    if (!object) return;
    object->AddRef();
    for (auto& [t, o] : responsibles)
        if (t == tag) {
            o->Release();
            o = object;
            return;
        }
    responsibles.emplace_back(tag, object);
}

void CDocument::UnRegObjectResp(uint32_t tag) {
    for (auto at = responsibles.begin(); at != responsibles.end(); ++at)
        if (at->first == tag) {
            CObject* o = at->second;
            responsibles.erase(at);
            o->Release();
            return;
        }
}

void CDocument::ReleaseResponsibles() {
    // One at a time: an object that goes may take its own registrations out.
    while (!responsibles.empty()) {
        CObject* object = responsibles.back().second;
        responsibles.pop_back();
        object->Release();
    }
}

CObject* CDocument::ObjectResp(uint32_t tag) const {
    for (const auto& [t, o] : responsibles)
        if (t == tag) return o;
    return nullptr;
}

// ---- properties ----

int32_t CDocument::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (parameter) {
        if (tag != kDocuPropName) return CActor::GetProperty(tag, out, parameter, flag);
    }
    const auto answerBool = [out](bool on) {
        if (out) out->Set(kTypeBoolean, on ? 1u : 0u);
        return 0;
    };
    switch (tag) {
    case kDocuPropChangeCount:
        if (out) out->Set(kTypeInt32, static_cast<uint32_t>(changeCount));
        return 0;
    case kDocuPropDrawBit0:
        return answerBool(drawFlags & kDrawBit0);
    case kDocuPropDrawBit1:
        return answerBool(drawFlags & kDrawBit1);
    case kDocuPropStationery:
        return answerBool(persFlags & kPersStationery);
    case kDocuPropPersBit2:
        return answerBool(persFlags & kPersBit2);
    case kDocuPropPersBit1Inverted:
        return answerBool(!(persFlags & kPersBit1));
    case kDocuPropHasChanges:
        answerBool(changeCount != 0);
        return kStatusAnsweredAsBool;
    case kDocuPropListPosition: {
        if (!out || !gApplication) return 0;
        const auto& list = gApplication->DocumentList();
        const auto at = std::find(list.begin(), list.end(), static_cast<CActor*>(this));
        if (at == list.end()) return kStatusRefused;
        out->Set(kTypeIndex, static_cast<uint32_t>(at - list.begin() + 1));
        return 0;
    }
    case kDocuPropIndex: {
        if (!out || !gApplication) return 0;
        try {
            const int32_t index = gApplication->DocuIndexHelper(0, this, 0, nullptr);
            out->Set(kTypeIndex, static_cast<uint32_t>(index));
            return 0;
        } catch (CException* e) {
            const int32_t status = e->IsA(kCErrorExceptionClassTag)
                                       ? static_cast<CErrorException*>(e)->ErrorCode()
                                       : kStatusBadTokenPosition;
            e->Release();
            return status;
        }
    }
    case kDocuPropName:
    case kPropElementName:
        if (out) {
            auto* text = new CStr(name.c_str());
            out->Set(text, kTypeCStr);
            text->Release();
        }
        return 0;
    default:
        break;
    }
    if (CObject* responsible = ObjectResp(tag))
        return responsible->GetProperty(tag, out, parameter, flag);
    return CActor::GetProperty(tag, out, parameter, flag);
}

int32_t CDocument::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter || !value) return CActor::SetProperty(tag, value, parameter);
    switch (tag) {
    case kDocuPropDrawBit0:
    case kDocuPropDrawBit1: {
        const uint16_t bit = tag == kDocuPropDrawBit0 ? kDrawBit0 : kDrawBit1;
        const int32_t status = value->SetFlag(&drawFlags, bit);
        if (status == kStatusChanged) {
            SetClusterDirty();
            DocuIncDirty();
            NotifyDropping(this, tag);
        }
        return status;
    }
    case kDocuPropStationery: {
        const int32_t status = value->SetFlag(&persFlags, kPersStationery);
        if (status == kStatusChanged) {
            SetClusterDirty();
            StationeryChanged();
            DocuIncDirty();
        }
        return status;
    }
    case kDocuPropPersBit1Inverted: {
        const int32_t status = value->SetFlagInvers(&persFlags, kPersBit1);
        if (status == kStatusChanged) {
            SetClusterDirty();
            DocuIncDirty();
        }
        return status;
    }
    case kDocuPropPersBit2: {
        const int32_t status = value->SetFlag(&persFlags, kPersBit2);
        if (status == kStatusChanged) {
            SetClusterDirty();
            DocuIncDirty();
            NotifyDropping(this, tag);
        }
        return status;
    }
    case kDocuPropPersBit3Inverted: {
        const int32_t status = value->SetFlagInvers(&persFlags, kPersBit3);
        if (status == kStatusChanged) {
            SetClusterDirty();
            DocuSetNitDirty();
        }
        return status;
    }
    case kPropElementName: {
        CStr* text = value->AcquireStr();
        if (!text) return kStatusBadParameter;
        const bool changed = CheckName(text->ToUTF16());
        text->Release();
        return changed ? kStatusChanged : 0;
    }
    case kDocuPropListPosition:
    case kDocuPropIndex:
        return kStatusReadOnly;
    case kDocuPropHasChanges:
        return kStatusPropertyReadOnly;
    default:
        break;
    }
    if (CObject* responsible = ObjectResp(tag))
        return responsible->SetProperty(tag, value, parameter);
    return CActor::SetProperty(tag, value, parameter);
}

// ---- the pieces that undoers keep ----

namespace {

void ClonePieceForUndo(CDocument* document, int kind, const TToken& source, TValue* into) {
    if (document) document->CloneControl(kCloneStepOpen, kind, nullptr);
    try {
        if (CObject* object = *source) {
            TClonePB block;
            block.kind = static_cast<int16_t>(kind);
            block.value1 = kClonePurposePiece;
            block.destination = document;
            if (CObject* clone = object->Clone(&block)) {
                TToken made(clone, source.PartCode());
                made.UseRealUseCount(true);
                clone->Release(); // the token holds it now
                into->Set(&made, false);
            }
        }
    } catch (CException*) {
        if (document) document->CloneControl(kCloneStepFailed, kind, nullptr);
        throw;
    }
    if (document) document->CloneControl(kCloneStepDone, kind, nullptr);
}

const struct TClonePieceInstaller {
    TClonePieceInstaller() {
        SetClonePieceForUndo(&ClonePieceForUndo);
        gClonePieceIntoDocument = [](CDocument* document, const TToken& piece, TToken* result) {
            document->ClonePiece(&piece, result, nullptr, nullptr);
        };
    }
} sClonePieceInstaller;

} // namespace
