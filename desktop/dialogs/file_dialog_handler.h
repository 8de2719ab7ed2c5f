// The handlers that run the standard file dialogs for the platform dialog behaviours: the
// common base with the hook procedure, and the open and save dialogs with their filters, their
// optional extension area and the variant that picks a location through the save dialog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/kernel/value.h"
#include "transfer/dialogs/mivo_file_dialog.h"
#include "core/strings/str.h"
#include "host/window/dialogs/common_dialogs.h"
#include "transfer/dialogs/platform_dialog.h"

class CCommand;
class CPanel;
class CView;
class CWindow;

namespace Sorvex::Win {

class ISorvexWindowAccess;

constexpr uint32_t kCWinDialogHandlerClassTag = 0x333842;
constexpr uint32_t kCWinFileDialogHandlerClassTag = kFileDialogHandlerClass;

// Properties of the dialog handlers and of the behaviour's target.
constexpr uint32_t kPropDialogOkText = 0x1BD00A;
constexpr uint32_t kPropDialogCancelText = 0x1BD01A;
constexpr uint32_t kPropDialogTitle = 0x1BD02A;
constexpr uint32_t kPropDialogSelection = 0x1BD80A;
constexpr uint32_t kPropDialogResultTag = 0x1BD81A;
constexpr uint32_t kPropDialogPrompt = 0x1BD84A;
constexpr uint32_t kPropDialogCommand = 0x1BD85A;
constexpr uint32_t kPropDialogFileTypes = 0x1BD86A;
constexpr uint32_t kPropDialogShownName = 0x1BD88A;
constexpr uint32_t kPropDialogDefaultExtension = kPropHandlerDefaultExtension;
constexpr uint32_t kPropDialogDefaultExtensionToo = kPropHandlerDefaultExtensionToo;
constexpr uint32_t kPropDialogFileName = kPropHandlerFileName;
constexpr uint32_t kPropDefaultResult = 0x7D137;
constexpr uint32_t kPropOpenReadOnly = 0x7D237;
constexpr uint32_t kOpenReadOnlyTag = 0x52656164; // 'Read'
// The handlers' constructor parameters beyond the owner: the title and the file dialog's
// options.
constexpr uint32_t kParamDialogTitle = 0x7D01A;
constexpr uint32_t kParamFileDialogOptions = 0x334017;
// A handled set.
constexpr int32_t kStatusPropertyTaken = 0x3C028;
// Option bit of the file dialog: keep the read-only box of open dialogs.
constexpr uint32_t kFileDialogKeepReadOnly = 0x1;
// String list 700: the all-files name, an extension filter's name, the location label.
constexpr int16_t kDialogStringList = 700;
constexpr int32_t kStringAllFiles = 81;
constexpr int32_t kStringExtensionFilter = 83;
constexpr int32_t kStringLocationLabel = 111;
// The file buffer, in UTF-16 units.
constexpr uint32_t kFileBufferUnits = 1000;
// The window property that leads a subclassed window of the location picker to its handler.
constexpr char16_t kFileDialogHandlerProperty[] = u"CWinFileDialogHandler";

class CWinDialogHandler : public CPlfmDialogHandler {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CWinDialogHandler(CPlfmDialogBehavior* owner) : CPlfmDialogHandler(owner) {}
    ~CWinDialogHandler() override;

    HWND DialogWindow() const { return dialogWindow; }
    HWND DialogFrame() const { return dialogFrame; }
    bool Cancelled() const { return cancelled != 0; }
    // The panel the behaviour rides on (not counted), or null. While a modal panel's dialog is
    // open, its window side is entered in the dialog registry; the dialog's drawing, mouse and
    // command messages reach the panel's window procedures as if its frame were the panel's
    // window.
    CPanel* Panel() const;

    // The hook procedure of every handler's dialog: it finds the handler, runs it and keeps
    // every exception away from the window layer (it is shown; the hook answers 0).
    static intptr_t WinHookProc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam);

protected:
    virtual void PrepareDlogExt() {}
    virtual void CloseDlogExt();
    virtual intptr_t HookProc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam);
    // Whether the user accepted the dialog that ends now; the panel performs only then.
    virtual bool DialogAccepted() const { return true; }

    HWND dialogWindow = nullptr;
    HWND dialogFrame = nullptr;
    uint8_t cancelled = 0;

