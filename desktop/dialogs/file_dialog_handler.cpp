/*
 * Runs the system's open and save dialogs for a framework dialog behaviour and stores the chosen
 * files in the target's result property. PrepareDialog gathers defaults from the target; RunDialog
 * builds name, title, filters and folder, fills the request and waits in the system call on the
 * main thread. Meanwhile WinHookProc routes the dialog's messages to HookProc, which sets up the
 * wrapper window and the extension view at the start and takes them down on destroy. The request
 * points into the handler's own strings and buffers, which are members so that they outlive the
 * call.
 */
#include "desktop/dialogs/file_dialog_handler.h"

#include <algorithm>
#include <cstring>

#include "components/commands/command.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/os_error.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/strings/string_list.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_messages.h"
#include "host/window/window_calls.h"
#include "desktop/dialogs/dialog_registry.h"
#include "desktop/dialogs/file_dialog_extension.h"
#include "desktop/dialogs/file_dialog_template.h"
#include "desktop/dialogs/folder_dialog_handler.h"
#include "desktop/windows/win_sorvex_window.h"
#include "desktop/window_procedures/window_proc_registry.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "storage/documents/document.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"
#include "ui/desktop/desktop.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

namespace Sorvex::Win {

TClass CWinDialogHandler::sClass(kCWinDialogHandlerClassTag, kCPlfmDialogHandlerClassTag, 0,
                                 &CWinDialogHandler::RegisterClass);
TClass CWinFileDialogHandler::sClass(kCWinFileDialogHandlerClassTag, kCWinDialogHandlerClassTag, 0,
                                     &CWinFileDialogHandler::RegisterClass);

namespace {

// The exception alert flag of the hook: no task text.
constexpr uint16_t kHookAlertFlags = 2;
// The size of the open-file request the dialogs are given.
constexpr uint32_t kOpenFileRequestBytes = 88;
// The command's filter text, and the flag of its perform for a filter change.
constexpr uint32_t kPropCommandFilterText = 0x33401A;
constexpr int16_t kCommandFilterVariant = 64;

std::u16string ListString(int32_t index) {
    TStringList list(kDialogStringList, nullptr);
    CStr text;
    list.GetString(index, &text);
    return text.ToUTF16();
}

// The string of a target's property; false when it has none.
bool StringProperty(CObject* target, uint32_t tag, std::u16string* out) {
    if (!target) return false;
    TValue value;
    // A false answer leaves the output untouched, which lets callers try one property after
    // another; a string that is present but empty still counts as found.
    if (target->GetProperty(tag, &value, nullptr, false) < 0 || value.IsEmpty()) return false;
    CStr* text = value.AcquireStr();
    if (!text) return false;
    *out = text->ToUTF16();
    text->Release();
    return true;
}

// The string a value carries; false for none.
bool StringOfValue(const TValue* value, std::u16string* out) {
    if (!value || value->IsEmpty()) return false;
    CStr* text = value->AcquireStr();
    if (!text) return false;
    *out = text->ToUTF16();
    text->Release();
    return true;
}

// The extension comes without its dot, and ASCII letters match in either case: for "Plan.PDF" and
// "pdf" the dot is looked for at 8 - 3 - 1 = 4. Letters outside ASCII must match exactly, and an
// empty extension matches nothing.
bool EndsWithExtension(const std::u16string& name, const std::u16string& extension) {
    if (extension.empty() || name.size() < extension.size() + 1) return false;
    const size_t dot = name.size() - extension.size() - 1;
    if (name[dot] != u'.') return false;
    for (size_t i = 0; i < extension.size(); ++i) {
        char16_t a = name[dot + 1 + i], b = extension[i];
        if (a < 0x80) a = static_cast<char16_t>(std::tolower(a));
        if (b < 0x80) b = static_cast<char16_t>(std::tolower(b));
        if (a != b) return false;
    }
    return true;
}

// The system's filter list is a run of zero-terminated pairs, the shown text and then its pattern;
// a missing zero would shift the entries after it.
void AppendFilter(std::u16string* filters, const std::u16string& display,
                  const std::u16string& pattern) {
    *filters += display;
    *filters += u'\0';
    *filters += pattern;
    *filters += u'\0';
}

// Messages to the dialog go out bracketed for the loom: other program threads may run while
// the window layer works.
LRESULT SendToDialog(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (gLoom) gLoom->AboutToSendMessage();
    const LRESULT answer = SendMessageW(window, message, wParam, lParam);
    if (gLoom) gLoom->AfterSendMessage();
    return answer;
}

// A text buffer's text: UTF-16, or single bytes in Windows Latin-1.
std::u16string TextOfBuffer(const TTextBuffer& buffer) {
    if (buffer.UnitWidth() == 2) return std::u16string(buffer.Units());
    std::u16string text;
    for (int32_t i = 0; i < buffer.Size(); ++i)
        text += static_cast<char16_t>(buffer.Data()[i]);
    return text;
}

std::u16string TextOfWindow(HWND window) {
    if (!window) return {};
    // One unit more than the reported length, for the closing zero. The text is then cut to what
    // was really copied, as the reported length may be larger.
    std::u16string text(static_cast<size_t>(std::max(GetWindowTextLengthW(window), 0)) + 1, u'\0');
    text.resize(static_cast<size_t>(
        std::max(GetWindowTextW(window, text.data(), static_cast<int32_t>(text.size())), 0)));
    return text;
}

// The platform side of a framework window (its window implementation), or null.
CWinSorvexWindow* PlatformSideOf(CWindow* window) {
    return window ? dynamic_cast<CWinSorvexWindow*>(window->FindBehavior(kCWinSorvexWindowClassTag))
                  : nullptr;
}

CDesktop* Desktop() {
    return gDesktop && gDesktop->IsA(kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop)
                                                        : nullptr;
}

} // namespace

std::u16string FilledDialogText(const std::u16string& text, CObject* target) {
    CStr filled(text.c_str());
    filled.ProcessParams(nullptr, target, nullptr, 0);
    return filled.ToUTF16();
}

// Each step has a fallback: the modal window before the modeless front one, and the desktop's own
// window when none was found or the one found has no native window. Without a desktop the dialog
// gets no owner.
HWND DialogOwnerWindow(TDialogOwner which) {
    CDesktop* desktop = Desktop();
    if (!desktop) return nullptr;
    CWindow* window = nullptr;
    if (which == TDialogOwner::kFront) {
        window = desktop->FrontWindow();
    } else if (which == TDialogOwner::kModalThenFront) {
        window = desktop->ModalWindow();
        if (!window) window = desktop->ModelessFrontWindow();
    }
    if (window && window->WinWindow()) return window->WinWindow();
    return desktop->AppWindow();
}

// ---- CWinDialogHandler ----

intptr_t CWinDialogHandler::WinHookProc(HWND dialog, uint32_t message, WPARAM wParam,
                                        LPARAM lParam) {
    // The system calls this without an object. The first message brings the request, whose
    // lCustData is the handler, and it is stored in the dialog's user data for the messages that
    // follow. Messages that come earlier, or after CloseDlogExt has zeroed the slot, find no
    // handler and answer 0, which leaves them to the dialog.
    CWinDialogHandler* handler = nullptr;
    if (message == kWMInitDialog) {
        const auto* request = reinterpret_cast<const OPENFILENAMEW*>(lParam);
        handler = request ? reinterpret_cast<CWinDialogHandler*>(request->lCustData) : nullptr;
        if (handler) SetWindowLongPtrW(dialog, kGWLUserData, reinterpret_cast<LONG_PTR>(handler));
    } else {
        handler = reinterpret_cast<CWinDialogHandler*>(GetWindowLongPtrW(dialog, kGWLUserData));
    }
    if (!handler) return 0;
    // No exception may unwind through the system code that called the hook, so it ends here: a
    // program exception is shown and released, another kind is dropped.
    try {
        return handler->HookProc(dialog, message, wParam, lParam);
    } catch (CException* e) {
        e->ErrorAlert(nullptr, kHookAlertFlags);
        e->Release();
    } catch (...) {
    }
    return 0;
}

CWinDialogHandler::~CWinDialogHandler() {
    LeavePanel();
}

CPanel* CWinDialogHandler::Panel() const {
    CPlfmDialogBehavior* behaviour = Owner();
    CActor* actor = behaviour ? behaviour->Actor() : nullptr;
    return actor && actor->IsA(kCPanelClassTag) ? static_cast<CPanel*>(actor) : nullptr;
}

void CWinDialogHandler::EnterPanel() {
    CPanel* panel = Panel();
    if (!panel || !panel->IsA(kCWindowClassTag) || !static_cast<CWindow*>(panel)->Modality())
        return;
    auto* access =
        static_cast<ISorvexWindowAccess*>(panel->AcquireInterface(IID_ISorvexWindowAccess));
    if (!access) return;
    // Two references are held while the panel is entered: the one AcquireInterface brought, kept
    // in panelAccess, and the registry's. LeavePanel gives back both, and runs first here so that
    // entering twice does not lose the earlier pair.
    LeavePanel();
    panelAccess = access; // the reference the answer brought
    EnterDialogPanel(panelAccess);
}

void CWinDialogHandler::LeavePanel() {
    if (!panelAccess) return;
    // The registry's reference goes first; the handler's own keeps the object alive until the next
    // line.
    RemoveDialogPanel(panelAccess);
    panelAccess->Release();
    panelAccess = nullptr;
}

void CWinDialogHandler::PassToPanel(uint32_t message, WPARAM wParam, LPARAM lParam) {
    CPanel* panel = Panel();
    if (!panel || !dialogFrame) return;
    TempRef<IWindowProcRegistry> registry(
        static_cast<IWindowProcRegistry*>(panel->AcquireInterface(IID_IWindowProcRegistry)));
    // Only the panel's own procedures hear it: the dialog's procedure is the dialog's.
    if (registry) registry->Dispatch(dialogFrame, message, wParam, lParam, kWindowProcNoDefault);
}

intptr_t CWinDialogHandler::HookProc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kWMInitDialog:
        dialogWindow = dialog;
        dialogFrame = GetParent(dialog);
        // PrepareDlogExt has to come before EnterPanel: it may attach the behaviour to the modal
        // wrapper window, and Panel finds that window through the behaviour's actor. It also uses
        // the two handles set above.
        PrepareDlogExt();
        EnterPanel();
        if (gApplication) gApplication->DeliverNotifications();
        return 1;
    case kWMPaint:
    case kWMDrawItem:
    case kWMMeasureItem:
    case kWMMouseMove:
    case kWMLButtonDown:
    case kWMLButtonUp:
    case kWMRButtonDown:
    case kWMRButtonUp:
        PassToPanel(message, wParam, lParam);
        return 0;
    case kWMCommand:
        // Remembered until kWMDestroy, where a cancelled dialog must not perform the panel.
        if ((wParam & 0xFFFF) == static_cast<WPARAM>(kIdCancel)) cancelled = 1;
        PassToPanel(message, wParam, lParam);
        if (gApplication) gApplication->DeliverNotifications();
        return 0;
    case kWMDestroy: {
        // The dialog ends whatever the panel's perform does: its end runs on every path.
        LeavePanel();
        // A program exception from the panel is held back until CloseDlogExt has let go of the
        // window. It is then thrown on to WinHookProc, which shows it, so it does not reach the
        // caller of RunDialog.
        CException* failure = nullptr;
        try {
            if (!cancelled && DialogAccepted())
                if (CPanel* panel = Panel()) panel->Perform(0);
            PassToPanel(message, wParam, lParam);
        } catch (CException* e) {
            failure = e;
        }
        CloseDlogExt();
        if (failure) throw failure;
        return 0;
    }
    default:
        return 0;
    }
}

