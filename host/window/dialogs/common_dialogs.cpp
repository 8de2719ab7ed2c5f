// The standard dialogs: the front calls, the scripts and the headless back end, whose file
// dialog is a frame of ours in the window tree that runs in the one modal loop.
#include "host/window/dialogs/common_dialogs.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>

#include "host/messages/message_numbers.h"
#include "host/window/controls/control_messages.h"
#include "host/window/modal_loop.h"
#include "host/window/window_calls.h"

namespace {

thread_local uint32_t tLastDialogError = 0;

THostFileDialogScript& FileScript() {
    static THostFileDialogScript script;
    return script;
}
THostColourDialogScript& ColourScript() {
    static THostColourDialogScript script;
    return script;
}
THostFolderDialogScript& FolderScript() {
    static THostFolderDialogScript script;
    return script;
}

// The frame's private messages: run the script now that the frame is up; the script is over
// (posted behind whatever the script's steps posted).
constexpr uint32_t kFrameRunScript = kWMUser + 0x200;
constexpr uint32_t kFrameScriptDone = kWMUser + 0x201;
// The frame's layout in pixels.
constexpr int32_t kFrameWidth = 480;
constexpr int32_t kFrameRowHeight = 24;
constexpr int32_t kFrameMargin = 8;
constexpr int32_t kFrameLabelWidth = 100;
constexpr int32_t kFrameButtonWidth = 80;
constexpr int32_t kFrameStandardHeight = 4 * kFrameRowHeight + 3 * kFrameMargin;

std::u16string WindowText(HWND window) {
    if (!window) return {};
    const int32_t length = GetWindowTextLengthW(window);
    std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
    const int32_t got = GetWindowTextW(window, text.data(), static_cast<int32_t>(text.size()));
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return text;
}

bool HasExtension(const std::u16string& name) {
    const size_t slash = name.rfind(u'/');
    const size_t dot = name.rfind(u'.');
    return dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash) &&
           dot + 1 < name.size();
}

std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
    if (!name.empty() && name[0] == u'/') return name;
    if (folder.empty()) return name;
    if (folder.back() == u'/') return folder + name;
    return folder + u"/" + name;
}

// The names a name field holds: one plain name, or names each in double quotes.
std::vector<std::u16string> NamesOfField(const std::u16string& text) {
    std::vector<std::u16string> names;
    if (text.empty()) return names;
    if (text[0] != u'"') {
        names.push_back(text);
        return names;
    }
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find(u'"', at);
        if (open == std::u16string::npos) break;
        const size_t close = text.find(u'"', open + 1);
        if (close == std::u16string::npos) {
            names.push_back(text.substr(open + 1));
            break;
        }
        if (close > open + 1) names.push_back(text.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    return names;
}

std::u16string CurrentFolder() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? u"/" : here.u16string();
}

