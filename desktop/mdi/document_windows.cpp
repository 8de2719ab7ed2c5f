// The documents' windows on the desktop: a shown document gets a document window inside the
// frame, titled with its name and holding the document as its data, whose messages go on to the
// document; the documents bring their windows to the front and close them through here. The
// window's inside stays empty until the views draw pages.
#include "components/kernel/mivo_component.h"
#include "components/kernel/mivo_sel.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/program_strings.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "desktop/mdi/inventory_window.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/mdi/menu_handler.h"
#include "desktop/mdi/window_targets.h"
#include "desktop/window_behaviors/back_buffer.h"
#include "desktop/windows/modal_window.h"
#include "desktop/windows/print_dialogs.h"
#include "desktop/windows/stat_settings_dialog.h"
#include "print/handlers/print_handler.h"
#include "host/window/window_calls.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/threads/loom.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/document.h"
#include "storage/documents/generation_scopes.h"
#include "storage/documents/mivo_document.h"
#include "ui/component_views/mivo_window.h"
#include "ui/component_views/show_pipelines.h"
#include "ui/component_views/vl_window.h"
#include "ui/component_views/window_content.h"
#include "ui/component_views/window_content_access.h"
#include "ui/desktop/desktop.h"
#include "ui/panes/std_ruler_controller.h"
#include "ui/views/view_iterator.h"
#include "ui/views/windows/window.h"
#include "word/word_contents.h"
#include "word/word_module.h"

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

// The kind of a document window.
constexpr int8_t kDocumentWindowKind = 80;
// A new document window's size in points, before the frame places it.
constexpr int32_t kDocumentWindowWidth = 480;
constexpr int32_t kDocumentWindowHeight = 360;

CDesktop* TheDesktop() {
    return gDesktop && gDesktop->IsA(kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop)
                                                        : nullptr;
}

CWindow* AsWindow(CObject* object) {
    return CObject::IsA(object, kCWindowClassTag) ? static_cast<CWindow*>(object) : nullptr;
}

} // namespace

CWindow* TargetWindow(CObject* target) {
    if (CWindow* window = AsWindow(target)) return window;
    if (!CObject::IsA(target, kCSelectionClassTag)) return nullptr;
    CContextTarget* context = static_cast<CSelection*>(target)->ContextTarget();
    return context ? AsWindow(context->GetWindow()) : nullptr;
}