void CWinDialogHandler::CloseDlogExt() {
    // Zeroing the slot cuts the hook off: later messages of this window find no handler in
    // WinHookProc.
    if (dialogWindow) SetWindowLongPtrW(dialogWindow, kGWLUserData, 0);
    dialogWindow = nullptr;
}

// ---- CWinFileDialogHandler ----

CWinFileDialogHandler::CWinFileDialogHandler(CPlfmDialogBehavior* owner, uint32_t result,
                                             CCommand* givenCommand, CStr* givenTitle,
                                             uint32_t givenOptions)
    : CWinDialogHandler(owner), resultProperty(result ? result : kPropDefaultResult),
      options(givenOptions) {
    // Title and command are counted here and released in the destructor, though the command may go
    // sooner, in CloseDlogExt. A result of 0 has already become kPropDefaultResult above.
    if (givenTitle) {
        givenTitle->AddRef();
        title = givenTitle;
    }
    if (givenCommand) {
        givenCommand->AddRef();
        command = givenCommand;
    }
}

CWinFileDialogHandler::~CWinFileDialogHandler() {
    if (title) title->Release();
    if (command) command->Release();
    // Still set here means that CloseDlogExt has not run since the wrapper was made.
    if (wrapper) {
        wrapper->CloseWindow(0);
        wrapper->Release();
    }
    if (extensionView) extensionView->Release();
    if (okText) okText->Release();
}