// A template of a dialog without items.
std::vector<uint8_t> EmptyDialogTemplate(uint32_t style, const std::u16string& title) {
    std::vector<uint8_t> bytes;
    auto word = [&](uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto dword = [&](uint32_t v) {
        word(static_cast<uint16_t>(v & 0xFFFF));
        word(static_cast<uint16_t>(v >> 16));
    };
    dword(style);
    dword(0);
    word(0); // no items
    for (int i = 0; i < 4; ++i)
        word(0);
    word(0); // no menu
    word(0); // the dialog class
    for (char16_t c : title)
        word(c);
    word(0);
    return bytes;
}

class TFrameDialog final : public IHostFileDialogSession {
public:
    TFrameDialog(OPENFILENAMEW& request, bool save, const THostFileDialogScript& script, bool shown)
        : request_(request), save_(save), shown_(shown), script_(script),
          filters_(SplitFileFilters(request.lpstrFilter)),
          folder_(request.lpstrInitialDir && *request.lpstrInitialDir
                      ? std::u16string(request.lpstrInitialDir)
                      : CurrentFolder()),
          defaultExtension_(request.lpstrDefExt ? request.lpstrDefExt : u""),
          filterIndex_(filters_.empty() ? 0
                       : request.nFilterIndex == 0 || request.nFilterIndex > filters_.size()
                           ? 1
                           : request.nFilterIndex) {}

    bool Run(uint32_t* error) {
        const std::u16string title = Title();
        const std::vector<uint8_t> frameTemplate =
            EmptyDialogTemplate(kWSPopup | kWSCaption | kWSSysMenu | kDSModalFrame |
                                    (request_.Flags & kOFNEnableSizing ? kWSThickFrame : 0),
                                title);
        intptr_t result = -1;
        if (shown_) {
            result = DialogBoxIndirectParamW(nullptr, frameTemplate.data(), frameTemplate.size(),
                                             request_.hwndOwner, &TFrameDialog::FrameProcedure,
                                             reinterpret_cast<LPARAM>(this));
        } else {
            // A frame that stays hidden (another window stands for it), in the same loop.
            HWND frame = CreateDialogIndirectParamW(
                nullptr, frameTemplate.data(), frameTemplate.size(), request_.hwndOwner,
                &TFrameDialog::FrameProcedure, reinterpret_cast<LPARAM>(this));
            if (frame) {
                HWND owner = request_.hwndOwner;
                const bool ownerWasEnabled = DisableModalOwner(owner);
                THostModalLoop loop;
                loop.filterCode = kMSGFDialogBox;
                loop.idleOwner = owner;
                loop.source = frame;
                loop.endsForSessionEnd = true;
                loop.ended = [this, frame] { return !IsWindow(frame) || ended_; };
                loop.take = [](const MSG&) { return false; };
                RunHostModalLoop(loop);
                result = ended_ ? endResult_ : 0;
                if (ownerWasEnabled) EnableWindow(owner, 1);
                if (IsWindow(frame)) DestroyWindow(frame);
            }
        }
        if (result == 1) {
            *error = 0;
            return true;
        }
        *error = result == 0 ? failure_ : kCDErrDialogFailure;
        return false;
    }

    // IHostFileDialogSession
    const OPENFILENAMEW& Request() const override { return request_; }
    bool SaveDialog() const override { return save_; }
    std::u16string Title() const override {
        return request_.lpstrTitle && *request_.lpstrTitle ? request_.lpstrTitle
                                                           : (save_ ? u"Save As" : u"Open");
    }
    HWND Frame() const override { return frame_; }
    HWND HookDialog() const override { return hook_; }
    bool Open() const override { return frame_ && IsWindow(frame_) && !ended_; }
    std::u16string Folder() const override { return folder_; }
    std::vector<THostFileFilter> Filters() const override { return filters_; }
    uint32_t FilterIndex() const override { return filterIndex_; }
    std::u16string DefaultExtension() const override { return defaultExtension_; }

    void ChangeFolder(const std::u16string& folder) override {
        if (!Open()) return;
        folder_ = folder;
        Notify(kCDNFolderChange);
    }
    void Select(const std::vector<std::u16string>& names) override {
        if (!Open()) return;
        std::u16string text;
        if (names.size() == 1) {
            text = names[0];
        } else {
            for (const std::u16string& name : names) {
                if (!text.empty()) text += u' ';
                text += u'"' + name + u'"';
            }
        }
        SetWindowTextW(GetDlgItem(frame_, kFileDialogNameField), text.c_str());
        Notify(kCDNSelChange);
    }
    void ChooseFilter(uint32_t index) override {
        if (!Open() || index == 0 || index > filters_.size()) return;
        filterIndex_ = index;
        request_.nFilterIndex = index;
        SendMessageW(GetDlgItem(frame_, kFileDialogTypeBox), kCBSetCurSel, index - 1, 0);
        Notify(kCDNTypeChange);
    }
    void TypeName(const std::u16string& name) override {
        if (!Open()) return;
        SetWindowTextW(GetDlgItem(frame_, kFileDialogNameField), name.c_str());
    }
    void SetReadOnly(bool checked) override {
        if (!Open()) return;
        if (HWND box = GetDlgItem(frame_, kFileDialogReadOnlyBox))
            SendMessageW(box, kBMSetCheck, checked ? kBSTChecked : 0, 0);
    }
    void Confirm() override {
        if (!Open()) return;
        // As a user presses it: down and up inside the button, which then reports its click.
        HWND ok = GetDlgItem(frame_, kIdOk);
        const LPARAM inside = PackWords(2, 2);
        SendMessageW(ok, kWMLButtonDown, kMKLButton, inside);
        if (IsWindowVisible(frame_)) {
            SendMessageW(ok, kWMLButtonUp, 0, inside);
            return;
        }
        // A hidden button takes no capture: its click is sent as it would report it.
        if (GetCapture() == ok) ReleaseCapture();
        SendMessageW(frame_, kWMCommand, static_cast<WPARAM>(kIdOk), reinterpret_cast<LPARAM>(ok));
    }
    void Cancel() override {
        if (!Open()) return;
        SendMessageW(frame_, kWMCommand, static_cast<WPARAM>(kIdCancel),
                     reinterpret_cast<LPARAM>(GetDlgItem(frame_, kIdCancel)));
    }

private:
    static intptr_t FrameProcedure(HWND frame, uint32_t message, WPARAM wParam, LPARAM lParam) {
        if (message == kWMInitDialog) {
            auto* self = reinterpret_cast<TFrameDialog*>(lParam);
            SetWindowLongPtrW(frame, kDWLPUser, lParam);
            self->frame_ = frame;
            self->Build();
            PostMessageW(frame, kFrameRunScript, 0, 0);
            return 1;
        }
        auto* self = reinterpret_cast<TFrameDialog*>(GetWindowLongPtrW(frame, kDWLPUser));
        if (!self) return 0;
        LRESULT answer = 0;
        if (!self->Handle(message, wParam, lParam, &answer)) return 0;
        SetWindowLongPtrW(frame, kDWLPMsgResult, answer);
        return 1;
    }

    HWND Control(const char16_t* cls, const char16_t* text, uint32_t style, int32_t id, int32_t x,
                 int32_t y, int32_t width) {
        return CreateWindowExW(
            0, cls, text, kWSChild | kWSVisible | style, x, y, width, kFrameRowHeight - 4, frame_,
            reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }

    void Build() {
        const int32_t fieldX = kFrameMargin * 2 + kFrameLabelWidth;
        const int32_t fieldWidth = kFrameWidth - fieldX - kFrameButtonWidth - 2 * kFrameMargin;
        const int32_t buttonX = kFrameWidth - kFrameButtonWidth - kFrameMargin;
        int32_t y = kFrameMargin;
        Control(kStaticClass, u"File name:", 0, kFileDialogNameLabel, kFrameMargin, y,
                kFrameLabelWidth);
        Control(kEditClass, u"", kWSTabStop | kESAutoHScroll, kFileDialogNameField, fieldX, y,
                fieldWidth);
        Control(kButtonClass, save_ ? u"Save" : u"Open", kWSTabStop | kBSDefPushButton, kIdOk,
                buttonX, y, kFrameButtonWidth);
        y += kFrameRowHeight + kFrameMargin;
        Control(kStaticClass, u"Files of type:", 0, kFileDialogTypeLabel, kFrameMargin, y,
                kFrameLabelWidth);
        HWND types = Control(kComboBoxClass, u"", kWSTabStop | kCBSDropDownList, kFileDialogTypeBox,
                             fieldX, y, fieldWidth);
        for (const THostFileFilter& filter : filters_)
            SendMessageW(types, kCBAddString, 0, reinterpret_cast<LPARAM>(filter.display.c_str()));
        if (filterIndex_) SendMessageW(types, kCBSetCurSel, filterIndex_ - 1, 0);
        Control(kButtonClass, u"Cancel", kWSTabStop | kBSPushButton, kIdCancel, buttonX, y,
                kFrameButtonWidth);
        y += kFrameRowHeight + kFrameMargin;
        if (!save_ && !(request_.Flags & kOFNHideReadOnly)) {
            HWND box = Control(kButtonClass, u"Open as read-only", kWSTabStop | kBSAutoCheckBox,
                               kFileDialogReadOnlyBox, fieldX, y, fieldWidth);
            if (request_.Flags & kOFNReadOnly) SendMessageW(box, kBMSetCheck, kBSTChecked, 0);
        }
        if (save_ && request_.lpstrFile && *request_.lpstrFile)
            SetWindowTextW(GetDlgItem(frame_, kFileDialogNameField), request_.lpstrFile);

        // The hook dialog below the standard controls, from the caller's template when given.
        int32_t hookHeight = 0;
        if (request_.Flags & kOFNEnableHook) {
            std::vector<uint8_t> empty;
            const void* hookTemplate = nullptr;
            size_t hookSize = 0;
            if ((request_.Flags & kOFNEnableTemplateHandle) && request_.hInstance) {
                hookTemplate = request_.hInstance;
                hookSize = request_.templateSize;
            } else {
                empty = EmptyDialogTemplate(kWSChild | kWSClipSiblings | kDSControl, u"");
                hookTemplate = empty.data();
                hookSize = empty.size();
            }
            hook_ =
                CreateDialogIndirectParamW(nullptr, hookTemplate, hookSize, frame_,
                                           request_.lpfnHook, reinterpret_cast<LPARAM>(&request_));
            if (!hook_) {
                failure_ = kCDErrDialogFailure;
                EndFrame(0);
                return;
            }
            RECT hookRect{};
            GetWindowRect(hook_, &hookRect);
            hookHeight = hookRect.bottom - hookRect.top;
            SetWindowPos(hook_, nullptr, 0, kFrameStandardHeight, 0, 0,
                         kSWPNoSize | kSWPNoZOrder | kSWPNoActivate);
            ShowWindow(hook_, kSWShow);
        }
        // The frame's client area holds the standard controls and the hook dialog.
        RECT window{}, client{};
        GetWindowRect(frame_, &window);
        GetClientRect(frame_, &client);
        const int32_t extraX = (window.right - window.left) - (client.right - client.left);
        const int32_t extraY = (window.bottom - window.top) - (client.bottom - client.top);
        SetWindowPos(frame_, nullptr, 0, 0, kFrameWidth + extraX,
                     kFrameStandardHeight + hookHeight + extraY,
                     kSWPNoMove | kSWPNoZOrder | kSWPNoActivate);
        if (hook_) Notify(kCDNInitDone);
    }

    LRESULT Notify(uint32_t code) {
        if (!hook_) return 0;
        OFNOTIFYW notice;
        notice.hdr.hwndFrom = frame_;
        notice.hdr.idFrom = 0;
        notice.hdr.code = code;
        notice.lpOFN = &request_;
        SendMessageW(hook_, kWMNotify, 0, reinterpret_cast<LPARAM>(&notice));
        return GetWindowLongPtrW(hook_, kDWLPMsgResult);
    }

    std::u16string FieldText() const {
        return WindowText(GetDlgItem(frame_, kFileDialogNameField));
    }

    static LRESULT CopyOut(const std::u16string& text, WPARAM size, LPARAM buffer) {
        auto* out = reinterpret_cast<char16_t*>(buffer);
        if (out && size > 0) {
            const size_t n = std::min<size_t>(text.size(), size - 1);
            std::copy_n(text.data(), n, out);
            out[n] = u'\0';
        }
        return static_cast<LRESULT>(text.size() + 1);
    }

    bool Handle(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* answer) {
        switch (message) {
        case kFrameRunScript:
            // Without a script the frame is the dialog the user sees and answers.
            if (!script_) return true;
            script_(*this);
            PostMessageW(frame_, kFrameScriptDone, 0, 0);
            return true;
        case kFrameScriptDone:
            // A script that left the dialog open would leave it waiting for nobody.
            if (Open()) {
                failure_ = kCDErrDialogFailure;
                EndFrame(0);
            }
            return true;
        case kCDMGetSpec:
            *answer = CopyOut(FieldText(), wParam, lParam);
            return true;
        case kCDMGetFilePath:
            *answer = CopyOut(JoinPath(folder_, FieldText()), wParam, lParam);
            return true;
        case kCDMGetFolderPath:
            *answer = CopyOut(folder_, wParam, lParam);
            return true;
        case kCDMSetControlText:
            if (HWND control = GetDlgItem(frame_, static_cast<int32_t>(wParam)))
                SetWindowTextW(control, reinterpret_cast<const char16_t*>(lParam));
            return true;
        case kCDMHideControl:
            if (HWND control = GetDlgItem(frame_, static_cast<int32_t>(wParam)))
                ShowWindow(control, kSWHide);
            return true;
        case kCDMSetDefExt:
            defaultExtension_ = lParam ? reinterpret_cast<const char16_t*>(lParam) : u"";
            return true;
        case kWMSize:
            // The hook dialog takes the frame's client area below the standard controls.
            if (hook_) {
                const int32_t width = static_cast<int16_t>(lParam & 0xFFFF);
                const int32_t height = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
                SetWindowPos(hook_, nullptr, 0, 0, width,
                             std::max(0, height - kFrameStandardHeight),
                             kSWPNoMove | kSWPNoZOrder | kSWPNoActivate);
            }
            return false;
        case kWMCommand: {
            const auto id = static_cast<int32_t>(wParam & 0xFFFF);
            if (id == kIdOk) {
                Accept();
                return true;
            }
            if (id == kIdCancel) {
                failure_ = 0;
                EndFrame(0);
                return true;
            }
            if (id == kFileDialogTypeBox && ((wParam >> 16) & 0xFFFF) == kCBNSelChange) {
                const auto selected =
                    SendMessageW(GetDlgItem(frame_, kFileDialogTypeBox), kCBGetCurSel, 0, 0);
                if (selected >= 0) {
                    filterIndex_ = static_cast<uint32_t>(selected) + 1;
                    request_.nFilterIndex = filterIndex_;
                    Notify(kCDNTypeChange);
                }
                return true;
            }
            return false;
        }
        default:
            return false;
        }
    }

    void EndFrame(intptr_t result) {
        ended_ = true;
        endResult_ = result;
        EndDialog(frame_, result);
    }

    void Accept() {
        const std::vector<std::u16string> names = NamesOfField(FieldText());
        if (names.empty()) return; // nothing chosen: the dialog stays
        std::u16string out;
        uint16_t offset = 0;
        uint16_t extension = 0;
        if (names.size() > 1 && (request_.Flags & kOFNAllowMultiSelect)) {
            out = folder_;
            if (out.size() > 1 && out.back() == u'/') out.pop_back();
            out += u'\0';
            offset = static_cast<uint16_t>(std::min<size_t>(out.size(), 0xFFFF));
            for (const std::u16string& name : names) {
                out += name;
                out += u'\0';
            }
        } else {
            std::u16string path = JoinPath(folder_, names[0]);
            if (save_ && !defaultExtension_.empty() && !HasExtension(path))
                path += u"." + defaultExtension_;
            const size_t slash = path.rfind(u'/');
            offset = static_cast<uint16_t>(
                std::min<size_t>(slash == std::u16string::npos ? 0 : slash + 1, 0xFFFF));
            const size_t dot = path.rfind(u'.');
            extension = static_cast<uint16_t>(std::min<size_t>(
                dot != std::u16string::npos && dot >= offset ? dot + 1 : 0, 0xFFFF));
            out = path;
        }
        out += u'\0';
        if (!request_.lpstrFile || out.size() > request_.nMaxFile) {
            // The caller's buffer is too small: its first word tells the size it needs.
            if (request_.lpstrFile && request_.nMaxFile >= 1)
                request_.lpstrFile[0] = static_cast<char16_t>(std::min<size_t>(out.size(), 0xFFFF));
            failure_ = kFNErrBufferTooSmall;
            EndFrame(0);
            return;
        }
        std::copy(out.begin(), out.end(), request_.lpstrFile);
        request_.nFileOffset = offset;
        request_.nFileExtension = extension;
        request_.nFilterIndex = filterIndex_;
        if (HWND box = GetDlgItem(frame_, kFileDialogReadOnlyBox)) {
            if (SendMessageW(box, kBMGetCheck, 0, 0) == static_cast<LRESULT>(kBSTChecked))
                request_.Flags |= kOFNReadOnly;
            else
                request_.Flags &= ~kOFNReadOnly;
        }
        if (Notify(kCDNFileOk) != 0) return; // the hook refused the choice
        failure_ = 0;
        EndFrame(1);
    }

    OPENFILENAMEW& request_;
    const bool save_;
    const bool shown_;
    intptr_t endResult_ = 0;
    const THostFileDialogScript& script_;
    std::vector<THostFileFilter> filters_;
    std::u16string folder_;
    std::u16string defaultExtension_;
    uint32_t filterIndex_ = 0;
    HWND frame_ = nullptr;
    HWND hook_ = nullptr;
    bool ended_ = false;
    uint32_t failure_ = kCDErrDialogFailure;
};

class THeadlessCommonDialogs final : public IHostCommonDialogBackEnd {
public:
    bool RunFileDialog(OPENFILENAMEW& request, bool save, uint32_t* error) override {
        const THostFileDialogScript script = FileScript();
        if (!script) {
            *error = kCDErrDialogFailure;
            return false;
        }
        return RunHostFrameFileDialog(request, save, script, error);
    }
    bool RunColourDialog(CHOOSECOLORA& request, uint32_t* error) override {
        const THostColourDialogScript script = ColourScript();
        if (!script) {
            *error = kCDErrDialogFailure;
            return false;
        }
        *error = 0;
        return script(request);
    }
    bool RunFolderDialog(const THostFolderRequest& request, std::string* path,
                         uint32_t* error) override {
        const THostFolderDialogScript script = FolderScript();
        if (!script) {
            *error = kCDErrDialogFailure;
            return false;
        }
        *error = 0;
        return script(request, path);
    }
};

THeadlessCommonDialogs sHeadlessDialogs;
IHostCommonDialogBackEnd* sDialogBackEnd = &sHeadlessDialogs;

BOOL RunFile(OPENFILENAMEW* request, bool save) {
    tLastDialogError = 0;
    if (!request || !request->lpstrFile || request->nMaxFile == 0) {
        tLastDialogError = kCDErrInitialization;
        return 0;
    }
    uint32_t error = 0;
    const bool accepted = sDialogBackEnd->RunFileDialog(*request, save, &error);
    tLastDialogError = accepted ? 0 : error;
    return accepted ? 1 : 0;
}

} // namespace

std::vector<THostFileFilter> SplitFileFilters(const char16_t* filters) {
    std::vector<THostFileFilter> out;
    if (!filters) return out;
    const char16_t* at = filters;
    while (*at) {
        THostFileFilter filter;
        filter.display = at;
        at += filter.display.size() + 1;
        if (!*at) break; // a display text without its pattern ends the list
        filter.pattern = at;
        at += filter.pattern.size() + 1;
        out.push_back(std::move(filter));
    }
    return out;
}

BOOL GetOpenFileNameW(OPENFILENAMEW* request) {
    return RunFile(request, false);
}

BOOL GetSaveFileNameW(OPENFILENAMEW* request) {
    return RunFile(request, true);
}

BOOL ChooseColorA(CHOOSECOLORA* request) {
    tLastDialogError = 0;
    if (!request || !request->lpCustColors) {
        tLastDialogError = kCDErrInitialization;
        return 0;
    }
    uint32_t error = 0;
    const bool accepted = sDialogBackEnd->RunColourDialog(*request, &error);
    tLastDialogError = accepted ? 0 : error;
    return accepted ? 1 : 0;
}

bool BrowseForFolder(const THostFolderRequest& request, std::string* path) {
    tLastDialogError = 0;
    if (!path) {
        tLastDialogError = kCDErrInitialization;
        return false;
    }
    uint32_t error = 0;
    const bool accepted = sDialogBackEnd->RunFolderDialog(request, path, &error);
    tLastDialogError = accepted ? 0 : error;
    return accepted;
}

uint32_t CommDlgExtendedError() {
    return tLastDialogError;
}

THostFileDialogScript SetHostFileDialogScript(THostFileDialogScript script) {
    return std::exchange(FileScript(), std::move(script));
}

THostColourDialogScript SetHostColourDialogScript(THostColourDialogScript script) {
    return std::exchange(ColourScript(), std::move(script));
}

THostFolderDialogScript SetHostFolderDialogScript(THostFolderDialogScript script) {
    return std::exchange(FolderScript(), std::move(script));
}

IHostCommonDialogBackEnd* SetHostCommonDialogBackEnd(IHostCommonDialogBackEnd* backEnd) {
    IHostCommonDialogBackEnd* previous = sDialogBackEnd;
    sDialogBackEnd = backEnd ? backEnd : &sHeadlessDialogs;
    return previous == &sHeadlessDialogs ? nullptr : previous;
}

bool RunHostFrameFileDialog(OPENFILENAMEW& request, bool save, const THostFileDialogScript& script,
                            uint32_t* error, bool shown) {
    TFrameDialog dialog(request, save, script, shown);
    return dialog.Run(error);
}
