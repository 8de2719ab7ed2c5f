// The product document's closing: what it does as it closes and goes, the close and print
// messages, its file types, the target and its shortcuts, a new focus of its views, and the
// receivers of its events.
#include "storage/documents/mivo_document.h"
#include "core/lists/ind_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/value.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/semaphore.h"
#include "storage/documents/document_events.h"
#include "storage/documents/docu_chain_targeteer.h"

#include <algorithm>

namespace {

// The print message (the close's is the document's close task).
constexpr uint32_t kMsgPrintDocument = 0x7D1D4;
constexpr uint32_t kElemCloseSaving = 0x7D127;
constexpr uint32_t kElemPrintObject = 0x3B017;

// Persistent flag bit 0: a template.
constexpr uint16_t kPersIsTemplate = 0x1;

// The print colour settings a print focus takes from the document, and the colour management
// that copies none of them.
constexpr uint32_t kPrintSettingTags[] = {0x170C96A, 0x170CA8A, 0x170CA9A};
constexpr uint32_t kTypeFourCharCode = 0x8D000;
constexpr uint32_t kPrintColorsOff = 0x43507373; // 'CPss'

uintptr_t CloseMsgHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CMivoDocument*>(self)->CloseMsg(message));
}

uintptr_t PrintMsgHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CMivoDocument*>(self)->PrintMsg(message));
}

// The notice the document posts itself on its first change while windows are hidden.
uintptr_t CloseHiddenWindowsHandler(CObject* self) {
    static_cast<CMivoDocument*>(self)->CloseHiddenWindows();
    return 0;
}

} // namespace

CMivoDocument::TDocumentServices CMivoDocument::sDocumentServices;

CMivoDocument::TDocumentServices
CMivoDocument::SetDocumentServices(const TDocumentServices& services) {
    const TDocumentServices before = sDocumentServices;
    sDocumentServices = services;
    return before;
}

void CMivoDocument::RegisterClosingMembers(int32_t) {
    int32_t at = RegisterMessageMethod(&sClass, kTaskClose, &CloseMsgHandler);
    // The saving answer is the document's close handler's; it is entered to be accepted here.
    AddParameter(&sClass, at, kElemCloseSaving, kElementItself, kParamOptional, sizeof(void*), 0);
    at = RegisterMessageMethod(&sClass, kMsgPrintDocument, &PrintMsgHandler);
    AddParameter(&sClass, at, kElemPrintObject, kElementItself, kParamOptional, sizeof(void*), 0);
    RegisterMethod(&sClass, kMsgCloseHiddenWindows, &CloseHiddenWindowsHandler);
}

// ---- closing ----

void CMivoDocument::MakeComponentWindow(CObject* component) {
    if (sDocumentServices.openComponentWindow)
        sDocumentServices.openComponentWindow(this, component);
}

void CMivoDocument::CloseDocumentSelf() {
    // A style walk inside one of the components holds the document's owner semaphore across
    // the component's yields: the close waits for it to leave the component before anything of
    // it goes; the walk then finds the document closing and stops.
    { TOwnerSemaphoreHolder walk(this, 0); }
    CloseHiddenWindows();
    ForgetStyleNotifier(styleNotifier);
    if (events.point) events.point->Fire([](IVLDocumentEvents* sink) { sink->Closing(); });
    if (sDocumentServices.closeCommandList) sDocumentServices.closeCommandList(this);
    // The module documents live in the document's cluster, whose item goes with the container:
    // they leave first, so that a document held beyond its close touches no item of it.
    moduleDocuments.LetGo();
    // The names that formulas say let go of their components, which go with the container.
    delete userNames;
    userNames = nullptr;
    // The inventory's list lets go of the component list before the container closes.
    ReleaseInventoryList();
    // So does the unit list's registration with the document.
    if (sUnitListRelease) sUnitListRelease(this);
    // What is still queued for the document or its objects would run in them once they are
    // gone (a new document's select of its frame, posted as the first page was made).
    if (CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr)
        dispatcher->WithdrawMessagesOf(this);
    CItemDocument::CloseDocumentSelf();
}

bool CMivoDocument::AskSaveSelf(bool flag, TMessage* message) {
    if (CItemDocument::AskSaveSelf(flag, message)) return true;
    return sDocumentServices.sectionsAskSave && sDocumentServices.sectionsAskSave(this, message);
}

int32_t CMivoDocument::CloseMsg(TMessage*) {
    if (sDocumentServices.commandListAskAndKeep) sDocumentServices.commandListAskAndKeep(this);
    return kStatusPassToBase;
}