private:
    void EnterPanel();
    void LeavePanel();
    void PassToPanel(uint32_t message, WPARAM wParam, LPARAM lParam);

    ISorvexWindowAccess* panelAccess = nullptr; // held while entered in the dialog registry
};

class CWinFileDialogHandler : public CWinDialogHandler {
public:
    static TClass sClass;
    // Enters the constructor with its parameters: owner, result property, command, title and
    // options.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWinFileDialogHandler(CPlfmDialogBehavior* owner, uint32_t resultProperty = kPropDefaultResult,
                          CCommand* command = nullptr, CStr* title = nullptr, uint32_t options = 0);
    ~CWinFileDialogHandler() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    void PrepareDialog(TMessage* message) override;
    void RunDialog() override;
    void Perform(TMessage* result) override;

    int16_t Kind() const;
    bool SaveKind() const { return Kind() >= kFileDialogFirstSave; }
    const OPENFILENAMEW& Request() const { return request; }
    // The filter list as the dialog gets it (pairs ended by zeros, and one zero more) and its
    // index; made by RunDialog, kept until the next run for those who ask.
    const std::u16string& FilterText() const { return filterText; }
    uint32_t FilterIndex() const { return filterIndex; }
    const std::u16string& FileBuffer() const { return fileBuffer; }
    CView* ExtensionView() const { return extensionView; }
    // The framework window over the hook dialog while the dialog is open (not counted), or null.
    CWindow* Wrapper() const { return wrapper; }

    // The filter index of a command's selection as the dialog of the kind shows it: kind 1's
    // all-files filter comes first.
    static uint32_t ShownFilterIndex(int16_t kind, uint32_t index);
    // The file buffer of a save dialog: the name without the default extension, then the
    // extension again (compared without case).
    static std::u16string SaveBufferName(const std::u16string& name,
                                         const std::u16string& defaultExtension);

protected:
    void PrepareDlogExt() override;
    void CloseDlogExt() override;
    intptr_t HookProc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) override;
    bool DialogAccepted() const override { return fileOkHeard || accepted; }

private:
    void BuildExtensionView();
    void BuildFilters();
    std::u16string TitleText();
    std::u16string InitialFolder();
    // The files of a buffer (zero-separated folder and names, or one path) as the result value.
    TValue FilesOfBuffer(const std::u16string& buffer, uint16_t nameOffset) const;
    std::u16string DialogPath() const;
    std::u16string ShownName() const;
    void ShowName(const std::u16string& name);
    void SetDefaultExtension(const std::u16string& extension);
    void SubclassForLocation();
    static LRESULT LocationFrameProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
    static LRESULT LocationButtonProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

    uint32_t resultProperty = kPropDefaultResult;
    CStr* title = nullptr;
    CCommand* command = nullptr;
    uint32_t options = 0;
    CView* extensionView = nullptr;
    CWindow* wrapper = nullptr; // one reference, from the dialog's start to its end
    std::u16string defaultExtension;
    bool hasDefaultExtension = false;
    std::u16string fileName;
    TValue initialLocation;
    OPENFILENAMEW request;
    std::u16string fileBuffer;
    std::u16string filterText;
    uint32_t filterIndex = 0;
    std::u16string titleText;
    std::u16string initialFolder;
    std::vector<uint8_t> extensionTemplate;
    CStr* okText = nullptr; // what the OK button said before it was first changed
    uint8_t accepted = 0;
    bool fileOkHeard = false; // the dialog told of the user's choice
    uint8_t okPressed = 0;    // the OK button was pressed while it said something else
    WNDPROC savedFrameProc = nullptr;
    WNDPROC savedButtonProc = nullptr;
};

// A dialog's text (a title, a button's text) with its parameters filled in from `target`.
std::u16string FilledDialogText(const std::u16string& text, CObject* target);

// The window a standard dialog belongs to: the application window, or first the front window's,
// or first the top modal window's and then the front modeless window's; the application window
// when the chosen one has none. Null without a desktop.
enum class TDialogOwner { kApplication, kFront, kModalThenFront };
HWND DialogOwnerWindow(TDialogOwner which);

} // namespace Sorvex::Win