namespace {

// A closed window that held the keyboard leaves it to nobody, and keys would go nowhere: the
// frame takes it, so that its shortcuts still work with no document window left.
void KeepTheKeyboard() {
    RunOnMainThread([] {
        CMDIFrame* frame = DesktopMDIFrame();
        HWND window = frame ? frame->FrameWindow() : nullptr;
        if (window && IsWindow(window) && !GetFocus()) SetFocus(window);
    });
}

class XDesktopDocumentWindows final : public IDocumentWindows {
public:
    uint32_t WindowFlags(CObject* object) override {
        CWindow* window = AsWindow(object);
        return window ? window->WindowFlags() : 0;
    }
    // A window made from a template is known by its template.
    uint32_t WindowId(CObject* object) override {
        CWindow* window = AsWindow(object);
        return window ? window->Tag() : 0;
    }
    // A hidden window keeps its views and its place in its document's list, off the screen.
    void HideWindow(CObject* object) override {
        CWindow* window = AsWindow(object);
        if (!window) return;
        if (CContextTarget* target = window->ContextTarget()) target->PopTempSels(0);
        window->SetWindowFlags(static_cast<uint16_t>(window->WindowFlags() | kWindowFlagHidden));
        window->DispatchSetVisible(false);
        CMenuHandler::WindowsChanged();
        KeepTheKeyboard();
    }
    void SelectWindow(CObject* window) override {
        if (CWindow* w = AsWindow(window); w && w->SuperView()) w->Select();
    }
    void PrepareClose(CObject*) override {}
    // The window's views make their foci anew and draw again (their layout follows from what
    // they draw).
    void InvalidateFoci(CObject* object, bool) override {
        CWindow* window = AsWindow(object);
        if (!window) return;
        window->InvalidateFoci();
        window->Invalidate(nullptr, nullptr, 0);
    }
    // A double-buffered view keeps what it drew: its buffer is drawn again too.
    void Redraw(CObject* object) override {
        CWindow* window = AsWindow(object);
        if (!window) return;
        window->Invalidate(nullptr, nullptr, 0);
        Sorvex::Win::RedrawBackBuffers(window);
    }
    void CloseWindow(CObject* object) override {
        CWindow* window = AsWindow(object);
        if (!window) return;
        TempRef<CWindow> hold(window);
        window->AddRef();
        CObject* data = window->WindowData();
        if (CObject::IsA(data, kCDocumentClassTag)) {
            auto* document = static_cast<CDocument*>(data);
            window->SetWindowData(nullptr);
            document->SetWindow(window, false);
        }
        window->CloseWindow(0);
        CMenuHandler::WindowsChanged();
        KeepTheKeyboard();
    }
    // A window renews its title as it builds it: one with a content takes the content's (the
    // document and the layout it shows), a component window its own pattern; the desktop's
    // plain document window goes by the document's name.
    void UpdateTitle(CObject* object) override {
        CWindow* window = AsWindow(object);
        if (!window) return;
        TempRef<ISorvexWindowContentSite> site(static_cast<ISorvexWindowContentSite*>(
            window->AcquireInterface(IID_ISorvexWindowContentSite)));
        if (site) {
            site->UpdateTitle();
        } else if (window->IsA(kCMivoWindowClassTag)) {
            static_cast<CMivoWindow*>(window)->UpdateTitle();
        } else {
            CDocument* document = WindowDocument(window);
            if (!document) return;
            window->SetTitle(CStr(document->DisplayName(0).c_str()));
        }
        CMenuHandler::WindowsChanged();
    }
    void ComponentRenamed(CObject* object, CObject* component) override {
        CWindow* window = AsWindow(object);
        TAddress shown;
        if (!window || !component || !VLGetWindowContentAddress(window, &shown)) return;
        if (shown.Part() == 0 && !shown.IsEmpty() && shown.Object() == component)
            UpdateTitle(window);
    }
    void ShowPipelines(CObject* window, bool show) override {
        ShowPipelinesIn(AsWindow(window), show);
    }
    CObject* ModelessFrontWindow() override {
        CDesktop* desktop = TheDesktop();
        return desktop ? desktop->ModelessFrontWindow() : nullptr;
    }
};

XDesktopDocumentWindows sDocumentWindows;

// A save request that names nothing (File > Save and Save As…, Ctrl+S) saves the document of the
// window the commands go to: the request names it, as the document's save asks. One that
// names what it saves goes there; with no document window in front it goes where any message
// without a target goes.
// A request that names its target or its objects goes there: true when it did.
bool DispatchToNamed(TMessage* message, uint32_t tag) {
    if (TValue* target = message->LookupParameter(kElemTargetToken)) {
        TValue held;
        held.Set(target, true);
        target->Release();
        const auto* token = static_cast<const TToken*>(&held);
        const int32_t status = token->Message(message, kElemTargetToken);
        if (status < 0) ThrowError(status);
        return true;
    }
    if (TValue* named = message->LookupParameter(kElemDirectObject)) {
        named->Release();
        DispatchToTokenList(message, tag);
        return true;
    }
    return false;
}

// A request that names nothing can be done when the window the commands go to shows a
// document; with none (the File Browser, no window) nothing would be saved or printed.
bool NamesItsTarget(TMessage* message) {
    for (uint32_t named : {kElemTargetToken, kElemDirectObject})
        if (TempRef<TValue> value(message->LookupParameter(named)); value) return true;
    return false;
}

void RefuseWithoutDocument(TMessage* message) {
    if (NamesItsTarget(message)) return;
    CWindow* window = TargetWindow(DefaultTarget());
    if (!window || !WindowDocument(window)) ThrowError(kStatusNotAvailable);
}

void DispatchSaveRequest(TMessage* message, uint32_t) {
    if (message->IsQuery()) return RefuseWithoutDocument(message);
    if (DispatchToNamed(message, kMsgSaveRequest)) return;
    CObject* told = DefaultTarget();
    CWindow* window = TargetWindow(told);
    if (CDocument* document = window ? WindowDocument(window) : nullptr) {
        TToken token(document, nullptr);
        message->SetElement(kElemDirectObject, &token, true);
        DispatchToTokenList(message, kMsgSaveRequest);
        return;
    }
    if (!told) told = gApplication;
    if (!told) return;
    message->SetFlag(kMsgFlagPassOn, true);
    const int32_t status = told->Message(message);
    if (status < 0 && status != kStatusNotHandled) ThrowError(status);
}

TMsgReg sSaveRequestDispatch(kMsgSaveRequest, &DispatchSaveRequest);
TMsgReg sSaveRequestQueryDispatch(kMsgSaveRequest | kMsgQueryBit, &DispatchSaveRequest);

// Window > Show Inventory: the open message for the inventory part of the document whose window
// the commands go to.
constexpr uint32_t kMsgShowInventory = 0x1458044;
constexpr uint32_t kPartInventory = 0x1458042;
constexpr uint32_t kTypePartTag = 0x3E800;

void DispatchShowInventory(TMessage* message, uint32_t) {
    CWindow* window = TargetWindow(DefaultTarget());
    CDocument* document = window ? WindowDocument(window) : nullptr;
    if (!CObject::IsA(document, kCMivoDocumentClassTag)) {
        // Without a document there is no inventory to show.
        if (message->IsQuery()) ThrowError(kStatusNotAvailable);
        return;
    }
    if (message->IsQuery()) return;
    TempRef<CDocument> hold(document);
    document->AddRef();
    auto* part = new TValue(kTypePartTag, kPartInventory);
    TToken token(document, part);
    part->Release();
    TMessage open(kMsgOpen, nullptr);
    open.SetElement(kElemDirectObject, &token, true);
    const int32_t status = document->Message(&open);
    if (status < 0 && status != kStatusNotHandled) ThrowError(status);
}

TMsgReg sShowInventoryDispatch(kMsgShowInventory, &DispatchShowInventory);
TMsgReg sShowInventoryQuery(kMsgShowInventory | kMsgQueryBit, &DispatchShowInventory);

// Edit > Generate Table of Contents and Generate Index: the document of the window the commands
// go to generates the text (a query asks it whether it can), and the text opens in a window of
// its own, or comes to the front in the one it has.

// The dialogs that ask for the layout a generation goes into: the question, OK and Cancel,
// their texts in the program's dialog texts (the title, then the question).
constexpr uint32_t kScopesQuestionText = 0x145D3C7;
constexpr uint32_t kScopesButtonOK = 0x145D3B5;
constexpr uint32_t kScopesButtonCancel = 0x145D3C5;
constexpr int16_t kStrListDialogTexts = 71;
constexpr int32_t kTextOK = 1;
constexpr int32_t kTextCancel = 2;
constexpr int32_t kTextIndexScopesQuestion = 111;
constexpr int32_t kTextTOCScopesQuestion = 113;
// Set when the user cancelled the last question for the scopes: the command then ends quietly.
bool sScopesCancelled = false;

std::u16string DialogText(int32_t entry) {
    CStr text;
    ResGetString(entry, kStrListDialogTexts, nullptr, &text);
    return text.ToUTF16();
}

// The user chooses one of the document's layouts (the one the front window shows at first).
std::vector<CObject*> AskPageScopes(CMivoDocument* document, uint32_t question,
                                    const std::vector<CObject*>& scopes) {
    sScopesCancelled = false;
    // Without a desktop (no windows to ask in) every layout is taken.
    if (!gDesktop || !gDesktop->IsA(kCDesktopClassTag)) return scopes;
    std::vector<std::u16string> names;
    int32_t chosen = 1;
    CWindow* front = TargetWindow(DefaultTarget());
    for (CObject* scope : scopes) {
        CStr name;
        auto* component = dynamic_cast<CMivoComponent*>(scope);
        if (component) component->GetComponentName(&name);
        names.push_back(name.ToUTF16());
        if (component && CObject::IsA(front, kCVLWindowClassTag) &&
            static_cast<CVLWindow*>(front)->ShowsComponent(component))
            chosen = static_cast<int32_t>(names.size());
    }
    const std::u16string prompt = DialogText(
        question == kQuestionTOCScopes ? kTextTOCScopesQuestion : kTextIndexScopesQuestion);
    const std::function<void(CWindow*)> prepare = [&prompt](CWindow* window) {
        SetWindowPartTitle(window, kScopesButtonOK, DialogText(kTextOK));
        SetWindowPartTitle(window, kScopesButtonCancel, DialogText(kTextCancel));
        SetWindowPartText(window, kScopesQuestionText, prompt);
    };
    const int32_t answer = AskChoiceWithWindow(question, document, names, &chosen, prepare);
    if (answer == kModalCancelAnswer || answer == 0 || chosen < 1 ||
        chosen > static_cast<int32_t>(scopes.size())) {
        sScopesCancelled = true;
        return {};
    }
    return {scopes[static_cast<size_t>(chosen - 1)]};
}

void DispatchGenerateText(TMessage* message, uint32_t tag) {
    CWindow* window = TargetWindow(DefaultTarget());
    CDocument* document = window ? WindowDocument(window) : nullptr;
    if (!CObject::IsA(document, kCMivoDocumentClassTag)) {
        // Without a document there is nothing to generate the text from.
        if (message->IsQuery()) ThrowError(kStatusNotAvailable);
        return;
    }
    auto* mivo = static_cast<CMivoDocument*>(document);
    TempRef<CDocument> hold(document);
    document->AddRef();
    sScopesCancelled = false;
    int32_t status = 0;
    try {
        status = document->Message(message);
    } catch (CException* e) {
        // The user who cancelled the choice of the layout hears nothing more.
        if (!sScopesCancelled) throw;
        e->Release();
        return;
    }
    if (status < 0 && sScopesCancelled) return;
    if (status < 0 && status != kStatusNotHandled) ThrowError(status);
    if (message->IsQuery()) return;
    CModuleDocument* found = mivo->LookupModuleDocument(kCWordModuleDocumentClassTag);
    auto* module = found ? static_cast<CWordModuleDocument*>(found) : nullptr;
    CWordContents* text = !module                                      ? nullptr
                          : (tag & ~kMsgQueryBit) == kMsgGenerateIndex ? module->IndexText()
                                                                       : module->TocText();
    const CMivoDocument::TDocumentServices& services = CMivoDocument::DocumentServices();
    if (text && services.openComponentWindow) services.openComponentWindow(mivo, text);
}

TMsgReg sGenerateTOCDispatch(kMsgGenerateTOC, &DispatchGenerateText);
TMsgReg sGenerateTOCQueryDispatch(kMsgGenerateTOC | kMsgQueryBit, &DispatchGenerateText);
TMsgReg sGenerateIndexDispatch(kMsgGenerateIndex, &DispatchGenerateText);
TMsgReg sGenerateIndexQueryDispatch(kMsgGenerateIndex | kMsgQueryBit, &DispatchGenerateText);

// The print request of the menus and the shortcut (File > Print…, Ctrl+P).
constexpr uint32_t kMsgPrintRequest = 0x7D1D4;
// How deep the search for what a window prints goes.
constexpr int32_t kMostPrintedViewDepth = 64;

} // namespace

