// The standard dialogs for files, folders and colours. A file dialog is a frame in our window
// tree (OK 1, Cancel 2, the name field 1148, the type box 1136 with its label 1089, the name
// field's label 1090) holding the caller's hook dialog, made from the caller's template when it
// gives one; the hook talks to the frame with the CDM_ messages and hears the CDN_ notices. A run
// waits in the one modal loop. Accepting reaches the frame as a press of button 1 (its
// WM_COMMAND IDOK), so a caller that subclasses the frame or the button sees what a user does.
//
// Where the dialogs show is the back end's affair. Without a display (the headless back end, the
// default) a dialog runs only when a test installed a script for it; an unscripted one fails at
// once with kCDErrDialogFailure and never waits.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "host/window/controls/tool_tip_messages.h"
#include "host/window/dialogs/dialog_box.h"

using LPOFNHOOKPROC = DLGPROC;

// OPENFILENAMEW's flags.
constexpr uint32_t kOFNReadOnly = 0x00000001;
constexpr uint32_t kOFNOverwritePrompt = 0x00000002;
constexpr uint32_t kOFNHideReadOnly = 0x00000004;
constexpr uint32_t kOFNEnableHook = 0x00000020;
constexpr uint32_t kOFNEnableTemplateHandle = 0x00000080;
constexpr uint32_t kOFNAllowMultiSelect = 0x00000200;
constexpr uint32_t kOFNFileMustExist = 0x00001000;
constexpr uint32_t kOFNExplorer = 0x00080000;
constexpr uint32_t kOFNEnableSizing = 0x00800000;

// Messages of the hook dialog to the frame.
constexpr uint32_t kCDMGetSpec = kWMUser + 100;
constexpr uint32_t kCDMGetFilePath = kWMUser + 101;
constexpr uint32_t kCDMGetFolderPath = kWMUser + 102;
constexpr uint32_t kCDMSetControlText = kWMUser + 104;
constexpr uint32_t kCDMHideControl = kWMUser + 105;
constexpr uint32_t kCDMSetDefExt = kWMUser + 106;

// Notices of the frame to the hook dialog (WM_NOTIFY with an OFNOTIFYW).
constexpr uint32_t kCDNInitDone = static_cast<uint32_t>(-601);
constexpr uint32_t kCDNSelChange = static_cast<uint32_t>(-602);
constexpr uint32_t kCDNFolderChange = static_cast<uint32_t>(-603);
constexpr uint32_t kCDNFileOk = static_cast<uint32_t>(-606);
constexpr uint32_t kCDNTypeChange = static_cast<uint32_t>(-607);

// The frame's controls.
constexpr int32_t kFileDialogTypeBox = 1136;      // the file types
constexpr int32_t kFileDialogReadOnlyBox = 1040;  // the read-only choice of open dialogs
constexpr int32_t kFileDialogTypeLabel = 1089;    // the types' label
constexpr int32_t kFileDialogNameLabel = 1090;    // the name field's label
constexpr int32_t kFileDialogPlaceholder = 1119;  // where a template puts the standard controls
constexpr int32_t kFileDialogNameField = 1148;    // the name field
constexpr int32_t kFileDialogOldNameField = 1152; // the name field of older dialogs

// Styles of a dialog that lives inside another.
constexpr uint32_t kDS3DLook = 0x0004;
constexpr uint32_t kDSControl = 0x0400;

// CommDlgExtendedError's answers.
constexpr uint32_t kCDErrDialogFailure = 0xFFFF;
constexpr uint32_t kCDErrInitialization = 0x0002;
constexpr uint32_t kFNErrBufferTooSmall = 0x3003;
constexpr uint32_t kCCErrChooseColorCodes = 0x5000;

// CHOOSECOLORA's flags.
constexpr uint32_t kCCRGBInit = 0x0001;
constexpr uint32_t kCCFullOpen = 0x0002;
constexpr uint32_t kCCAnyColor = 0x0100;
constexpr int32_t kCustomColourCount = 16;

// The folder chooser's flags.
constexpr uint32_t kBIFReturnOnlyFSDirs = 0x0001;
constexpr uint32_t kBIFReturnFSAncestors = 0x0008;

struct OPENFILENAMEW {
    uint32_t lStructSize = 0;
    HWND hwndOwner = nullptr;
    // With kOFNEnableTemplateHandle: the hook dialog's template in memory, templateSize bytes.
    const void* hInstance = nullptr;
    const char16_t* lpstrFilter = nullptr; // pairs of display text and patterns, each ended by 0
    char16_t* lpstrCustomFilter = nullptr;
    uint32_t nMaxCustFilter = 0;
    uint32_t nFilterIndex = 0; // 1-based
    char16_t* lpstrFile = nullptr;
    uint32_t nMaxFile = 0; // characters
    char16_t* lpstrFileTitle = nullptr;
    uint32_t nMaxFileTitle = 0;
    const char16_t* lpstrInitialDir = nullptr;
    const char16_t* lpstrTitle = nullptr;
    uint32_t Flags = 0;
    uint16_t nFileOffset = 0;
    uint16_t nFileExtension = 0;
    const char16_t* lpstrDefExt = nullptr;
    LPARAM lCustData = 0;
    LPOFNHOOKPROC lpfnHook = nullptr;
    const char16_t* lpTemplateName = nullptr;
    size_t templateSize = 0;
};