int16_t CWinFileDialogHandler::Kind() const {
    const auto* behaviour = dynamic_cast<const CFileDialogBehavior*>(Owner());
    return behaviour ? behaviour->FileDialogKind() : 0;
}

// Filter indexes count from 1. The kind that puts the all-files entry first pushes the caller's
// filters down by one, so 2 is shown as 3, while 0, no choice, becomes 1, the all-files entry
// itself.
uint32_t CWinFileDialogHandler::ShownFilterIndex(int16_t kind, uint32_t index) {
    if (kind != kFileDialogOpenAllFiles) return index;
    return index != 0 ? index + 1 : 1;
}

std::u16string CWinFileDialogHandler::SaveBufferName(const std::u16string& name,
                                                     const std::u16string& extension) {
    // With "pdf", the name "Plan.PDF" is cut to "Plan" and comes back as "Plan.pdf", so the
    // extension stands there once and in the given spelling. Without an extension the name is
    // returned as it is.
    std::u16string out = name;
    if (!extension.empty() && EndsWithExtension(out, extension)) {
        out.resize(out.size() - extension.size() - 1);
    } else if (!extension.empty()) {
        // A saved document's name ends in the program's own extension: a file of another
        // format (an export, a template) takes that format's in its place, not behind it.
        out = WithoutDocumentExtension(out);
    }
    if (!extension.empty()) out += u"." + extension;
    return out;
}

void CWinFileDialogHandler::PrepareDialog(TMessage* message) {
    CPlfmDialogBehavior* behaviour = Owner();
    if (!behaviour) ThrowError(kStatusMissing);
    CPlfmDialogHandler::PrepareDialog(message);
    CObject* target = behaviour->Target();
    if (!target) return;
    // What the handler already has wins: each value is read from the target only while it is still
    // missing here. The file name and the default extension are asked for in save dialogs only.
    if (!title) {
        std::u16string text;
        if (StringProperty(target, kPropDialogTitle, &text)) title = new CStr(text.c_str());
    }
    if (initialLocation.IsEmpty())
        target->GetProperty(kPropFileFolder, &initialLocation, nullptr, false);
    if (SaveKind()) {
        if (fileName.empty()) StringProperty(target, kPropDialogFileName, &fileName);
        if (!hasDefaultExtension)
            hasDefaultExtension =
                StringProperty(target, kPropDialogDefaultExtension, &defaultExtension);
    }
}

void CWinFileDialogHandler::BuildExtensionView() {
    CPlfmDialogBehavior* behaviour = Owner();
    if (!behaviour) return;
    // The behaviour is asked until it answers null, so nothing it offers is left behind. The first
    // view is kept together with its reference; whatever else was made is released at once,
    // further views included.
    while (CObject* made = behaviour->AcquireConstructor()) {
        if (!extensionView && made->IsA(kCViewClassTag)) {
            extensionView = static_cast<CView*>(made);
            continue;
        }
        made->Release();
    }
}