int32_t CMivoDocument::PrintMsg(TMessage* message) {
    Show(0);
    CObject* front = sDocumentServices.frontWindow ? sDocumentServices.frontWindow(this) : nullptr;
    int32_t status = kStatusNotHandled;
    if (front) {
        message->SetReceiver(nullptr);
        // Unanswered there, the request must not come back here along the handlers' chain.
        message->SetFlag(kMsgFlagPassOn, false);
        status = front->Message(message);
    }
    // Without a window that prints, the user is told so rather than left to wait for a page.
    if (status == kStatusNotHandled) ThrowError(kStatusPrintingUnavailable);
    return status;
}

void CMivoDocument::ReleaseOnDestruction() {
    ReleaseResponsibles();
    ForgetStyleNotifier(styleNotifier);
}

// ---- the target ----

void CMivoDocument::ChooseShortcuts(CMivoDocument*) {
    // Documents keep no shortcuts of their own yet, nor do the ones they inherit from: the
    // global shortcuts are current.
    if (gApplication && gApplication->Shortcuts() != gApplication->GlobalShortcuts())
        gApplication->SetShortcuts(gApplication->GlobalShortcuts());
}

void CMivoDocument::TargetChangeSelf(bool becomes, CDocument* other) {
    CItemDocument::TargetChangeSelf(becomes, other);
    if (becomes) {
        gDocuChainTargeteer.SetTargetPiece(this, nullptr);
        ChooseShortcuts(this);
        return;
    }
    if (other && other != this) return; // another document takes over
    if (CMivoDocument* inherit = InheritDocu()) {
        gDocuChainTargeteer.SetTargetPiece(inherit, nullptr);
        ChooseShortcuts(inherit);
    } else {
        gDocuChainTargeteer.SetTargetPiece(static_cast<CObject*>(nullptr), nullptr);
        ChooseShortcuts(nullptr);
    }
}

// ---- files ----

void CMivoDocument::FileChangedSelf(const TFilePath& spec) {
    CItemDocument::FileChangedSelf(spec);
    if (events.point)
        events.point->Fire([&spec](IVLDocumentEvents* sink) { sink->FileChanged(spec); });
}

bool CMivoDocument::CheckNameSelf(const std::u16string& newName) {
    if (!ChangeName(newName)) return false;
    IDocumentWindows* shown = DocumentWindows();
    if (const std::vector<CObject*>* list = WindowList(); list && shown) {
        const std::vector<CObject*> all(*list);
        for (CObject* window : all)
            shown->UpdateTitle(window);
    }
    return true;
}

std::u16string CMivoDocument::DisplayNameSelf(uint16_t how) {
    const std::u16string shown = CItemDocument::DisplayNameSelf(how);
    return (how & 1) ? WithoutDocumentExtension(shown) : shown;
}

bool CMivoDocument::IsTemplateFor(const TValue* value) const {
    bool asTemplate = (PersFlags() & kPersIsTemplate) != 0;
    if (value && !value->IsEmpty()) {
        try {
            asTemplate = value->GetBoolean();
        } catch (CException* e) {
            e->Release(); // not a boolean: the flag bit decides
        }
    }
    return asTemplate;
}

void CMivoDocument::GetFileTypeSelf(TFileType* type, const TValue* value, TFileType* other) {
    const bool asTemplate = IsTemplateFor(value);
    if (!sDocumentServices.fileType) return;
    if (type) sDocumentServices.fileType(type, asTemplate);
    if (other) sDocumentServices.fileType(other, !asTemplate);
}

// ---- a new focus ----

void CMivoDocument::SetupFocus(IFocus* focus, void* data) {
    CItemDocument::SetupFocus(focus, data);
    SetupFocusSelf(focus);
}

void CMivoDocument::SetupFocusSelf(IFocus* focus) {
    if (!sDocumentServices.setupFocus) return;
    constexpr int32_t kCount = static_cast<int32_t>(std::size(kPrintSettingTags));
    TValue settings[kCount];
    if (sDocumentServices.isPrintFocus && sDocumentServices.isPrintFocus(focus)) {
        TValue first;
        const bool copy = GetDocuPropertyOrDefault(kPrintSettingTags[0], &first) == 0 &&
                          !first.IsEmpty() &&
                          !(first.Type() == kTypeFourCharCode &&
                            static_cast<uint32_t>(first.payload) == kPrintColorsOff);
        for (int32_t i = 0; copy && i < kCount; ++i)
            GetDocuPropertyOrDefault(kPrintSettingTags[i], &settings[i]);
    }
    sDocumentServices.setupFocus(this, focus, settings, kCount);
}