struct OFNOTIFYW {
    NMHDR hdr;
    OPENFILENAMEW* lpOFN = nullptr;
    char16_t* pszFile = nullptr;
};

struct CHOOSECOLORA {
    uint32_t lStructSize = 0;
    HWND hwndOwner = nullptr;
    HWND hInstance = nullptr;
    uint32_t rgbResult = 0;           // COLORREF 0x00BBGGRR (a palette-relative one: 0x02BBGGRR)
    uint32_t* lpCustColors = nullptr; // kCustomColourCount COLORREFs
    uint32_t Flags = 0;
    LPARAM lCustData = 0;
    void* lpfnHook = nullptr;
    const char* lpTemplateName = nullptr;
};

// What the folder chooser is asked; its answer is a path in UTF-8 of any length.
struct THostFolderRequest {
    HWND owner = nullptr;
    std::string title;  // UTF-8
    uint32_t flags = 0; // kBIF...
};

// Nonzero when the user accepted; else CommDlgExtendedError tells a failure from a cancel (0).
BOOL GetOpenFileNameW(OPENFILENAMEW* request);
BOOL GetSaveFileNameW(OPENFILENAMEW* request);
BOOL ChooseColorA(CHOOSECOLORA* request);
// True with the chosen folder; false when cancelled or failed (CommDlgExtendedError).
bool BrowseForFolder(const THostFolderRequest& request, std::string* path);
uint32_t CommDlgExtendedError();

// The filters of a request: display text and pattern, in order.
struct THostFileFilter {
    std::u16string display;
    std::u16string pattern;
};
std::vector<THostFileFilter> SplitFileFilters(const char16_t* filters);

// What a script sees of an open file dialog, and what it can do there as a user would.
class IHostFileDialogSession {
public:
    virtual const OPENFILENAMEW& Request() const = 0;
    virtual bool SaveDialog() const = 0;
    // The dialog's title: the request's, else the system's "Open" or "Save As".
    virtual std::u16string Title() const = 0;
    virtual HWND Frame() const = 0;
    virtual HWND HookDialog() const = 0;
    virtual bool Open() const = 0;
    virtual std::u16string Folder() const = 0;
    virtual std::vector<THostFileFilter> Filters() const = 0;
    virtual uint32_t FilterIndex() const = 0; // 1-based
    virtual std::u16string DefaultExtension() const = 0;
    // Goes to a folder (CDN_FOLDERCHANGE).
    virtual void ChangeFolder(const std::u16string& folder) = 0;
    // Selects names of the current folder; the name field shows them (CDN_SELCHANGE).
    virtual void Select(const std::vector<std::u16string>& names) = 0;
    // Chooses a filter, 1-based (CDN_TYPECHANGE).
    virtual void ChooseFilter(uint32_t index) = 0;
    // Types into the name field.
    virtual void TypeName(const std::u16string& name) = 0;
    virtual void SetReadOnly(bool checked) = 0;
    // Presses OK or Cancel.
    virtual void Confirm() = 0;
    virtual void Cancel() = 0;

protected:
    ~IHostFileDialogSession() = default;
};

// Scripts of the headless back end. A file dialog's script runs once the dialog is up, inside
// its modal loop; a dialog it leaves open fails with kCDErrDialogFailure. A colour or folder
// script answers true with its choice (rgbResult and the custom colours, or the path), false
// for a cancel. Each setter answers the script it replaces; an empty one means none.
using THostFileDialogScript = std::function<void(IHostFileDialogSession&)>;
using THostColourDialogScript = std::function<bool(CHOOSECOLORA&)>;
using THostFolderDialogScript = std::function<bool(const THostFolderRequest&, std::string*)>;
THostFileDialogScript SetHostFileDialogScript(THostFileDialogScript script);
THostColourDialogScript SetHostColourDialogScript(THostColourDialogScript script);
THostFolderDialogScript SetHostFolderDialogScript(THostFolderDialogScript script);

// The back end that shows the dialogs. Each run answers true when the user accepted; false with
// *error 0 for a cancel, else the failure.
class IHostCommonDialogBackEnd {
public:
    virtual bool RunFileDialog(OPENFILENAMEW& request, bool save, uint32_t* error) = 0;
    virtual bool RunColourDialog(CHOOSECOLORA& request, uint32_t* error) = 0;
    virtual bool RunFolderDialog(const THostFolderRequest& request, std::string* path,
                                 uint32_t* error) = 0;

protected:
    ~IHostCommonDialogBackEnd() = default;
};
// Installs a back end (null: the headless one again); answers the previous one.
IHostCommonDialogBackEnd* SetHostCommonDialogBackEnd(IHostCommonDialogBackEnd* backEnd);
// The file dialog as a frame of ours: the script (when given) drives it; without one it is the
// dialog the user sees. Other back ends build on it: a frame not shown stays hidden while
// another window (a chooser of the desktop) stands for it.
bool RunHostFrameFileDialog(OPENFILENAMEW& request, bool save, const THostFileDialogScript& script,
                            uint32_t* error, bool shown = true);