// Filters come from the first source that applies: the command, then the behaviour's own formats,
// then the target's file types. The default entry near the end is for the case that no source
// answered; an empty answer is not replaced by it.
void CWinFileDialogHandler::BuildFilters() {
    filterText.clear();
    filterIndex = 0;
    std::u16string listed;
    bool gave = false; // a command or a list was asked (even when it gave nothing)
    CObject* target = Owner() ? Owner()->Target() : nullptr;
    if (command) {
        gave = true;
        // The command's filters: its filter text and its selected filter.
        std::u16string text;
        if (StringProperty(command, kPropCommandFilterText, &text)) listed = text;
        // Every pair ends with its zero, also the command's last one.
        if (!listed.empty() && listed.back() != u'\0') listed += u'\0';
        int16_t selected = 0;
        const int32_t* selection = command->CurrentSelectionList(&selected);
        // The index is set only when there are filters and the selection is positive; otherwise it
        // stays 0.
        if (!listed.empty() && selection && selected > 0 && selection[0] > 0)
            filterIndex = static_cast<uint32_t>(selection[0]);
    } else if (Owner() && Owner()->FileFilter(&listed, &filterIndex)) {
        // The behaviour's own formats.
        gave = true;
    } else if (target) {
        TValue types;
        if (target->GetProperty(kPropDialogFileTypes, &types, nullptr, false) >= 0 &&
            !types.IsEmpty()) {
            gave = true;
            std::u16string patterns;
            const int32_t n = TValueList::CountOf(&types);
            for (int32_t i = 1; i <= n; ++i) {
                // Either branch gives a reference that the Release at the end of the loop returns:
                // a lone value is wrapped in a copy, a list hands out its element.
                TValue* element = n == 1 && types.IsSingleValue()
                                      ? new TValue(types)
                                      : static_cast<const TValueList*>(&types)->NthElement(i);
                if (!element) continue;
                const uint32_t type = element->Type();
                if (type == kFileTypeValueType && element->payload) {
                    const auto* fileType = reinterpret_cast<const TFileType*>(element->payload);
                    const std::u16string extension = TextOfBuffer(fileType->Extension());
                    // The extension "pdf" adds a shown text that ends in "(*.pdf)" and the pattern
                    // "*.pdf".
                    AppendFilter(&listed,
                                 ListString(kStringExtensionFilter) + u" (*." + extension + u")",
                                 u"*." + extension);
                    if (!patterns.empty()) patterns += u';';
                    patterns += u"*." + extension;
                    // The first type listed also supplies the default extension, unless one was
                    // set before; later types do not replace it.
                    if (!hasDefaultExtension) {
                        defaultExtension = extension;
                        hasDefaultExtension = true;
                    }
                } else if ((type & ~kTypeArrayBit) == kTypeResSpec) {
                    TResSpec spec;
                    element->GetResSpec(&spec);
                    CStr filter, extensions, defaultOne;
                    if (GetFileTypesFromRes(&spec, 1, nullptr, &filter, &extensions, &defaultOne) >
                        0) {
                        // The resource's filter text goes in as it is, so it has to bring the
                        // zeros of its pairs itself. Its default extension follows the same rule
                        // as above: it counts only while none is set.
                        listed += filter.ToUTF16();
                        if (!hasDefaultExtension && defaultOne.ByteLength() > 0) {
                            defaultExtension = defaultOne.ToUTF16();
                            hasDefaultExtension = true;
                        }
                    }
                }
                element->Release();
            }
            if (n > 0) filterIndex = 1;
        }
    }
    const int16_t kind = Kind();
    // The all-files entry goes in front and the index moves with it: the target's first type,
    // index 1, is shown as 2. With nothing listed, the all-files entry is the one selected.
    if (kind == kFileDialogOpenAllFiles) {
        AppendFilter(&filterText, ListString(kStringAllFiles) + u" (*.*)", u"*.*");
        filterText += listed;
        filterIndex = listed.empty() ? 1 : ShownFilterIndex(kind, filterIndex);
    } else if (!listed.empty()) {
        filterText = listed;
    } else if (!gave) {
        // No source answered, so a single entry is made: the default extension if there is one,
        // else all files.
        if (hasDefaultExtension && !defaultExtension.empty())
            AppendFilter(&filterText,
                         ListString(kStringExtensionFilter) + u" (*." + defaultExtension + u")",
                         u"*." + defaultExtension);
        else
            AppendFilter(&filterText, ListString(kStringAllFiles) + u" (*.*)", u"*.*");
        filterIndex = 1;
    }
    if (kind == kFileDialogPickLocation) filterText += u' ';
    filterText += u'\0'; // the list's closing zero (the pairs brought their own)
}

std::u16string CWinFileDialogHandler::TitleText() {
    std::u16string text;
    CObject* target = Owner() ? Owner()->Target() : nullptr;
    // A title held by the handler wins, then the target's title, then its prompt. If all are
    // empty, RunDialog passes null and the system shows its own title.
    if (title)
        text = title->ToUTF16();
    else if (!StringProperty(target, kPropDialogTitle, &text))
        StringProperty(target, kPropDialogPrompt, &text);
    return text.empty() ? text : FilledDialogText(text, target);
}

std::u16string CWinFileDialogHandler::InitialFolder() {
    std::u16string folder;
    if (initialLocation.payload) {
        CStr path;
        if (initialLocation.Type() == kDirSpecValueType) {
            reinterpret_cast<const TDirSpec*>(initialLocation.payload)->Path(&path);
            folder = path.ToUTF16();
        } else if (initialLocation.Type() == kFileSpecValueType) {
            reinterpret_cast<const TFileSpec*>(initialLocation.payload)->GetPathOnly(&path);
            folder = path.ToUTF16();
        }
    }
    // The location serves one run. Emptied here, it is read anew from the target by the next
    // PrepareDialog.
    initialLocation.Dispose();
    return folder;
}