CActor* PrintedIn(CView* window) {
    std::vector<CView*> level{window};
    for (int32_t depth = 0; depth < kMostPrintedViewDepth && !level.empty(); ++depth) {
        std::vector<CView*> next;
        for (CView* view : level) {
            TValue shown;
            if (view->GetProperty(kPropViewShownToken, &shown, nullptr, false) >= 0 &&
                TToken::IsToken(&shown)) {
                CObject* object = **TToken::Verify(&shown);
                if (CObject::IsA(object, kCActorClassTag) &&
                    static_cast<CActor*>(object)->FindBehavior(kCPrintHandlerClassTag))
                    return static_cast<CActor*>(object);
            }
            TViewIterator* it = view->SubViews(0, nullptr);
            for (CView* sub = nullptr; it && it->PlusPlus(&sub);)
                next.push_back(sub);
            if (it) it->Release();
        }
        level = std::move(next);
    }
    return nullptr;
}

namespace {

// A failure with no text of its own, told as the program's unexpected error.
class CUntoldPrintFailure final : public CException {
public:
    CStr* ErrorText(TMessage* message, uint16_t flags) override {
        return WrapInTaskSentence(AcquireProgramString(kStringListGeneric, kGenericUnexpectedError),
                                  message, flags);
    }
};

// A print that fails tells the user why, also when what failed passes silently elsewhere (a
// value in a form nothing converts, a failure without a text): only a cancellation ends a print
// quietly. Answers the failure to throw on, `e` or what stands for it.
CException* ToldPrintFailure(CException* e) {
    if (e->IsA(kCCancelExceptionClassTag)) return e;
    CException* told = nullptr;
    if (e->IsA(kCConversionExceptionClassTag)) {
        told = new CErrorException(kStatusBadParameterForm);
    } else if (e->IsA(kCMemoryExceptionClassTag)) {
        told = new CErrorException(kStatusOutOfMemory);
    } else if (CStr* text = e->ErrorText(nullptr, kAlertQuiet | kAlertBare)) {
        text->Release();
        return e;
    } else {
        told = new CUntoldPrintFailure;
    }
    e->Release();
    return told;
}

// The command line's request names the document it prints; the others print what the window
// the commands go to shows.
void PrintAsRequested(TMessage* message) {
    if (DispatchToNamed(message, kMsgPrintRequest)) return;
    CObject* told = DefaultTarget();
    CWindow* window = TargetWindow(told);
    if (CActor* printed = window ? PrintedIn(window) : nullptr) {
        TempRef<CActor> held(printed);
        printed->AddRef();
        message->SetReceiver(nullptr);
        const int32_t status = printed->Message(message);
        if (status < 0 && status != kStatusNotHandled) ThrowError(status);
        if (status != kStatusNotHandled) return;
    }
    if (CDocument* document = window ? WindowDocument(window) : nullptr) told = document;
    if (!told) told = gApplication;
    if (!told) return;
    message->SetFlag(kMsgFlagPassOn, true);
    const int32_t status = told->Message(message);
    if (status < 0 && status != kStatusNotHandled) ThrowError(status);
}

// A print request that names nothing (File > Print…, Ctrl+P) prints what the window the
// commands go to shows (its layout, not the text the caret stands in); without such a window it
// goes where any message without a target goes, to the document that says it cannot print.
void DispatchPrintRequest(TMessage* message, uint32_t) {
    if (message->IsQuery()) {
        // A request that names its document is the document's to answer; one that names
        // nothing prints what the window shows, and a window that shows nothing with a print
        // handler (a button's, a sound's) prints nothing: its document would pass the request
        // to that same window.
        RefuseWithoutDocument(message);
        if (NamesItsTarget(message)) return;
        CWindow* window = TargetWindow(DefaultTarget());
        if (!PrintedIn(window)) ThrowError(kStatusNotAvailable);
        return;
    }
    try {
        PrintAsRequested(message);
    } catch (CException* e) {
        throw ToldPrintFailure(e);
    }
}

TMsgReg sPrintRequestDispatch(kMsgPrintRequest, &DispatchPrintRequest);
TMsgReg sPrintRequestQueryDispatch(kMsgPrintRequest | kMsgQueryBit, &DispatchPrintRequest);

// File > Page Setup…: the page setup of what the window the commands go to prints; without such
// a window the command is not available.
void DispatchPageSetup(TMessage* message, uint32_t) {
    CWindow* window = TargetWindow(DefaultTarget());
    CActor* printed = window ? PrintedIn(window) : nullptr;
    CBehavior* handler = printed ? printed->FindBehavior(kCPrintHandlerClassTag) : nullptr;
    if (!handler) ThrowError(kStatusNotAvailable);
    if (message->IsQuery()) return;
    TempRef<CActor> held(printed);
    printed->AddRef();
    RunPageSetup(static_cast<CPrintHandler*>(handler), WindowDocument(window));
}

TMsgReg sPageSetupDispatch(kMsgPageSetup, &DispatchPageSetup);
TMsgReg sPageSetupQueryDispatch(kMsgPageSetup | kMsgQueryBit, &DispatchPageSetup);

// File > Statistics Settings…: which components of the document of the window the commands go
// to count in its statistics; not available without such a document, or for one that keeps no
// statistics settings.
void DispatchStatSettings(TMessage* message, uint32_t) {
    CWindow* window = TargetWindow(DefaultTarget());
    CDocument* document = window ? WindowDocument(window) : nullptr;
    if (!document || document->GetProperty(kPropStatisticsList, nullptr, nullptr, false) < 0)
        ThrowError(kStatusNotAvailable);
    if (message->IsQuery()) return;
    RunStatSettings(document);
}

TMsgReg sStatSettingsDispatch(kMsgStatisticsSettings, &DispatchStatSettings);
TMsgReg sStatSettingsQueryDispatch(kMsgStatisticsSettings | kMsgQueryBit, &DispatchStatSettings);

// The document's window, made when the document is shown and has none.
CWindow* MakeDocumentWindow(CMivoDocument* document) {
    if (!TheDesktop() || !document) return nullptr;
    auto* window = new CWindow(nullptr, kDocumentWindowKind);
    TempRef<CWindow> made(window);
    try {
        window->SetDocumentWindow(true);
        window->SetPanelFlags(
            static_cast<uint16_t>(window->PanelFlags() | kPanelFlagDocumentTarget));
        window->SetWindowData(document);
        document->SetWindow(window, true);
        window->SetNextActor(document);
        // A context target lets the window become the target window when it is activated, so
        // that commands go to it and through it to its document.
        TempRef<CContextTarget> target(new CContextTarget(window, window));
        window->SetContextTarget(target.Get());
        TempRef<CStr> title(new CStr(document->DisplayName(0).c_str()));
        window->Init(0, title.Get());
        window->SetSizeDirect(
            TPoint(IntToFixed(kDocumentWindowWidth), IntToFixed(kDocumentWindowHeight)));
        window->SetVisible(true);
        CMenuHandler::WindowsChanged();
    } catch (...) {
        sDocumentWindows.CloseWindow(window);
        throw;
    }
    return window;
}

void OpenDocumentWindow(CMivoDocument* document, uint16_t) {
    MakeDocumentWindow(document);
}

// The bytes of a value of the record that are exactly `length` long.
bool StateBytes(const TRecord* state, uint32_t tag, uint32_t type, void* out, int32_t length) {
    TempRef<TValue> value(state->LookupElement(tag));
    if (!value || value->typeId != type) return false;
    if (IsInlineType(type)) {
        if (InlineWidth(type) != length) return false;
        const uintptr_t payload = value->payload;
        if (length == 4) {
            const auto word = static_cast<uint32_t>(payload);
            std::memcpy(out, &word, 4);
            return true;
        }
        return false;
    }
    if (value->size != length || !value->payload) return false;
    std::memcpy(out, reinterpret_cast<const void*>(value->payload), static_cast<size_t>(length));
    return true;
}

// The rulers a state record names for the window: the descriptions across and down and the zero
// point. What the window's rulers refuse keeps what they had.
void ApplyRulerState(CWindow* window, const TRecord* record) {
    for (const uint32_t tag : {kPropRulerDescH, kPropRulerDescV}) {
        TempRef<TValue> desc(record->LookupElement(tag));
        if (desc && desc->Type() == kTypeRulerDescIndex)
            window->SetProperty(tag, desc.Get(), nullptr);
    }
    TPoint zeros;
    if (StateBytes(record, kElemRulerZeros, kTypeRulerZeros, &zeros, sizeof zeros)) {
        const TValue across(kTypeFixed, uintptr_t(uint32_t(zeros.x)));
        const TValue down(kTypeFixed, uintptr_t(uint32_t(zeros.y)));
        window->SetProperty(kPropRulerZeroH, &across, nullptr);
        window->SetProperty(kPropRulerZeroV, &down, nullptr);
    }
}

// A window showing the element (a component's own window, else the document's), placed where
// the state record says: its size in pixels, its placement on the screen and its rulers.
CObject* OpenWindowWithState(CMivoDocument* document, CObject* shown, const TValue* state) {
    CObject* made = nullptr;
    if (shown != document && CObject::IsA(shown, kCMivoComponentClassTag))
        made = static_cast<CMivoComponent*>(shown)->MakeWindow(0, nullptr);
    else
        made = MakeDocumentWindow(document);
    if (!CObject::IsA(made, kCWindowClassTag)) return made;
    auto* window = static_cast<CWindow*>(made);
    if (state && state->typeId == kTypeRecord && state->RecordType() != 0) {
        const auto* record = static_cast<const TRecord*>(state);
        int16_t extent[2] = {0, 0};
        TIntPoint size;
        const bool sized =
            StateBytes(record, kElemWindowSize, kTypeWindowSize, extent, sizeof extent) &&
            extent[0] > 0 && extent[1] > 0;
        if (sized) {
            size.x = extent[0];
            size.y = extent[1];
            window->SetSizeDirect(TPoint(IntToFixed(size.x), IntToFixed(size.y)));
        }
        uint8_t stored[kStoredWindowPosSize];
        TWindowPos pos;
        const bool placed =
            StateBytes(record, kElemWindowPos, kTypeWindowPos, stored, sizeof stored);
        if (placed) pos = ReadStoredWindowPos(stored, false);
        window->SetInitialPlacement(sized ? &size : nullptr, placed ? &pos : nullptr);
        try {
            ApplyRulerState(window, record);
        } catch (CException* e) {
            e->Release(); // the rulers keep the document's descriptions
        }
    }
    CMenuHandler::WindowsChanged();
    return window;
}

// A save keeps the document's windows: every window on the screen that shows a content gets an
// entry of the persistent-window list when it has none and writes its state there (place, size
// and what its views keep: scroll, zoom, selections). Answers the last such window but the
// inventory, for the document's thumbnail.
CObject* SavePersistentWindows(CMivoDocument* document) {
    const std::vector<CObject*>* windows = document->WindowList();
    if (!windows) return nullptr;
    CObject* last = nullptr;
    for (CObject* object : std::vector<CObject*>(*windows)) {
        CWindow* window = AsWindow(object);
        if (!window || (window->WindowFlags() & kWindowFlagHidden)) continue;
        TAddress address;
        if (!VLGetWindowContentAddress(window, &address) || address.IsEmpty()) continue;
        try {
            if (window->PersListIndex() == 0)
                window->SetPersListIndex(
                    static_cast<int16_t>(document->CreatePersWindow(&address)));
            window->SavePersState(nullptr);
        } catch (CException* e) {
            e->Release(); // the document is saved all the same; this window opens as new
        }
        if (window->Tag() != kInventoryWindowTemplate) last = window;
    }
    return last;
}

const struct TDocumentWindowsInstaller {
    TDocumentWindowsInstaller() {
        SetDocumentWindows(&sDocumentWindows);
        CMivoDocument::TDocumentServices services = CMivoDocument::DocumentServices();
        // The inventory window; where it cannot be made (no template), the plain document
        // window, so that the document has a window.
        services.openInventory = [](CMivoDocument* document, uint16_t how) {
            try {
                OpenInventoryWindow(document, how);
                return;
            } catch (CException* e) {
                e->Release();
            }
            OpenDocumentWindow(document, how);
        };
        services.makeInventoryWindow = &MakeInventoryWindow;
        // A component opens its own window as the inventory's open command asks it (kind 0);
        // one that cannot shows the document's window instead.
        services.openComponentWindow = [](CMivoDocument* document, CObject* component) {
            if (CObject::IsA(component, kCMivoComponentClassTag)) {
                try {
                    static_cast<CMivoComponent*>(component)->OpenMsg(nullptr, nullptr, 0);
                    CMenuHandler::WindowsChanged();
                    return;
                } catch (CException* e) {
                    e->Release();
                }
            }
            document->OpenInv(0);
        };
        services.openWindowWithState = &OpenWindowWithState;
        SetAskPageScopes(&AskPageScopes);
        // A print request of the command line goes to the document: what prints is what its
        // window shows, as for File > Print….
        services.frontWindow = [](CMivoDocument* document) -> CObject* {
            const std::vector<CObject*>* windows = document->WindowList();
            if (!windows) return nullptr;
            for (CObject* object : *windows)
                if (CWindow* window = AsWindow(object))
                    if (CActor* printed = PrintedIn(window)) return printed;
            return nullptr;
        };
        CMivoDocument::SetDocumentServices(services);
    }
} sDocumentWindowsInstaller;

} // namespace

void KeepDocumentWindowsOnSave(bool keep) {
    CMivoDocument::TSaveServices saving = CMivoDocument::SaveServices();
    saving.savePersistentWindows = keep ? &SavePersistentWindows : nullptr;
    CMivoDocument::SetSaveServices(saving);
}