void CWinFileDialogHandler::RunDialog() {
    // The view of an earlier run has to go first, because BuildExtensionView keeps a view only
    // while the field is null.
    if (extensionView) {
        extensionView->Release();
        extensionView = nullptr;
    }
    BuildExtensionView();

    // The file buffer: empty, or the save name with the default extension once.
    fileBuffer.assign(kFileBufferUnits, u'\0');
    if (SaveKind()) {
        std::u16string name =
            SaveBufferName(fileName, hasDefaultExtension ? defaultExtension : u"");
        // One unit stays free for the closing zero. The buffer was filled with zeros above, so a
        // shorter name is terminated as well.
        if (name.size() >= kFileBufferUnits) name.resize(kFileBufferUnits - 1);
        std::copy(name.begin(), name.end(), fileBuffer.begin());
    }
    titleText = TitleText();
    BuildFilters();
    initialFolder = InitialFolder();

    // The request takes bare pointers, so the texts had to be complete before this point:
    // rebuilding one afterwards could leave its pointer dangling.
    request = OPENFILENAMEW{};
    request.lStructSize = kOpenFileRequestBytes;
    request.lpstrFile = fileBuffer.data();
    request.nMaxFile = kFileBufferUnits;
    request.lpstrFilter = filterText.c_str();
    request.nFilterIndex = filterIndex;
    request.lpstrTitle = titleText.empty() ? nullptr : titleText.c_str();
    request.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
    request.lpstrDefExt = hasDefaultExtension ? defaultExtension.c_str() : nullptr;
    // WinHookProc reads this back as a CWinDialogHandler pointer, so that base has to stay at the
    // start of the object.
    request.lCustData = reinterpret_cast<LPARAM>(this);
    request.lpfnHook = &CWinDialogHandler::WinHookProc;
    if (extensionView) {
        extensionTemplate = MakeFileDialogExtensionTemplate(extensionView);
        // The template is passed as memory and not as a resource name: hInstance carries its
        // bytes, and kOFNEnableTemplateHandle below tells the dialog to read them that way.
        request.hInstance = extensionTemplate.data();
        request.templateSize = extensionTemplate.size();
    }
    request.Flags =
        kOFNEnableSizing | kOFNFileMustExist | kOFNEnableHook | kOFNExplorer | kOFNOverwritePrompt;
    if (extensionView) request.Flags |= kOFNEnableTemplateHandle;
    // An open dialog takes several files, which is why FilesOfBuffer must read both forms of the
    // buffer. Its read-only box stays hidden unless the options ask for it.
    if (SaveKind())
        request.Flags |= kOFNHideReadOnly;
    else
        request.Flags |=
            kOFNAllowMultiSelect | (options & kFileDialogKeepReadOnly ? 0 : kOFNHideReadOnly);

    CThread* thread = gLoom ? gLoom->ThisThread() : nullptr;
    // Cancelling the thread is held off for the length of the dialog; cleanUp allows it again, on
    // the normal path and on the exception path.
    if (thread) thread->AbleCancel(false);
    // The marks of an earlier run are wiped, since this run's outcome is read from them.
    accepted = 0;
    fileOkHeard = false;
    okPressed = 0;
    cancelled = 0;
    auto cleanUp = [&] {
        // The request itself stays, because Perform reads its offset and flags, but pointers to
        // data that is cleared here or rebuilt by the next run are dropped.
        request.lpstrInitialDir = nullptr;
        request.lpstrFilter = nullptr;
        request.hInstance = nullptr;
        request.templateSize = 0;
        extensionTemplate.clear();
        if (thread) thread->AbleCancel(true);
    };
    try {
        BOOL chosen = 0;
        uint32_t error = 0;
        const bool save = SaveKind();
        RunOnMainThread([&] {
            // The owner is asked where the windows live.
            request.hwndOwner = DialogOwnerWindow(TDialogOwner::kModalThenFront);
            // The keys go back to the window that had them, chosen or not: a dialog that was
            // cancelled leaves no window of its own to take them.
            const HWND focused = GetFocus();
            chosen = save ? GetSaveFileNameW(&request) : GetOpenFileNameW(&request);
            error = chosen ? 0 : CommDlgExtendedError();
            if (focused && IsWindow(focused) && !GetFocus()) SetFocus(focused);
        });
        if (!chosen) {
            // Code 0 is a plain cancel. The dialog failure code, the general codes below 0x1000
            // and the file dialog's own range from 0x3000 to 0x3FFF become errors; other codes are
            // treated like a cancel.
            if (error == kCDErrDialogFailure || (error != 0 && error < 0x1000) ||
                (error >= 0x3000 && error <= 0x3FFF))
                ThrowOSErr(error);
            // The location picker closes the dialog with a cancel command after setting this mark,
            // so the system's "not chosen" is no cancel in that case.
            if (!accepted) Cancel();
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
}

TValue CWinFileDialogHandler::FilesOfBuffer(const std::u16string& buffer, uint16_t offset) const {
    const size_t firstEnd = std::min(buffer.find(u'\0'), buffer.size());
    TValue result;
    // One file comes as a full path; several come as the folder, a zero, and the names, each with
    // its own zero. The offset of the first name tells them apart. With the folder "C:/Docs" the
    // first zero is at 7 and the offset 8 lies behind it, so the names become "C:/Docs/a.txt" and
    // so on. For the single path "C:/Docs/a.txt" the same offset 8 lies before the zero at 13.
    if (offset > firstEnd) {
        // A multiple selection: the folder, then the names.
        std::u16string folder = buffer.substr(0, firstEnd);
        TValueList list;
        size_t at = firstEnd + 1;
        while (at < buffer.size() && buffer[at] != u'\0') {
            // The last name may reach the buffer's end without a zero; the search then finds
            // nothing, and the minimum turns that into the buffer's size.
            const size_t end = std::min(buffer.find(u'\0', at), buffer.size());
            const std::u16string name = buffer.substr(at, end - at);
            std::u16string path = folder;
            if (path.empty() || path.back() != u'/') path += u'/';
            path += name;
            auto* spec = new TFileSpec;
            spec->Set(path.c_str());
            TValue element(kFileSpecValueType, reinterpret_cast<uintptr_t>(spec));
            list.AddElement(&element, true);
            at = end + 1;
        }
        result = list;
        return result;
    }
    auto* spec = new TFileSpec;
    spec->Set(buffer.substr(0, firstEnd).c_str());
    result.Set(kFileSpecValueType, reinterpret_cast<uintptr_t>(spec));
    return result;
}

void CWinFileDialogHandler::Perform(TMessage*) {
    CObject* target = Owner() ? Owner()->Target() : nullptr;
    if (!target) return;
    const TValue files = FilesOfBuffer(fileBuffer, request.nFileOffset);
    target->SetProperty(resultProperty, &files, nullptr);
    if (Kind() == kFileDialogOpenAllFiles && (request.Flags & kOFNReadOnly)) {
        const TValue readOnly(kTypeTag, kOpenReadOnlyTag);
        target->SetProperty(kPropOpenReadOnly, &readOnly, nullptr);
    }
}

// ---- the open dialog ----

std::u16string CWinFileDialogHandler::DialogPath() const {
    if (!dialogFrame) return {};
    char16_t probe[1] = {};
    // The first call, with room for one unit, serves to learn the size needed, closing zero
    // included; an error comes back negative. The second call fills a buffer of that size, and the
    // text is cut at its zero.
    const LRESULT size =
        SendToDialog(dialogFrame, kCDMGetFilePath, 1, reinterpret_cast<LPARAM>(probe));
    if (size <= 0) return {};
    std::u16string path(static_cast<size_t>(size), u'\0');
    SendToDialog(dialogFrame, kCDMGetFilePath, path.size(), reinterpret_cast<LPARAM>(path.data()));
    path.resize(std::min(path.find(u'\0'), path.size()));
    return path;
}

std::u16string CWinFileDialogHandler::ShownName() const {
    if (!dialogFrame) return {};
    // The name field is looked for under two ids, and ShowName makes the same choice. If neither
    // exists, TextOfWindow gives an empty text.
    HWND field = GetDlgItem(dialogFrame, kFileDialogNameField);
    if (!field) field = GetDlgItem(dialogFrame, kFileDialogOldNameField);
    return TextOfWindow(field);
}

void CWinFileDialogHandler::ShowName(const std::u16string& name) {
    if (!dialogFrame) return;
    const int32_t id = GetDlgItem(dialogFrame, kFileDialogNameField) ? kFileDialogNameField
                                                                     : kFileDialogOldNameField;
    SendToDialog(dialogFrame, kCDMSetControlText, static_cast<WPARAM>(id),
                 reinterpret_cast<LPARAM>(name.c_str()));
}

void CWinFileDialogHandler::SetDefaultExtension(const std::u16string& extension) {
    // The old extension has to come off the shown name before the field is overwritten: "Plan.pdf"
    // is cut to "Plan" and becomes "Plan.txt" for a new "txt", or stays "Plan" for an empty one.
    // Without an open dialog only the stored extension changes, and an empty name field stays
    // empty.
    std::u16string shown = ShownName();
    if (hasDefaultExtension && EndsWithExtension(shown, defaultExtension))
        shown.resize(shown.size() - defaultExtension.size() - 1);
    defaultExtension = extension;
    hasDefaultExtension = !extension.empty();
    if (dialogFrame) {
        SendToDialog(dialogFrame, kCDMSetDefExt, 0,
                     hasDefaultExtension ? reinterpret_cast<LPARAM>(defaultExtension.c_str()) : 0);
        if (!shown.empty()) ShowName(hasDefaultExtension ? shown + u"." + extension : shown);
    }
}

int32_t CWinFileDialogHandler::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                           bool flag) {
    if (tag == kPropDialogResultTag) {
        out->Set(kTypeTag, resultProperty);
        return 0;
    }
    if (tag == kPropDialogSelection && dialogFrame) {
        // The dialog's path; a multiple selection comes as the folder and quoted names.
        const std::u16string path = DialogPath();
        // A quote marks several names, as in C:/Docs/"a.txt" "b.txt". The text is rewritten into
        // the form of the dialog's buffer so that FilesOfBuffer can read it: the folder loses its
        // trailing slash, "C:/Docs" gets its zero at 7, and the offset becomes 8.
        const size_t quote = path.find(u'"');
        if (quote == std::u16string::npos) {
            *out = FilesOfBuffer(path, 0);
            return 0;
        }
        std::u16string buffer = path.substr(0, quote);
        // A lone slash is kept: it is the root and not a trailing separator.
        while (buffer.size() > 1 && buffer.back() == u'/')
            buffer.pop_back();
        buffer += u'\0';
        const auto offset = static_cast<uint16_t>(std::min<size_t>(buffer.size(), 0xFFFF));
        size_t at = quote;
        while (at < path.size()) {
            const size_t open = path.find(u'"', at);
            if (open == std::u16string::npos) break;
            // A name without its closing quote runs to the end of the text; an empty pair of
            // quotes adds nothing.
            const size_t close = path.find(u'"', open + 1);
            const size_t end = close == std::u16string::npos ? path.size() : close;
            if (end > open + 1) {
                buffer += path.substr(open + 1, end - open - 1);
                buffer += u'\0';
            }
            at = end + 1;
        }
        *out = FilesOfBuffer(buffer, offset);
        return 0;
    }
    return CWinDialogHandler::GetProperty(tag, out, parameter, flag);
}

int32_t CWinFileDialogHandler::SetProperty(uint32_t tag, const TValue* value,
                                           const TValue* parameter) {
    // Only the text properties read the value as a string (the command is an object).
    std::u16string text;
    const bool textTag = tag == kPropDialogOkText || tag == kPropDialogShownName ||
                         tag == kPropDialogDefaultExtension ||
                         tag == kPropDialogDefaultExtensionToo || tag == kPropDialogFileName;
    const bool hasText = textTag && StringOfValue(value, &text);
    switch (tag) {
    case kPropDialogResultTag:
        if (value && !value->IsEmpty()) resultProperty = value->GetTag();
        return kStatusPropertyTaken;
    case kPropDialogOkText:
        if (dialogFrame) {
            HWND ok = GetDlgItem(dialogFrame, kIdOk);
            // The first caption is saved once, before it is overwritten. A value without text
            // brings it back, and the location picker compares the button with it.
            if (!okText) okText = new CStr(TextOfWindow(ok).c_str());
            const std::u16string shown = hasText ? text : okText->ToUTF16();
            SendToDialog(dialogFrame, kCDMSetControlText, kIdOk,
                         reinterpret_cast<LPARAM>(shown.c_str()));
        }
        return kStatusPropertyTaken;
    case kPropDialogCommand: {
        // The new command is acquired before the old one is released, so setting the same command
        // again does not drop its last reference. An empty or null value clears the command.
        CObject* object = value ? value->AcquireObject(kCCommandClassTag) : nullptr;
        if (command) command->Release();
        command = static_cast<CCommand*>(object);
        return kStatusPropertyTaken;
    }
    case kPropDialogShownName:
    case kPropDialogDefaultExtension:
    case kPropDialogDefaultExtensionToo:
    case kPropDialogFileName:
        if (!SaveKind()) return kStatusPropertyRefused;
        if (tag == kPropDialogShownName) {
            ShowName(text);
        } else if (tag == kPropDialogFileName) {
            // A name the user typed is left alone. With the name "Plan" and the extension "pdf", a
            // field that still shows "Plan.pdf" follows the new name "Map" to "Map.pdf", while a
            // typed "Draft" stays. The old form must be built before fileName changes.
            const std::u16string shown = ShownName();
            const std::u16string old =
                SaveBufferName(fileName, hasDefaultExtension ? defaultExtension : u"");
            fileName = text;
            if (shown.empty() || shown == old || shown == fileName)
                ShowName(SaveBufferName(fileName, hasDefaultExtension ? defaultExtension : u""));
        } else {
            SetDefaultExtension(hasText ? text : u"");
        }
        return kStatusPropertyTaken;
    default:
        return CWinDialogHandler::SetProperty(tag, value, parameter);
    }
}

void CWinFileDialogHandler::PrepareDlogExt() {
    CObject* target = Owner() ? Owner()->Target() : nullptr;
    std::u16string text;
    if (StringProperty(target, kPropDialogOkText, &text)) {
        text = FilledDialogText(text, target);
        const TValue value(new CStr(text.c_str()), kTypeCStr);
        // The value took its own reference of the new string.
        reinterpret_cast<CStr*>(value.payload)->Release();
        // Sent through SetProperty and not straight to the button, so that the original caption is
        // saved first.
        SetProperty(kPropDialogOkText, &value, nullptr);
    }
    if (StringProperty(target, kPropDialogCancelText, &text)) {
        text = FilledDialogText(text, target);
        SendToDialog(dialogFrame, kCDMSetControlText, kIdCancel,
                     reinterpret_cast<LPARAM>(text.c_str()));
    }
    // The hook dialog as a window of the framework: the behaviour rides on it and the extension
    // view lives in it. A behaviour already on an actor of its own stays there.
    // It stands for the modal dialog: its platform side takes the hook dialog's handle and
    // makes the window procedures through which the dialog's messages reach the framework.
    // The dialog's own procedure stays: the hook hands those messages on.
    wrapper = new CWindow;
    wrapper->SetModal(true);
    wrapper->SetWinWindow(dialogWindow);
    // A window of kind 0 gets no set-up from Init: the wrapper sets its platform side up here.
    if (IWindowImpl* impl = wrapper->Implementation()) impl->InitWindow(wrapper, 0, nullptr);
    if (CWinSorvexWindow* side = PlatformSideOf(wrapper)) {
        side->SetWinWindow(dialogWindow, true);
        TempRef<IWindowProcRegistry> made(side->CreateWindowProcRegistry(nullptr, false));
    }
    if (CPlfmDialogBehavior* behaviour = Owner(); behaviour && !behaviour->Actor())
        behaviour->AddTo(wrapper);
    if (extensionView) {
        // Join gives the view its window behaviour and the dialog's handle before the view enters
        // the wrapper.
        CWinFileDialogExtension* extension =
            CWinFileDialogExtension::Join(extensionView, dialogWindow);
        wrapper->AddSubView(extensionView, nullptr, 0);
        // The view came with its window, the hook dialog: the native windows of its controls
        // (its buttons) are made in it now, as a view entering a window gets its own.
        extension->MakeWindowsUnder(wrapper);
        // The dialog lays its own controls out where the placeholder stands.
        if (CView* placeholder =
                extensionView->FindSubViewWithTag(kFileDialogPlaceholderTag, nullptr, 0))
            placeholder->LayoutIsClean();
    }
    // Shown last, once the extension view stands complete inside it.
    wrapper->SetHidden(false);
}

void CWinFileDialogHandler::CloseDlogExt() {
    // The base cuts the hook off first, so messages caused by the teardown below no longer reach
    // this handler.
    CWinDialogHandler::CloseDlogExt();
    if (CWinFileDialogExtension* extension = FileDialogExtensionOf(extensionView)) {
        extension->DestroyWinWindow(true);
        extension->Remove();
    }
    if (CWindow* closing = wrapper) {
        // The field is cleared before the window closes, so code that runs during CloseWindow
        // cannot reach the wrapper through it; the local pointer carries the reference until
        // Release.
        wrapper = nullptr;
        // The dialog's window is the dialog's: the wrapper only forgets it.
        if (CWinSorvexWindow* side = PlatformSideOf(closing)) side->ClearWinWindow();
        if (CPlfmDialogBehavior* behaviour = Owner(); behaviour && behaviour->Actor() == closing)
            behaviour->Remove();
        closing->CloseWindow(0);
        closing->Release();
    }
    if (extensionView) {
        extensionView->Release();
        extensionView = nullptr;
    }
    // The command serves one showing: a later run needs it set again, or takes its filters from
    // the other sources.
    if (command) {
        command->Release();
        command = nullptr;
    }
}

intptr_t CWinFileDialogHandler::HookProc(HWND dialog, uint32_t message, WPARAM wParam,
                                         LPARAM lParam) {
    switch (message) {
    case kWMInitDialog:
        // The base sets this as well, but only after this switch, and the messages below need the
        // frame now.
        dialogFrame = GetParent(dialog);
        if (Kind() == kFileDialogPickLocation) {
            SendToDialog(dialogFrame, kCDMHideControl, kFileDialogTypeBox, 0);
            SendToDialog(dialogFrame, kCDMHideControl, kFileDialogTypeLabel, 0);
            const std::u16string label = ListString(kStringLocationLabel);
            SendToDialog(dialogFrame, kCDMSetControlText, kFileDialogNameLabel,
                         reinterpret_cast<LPARAM>(label.c_str()));
            // Saved before the base's PrepareDlogExt can put another caption on the button.
            if (!okText) okText = new CStr(TextOfWindow(GetDlgItem(dialogFrame, kIdOk)).c_str());
            SubclassForLocation();
        }
        break;
    case kWMSize:
        if (extensionView && wParam != kSizeMinimized) {
            RECT client{};
            // Measured on the dialog's frame and not on the hook dialog that got the message,
            // since the view is laid out against the whole dialog.
            GetClientRect(dialogFrame, &client);
            ResizeFileDialogExtensionView(extensionView, client.right - client.left,
                                          client.bottom - client.top);
        }
        break;
    case kWMNotify: {
        const auto* notice = reinterpret_cast<const OFNOTIFYW*>(lParam);
        if (!notice) break;
        if (notice->hdr.code == kCDNFileOk) {
            fileOkHeard = true;
        } else if (notice->hdr.code == kCDNSelChange) {
            if (Owner()) Owner()->DialogHook(kDialogEventSelectionChanged, 0);
            if (gApplication) gApplication->DeliverNotifications();
        } else if (notice->hdr.code == kCDNTypeChange && !command && Owner()) {
            uint32_t index = notice->lpOFN ? notice->lpOFN->nFilterIndex : 0;
            // The inverse of ShownFilterIndex: shown filter 3 is the behaviour's filter 2, and the
            // all-files entry, 1, becomes 0.
            if (Kind() == kFileDialogOpenAllFiles) index = index > 0 ? index - 1 : 0;
            Owner()->FilterChosen(index);
            if (gApplication) gApplication->DeliverNotifications();
        } else if (notice->hdr.code == kCDNTypeChange && command) {
            uint32_t index = notice->lpOFN ? notice->lpOFN->nFilterIndex : 0;
            if (Kind() == kFileDialogOpenAllFiles && index != 1) index -= 1;
            const TValue chosen(kTypeIndex, index);
            command->Perform(Owner() ? Owner()->Target() : nullptr, &chosen, kCommandFilterVariant,
                             false);
            if (gApplication) gApplication->DeliverNotifications();
        }
        break;
    }
    default:
        break;
    }
    // The cases above only add to the base: each message still goes there for its panel handling,
    // and the answer is the base's.
    return CWinDialogHandler::HookProc(dialog, message, wParam, lParam);
}

// ---- the location picker ----

void CWinFileDialogHandler::SubclassForLocation() {
    HWND ok = GetDlgItem(dialogFrame, kIdOk);
    // The handler is put on each window before the procedure is swapped. The new procedures look
    // it up there, and a message that found none would go to DefWindowProcW instead of the saved
    // procedure.
    SetPropW(dialogFrame, kFileDialogHandlerProperty, this);
    SetPropW(ok, kFileDialogHandlerProperty, this);
    savedFrameProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        dialogFrame, kGWLWndProc, reinterpret_cast<LONG_PTR>(&LocationFrameProc)));
    savedButtonProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(ok, kGWLWndProc, reinterpret_cast<LONG_PTR>(&LocationButtonProc)));
}

LRESULT CWinFileDialogHandler::LocationButtonProc(HWND window, uint32_t message, WPARAM wParam,
                                                  LPARAM lParam) {
    auto* self = static_cast<CWinFileDialogHandler*>(GetPropW(window, kFileDialogHandlerProperty));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    // Noted at the press, because the caption may differ again by the time the frame hears the
    // click. A press under any caption but the saved one keeps LocationFrameProc from taking the
    // location.
    if (message == kWMLButtonDown)
        self->okPressed = self->okText && TextOfWindow(window) != self->okText->ToUTF16();
    const WNDPROC saved = self->savedButtonProc;
    // The window's own procedure still hears its last message.
    if (message == kWMNCDestroy) RemovePropW(window, kFileDialogHandlerProperty);
    return CallWindowProcW(saved, window, message, wParam, lParam);
}

LRESULT CWinFileDialogHandler::LocationFrameProc(HWND window, uint32_t message, WPARAM wParam,
                                                 LPARAM lParam) {
    auto* self = static_cast<CWinFileDialogHandler*>(GetPropW(window, kFileDialogHandlerProperty));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    if (message == kWMCommand && (wParam & 0xFFFF) == static_cast<WPARAM>(kIdOk)) {
        HWND ok = GetDlgItem(window, kIdOk);
        // The location is taken only if the command came from the button itself, the button
        // carried its saved caption at the press and still does, and the name field is not empty.
        // Otherwise OK goes on to the dialog's own procedure.
        if (reinterpret_cast<HWND>(lParam) == ok && !self->okPressed && self->okText &&
            TextOfWindow(ok) == self->okText->ToUTF16() && !self->ShownName().empty()) {
            // The location is taken as it stands: the dialog closes without its checks.
            self->accepted = 1;
            // The dialog is about to end as cancelled, so the path is copied into the buffer by
            // hand. The buffer is zeroed first and its last unit left out, so the path ends in a
            // zero however long it is.
            const std::u16string path = self->DialogPath();
            std::fill(self->fileBuffer.begin(), self->fileBuffer.end(), u'\0');
            std::copy_n(path.begin(), std::min<size_t>(path.size(), kFileBufferUnits - 1),
                        self->fileBuffer.begin());
            // Offset 0 cannot lie behind the first zero, so FilesOfBuffer reads the buffer as one
            // path.
            self->request.nFileOffset = 0;
            // Posted and not sent, so the dialog closes after this procedure has returned. The 0
            // below keeps the OK command from the dialog's own procedure.
            PostMessageW(window, kWMCommand, static_cast<WPARAM>(kIdCancel), 0);
            return 0;
        }
    }
    const WNDPROC saved = self->savedFrameProc;
    if (message == kWMNCDestroy) RemovePropW(window, kFileDialogHandlerProperty);
    return CallWindowProcW(saved, window, message, wParam, lParam);
}

// ---- the constructor ----

namespace {

CObject* MakeFileDialogHandler(uintptr_t owner, uintptr_t result, uintptr_t command,
                               uintptr_t title, uintptr_t options) {
    // An object of the wrong class counts as absent: without an owner PrepareDialog throws, and
    // without a command the filters come from the other sources.
    auto* behaviour = reinterpret_cast<CObject*>(owner);
    auto* commandObject = reinterpret_cast<CObject*>(command);
    return new CWinFileDialogHandler(behaviour && behaviour->IsA(kCPlfmDialogBehaviorClassTag)
                                         ? static_cast<CPlfmDialogBehavior*>(behaviour)
                                         : nullptr,
                                     static_cast<uint32_t>(result),
                                     commandObject && commandObject->IsA(kCCommandClassTag)
                                         ? static_cast<CCommand*>(commandObject)
                                         : nullptr,
                                     reinterpret_cast<CStr*>(title),
                                     static_cast<uint32_t>(options));
}

} // namespace

void CWinFileDialogHandler::RegisterClass() {
    const int32_t maker = RegisterMaker(kCWinFileDialogHandlerClassTag, &MakeFileDialogHandler);
    constexpr auto kPointer = static_cast<int16_t>(sizeof(void*));
    // Entered in the order MakeFileDialogHandler takes its arguments. The owner is the one
    // parameter not marked optional; the result tag's default is the property the constructor also
    // chooses for 0.
    gConstructorList->AddParameter(maker, kParamDialogHandlerOwner, kTypeObjectPtr, 0, kPointer, 0);
    gConstructorList->AddParameter(maker, kPropDialogResultTag, kTypeTag, kParamOptional, 4,
                                   static_cast<int32_t>(kPropDefaultResult));
    gConstructorList->AddParameter(maker, kPropDialogCommand, kTypeObjectPtr, kParamOptional,
                                   kPointer, 0);
    gConstructorList->AddParameter(maker, kParamDialogTitle, kTypeCStr, kParamOptional, kPointer,
                                   0);
    gConstructorList->AddParameter(maker, kParamFileDialogOptions, kTypeInt32, kParamOptional, 4,
                                   0);
}

} // namespace Sorvex::Win
