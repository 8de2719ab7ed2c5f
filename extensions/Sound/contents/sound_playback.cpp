// The sound's device work: the hidden window that takes the device's notices, the temporary
// file, playing, pausing, stopping, recording with its progress, and the data coming in from a
// file, a transfer or another sound, and going out by a clear.
#include "extensions/Sound/contents/sound_contents.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Sound/contents/sound_bytes.h"
#include "extensions/Sound/module_entry.h"
#include "extensions/Sound/undo/sound_undoer.h"
#include "host/kernel/tick_count.h"
#include "host/messages/message_numbers.h"
#include "host/window/window_calls.h"
#include "runtime/application/undo/undo_behavior.h"
#include "ui/progress/progress.h"

#include <string>

namespace {

constexpr char16_t kNoticeWindowClass[] = u"VorlanoHiddenSoundWindow";
constexpr int32_t kNoticeWindowSide = 100;
// The window's own message that runs a recording (wParam: the two flags).
constexpr uint32_t kMsgRecordRequest = kWMApp + 0x0D7F;
constexpr int16_t kOpenPermission = 33;
constexpr int16_t kCreatePermission = 51;
constexpr uint32_t kMsPerSecond = 1000;
// The progress of a recording: the whole, its options, and how long one wait for a notice is.
constexpr int32_t kRecordProgressTotal = 100;
constexpr uint16_t kRecordProgressOptions = 0x3807;
constexpr uint32_t kRecordPollMs = 50;

bool sClassRegistered = false;

CSoundContents* SoundOfWindow(HWND window) {
    return reinterpret_cast<CSoundContents*>(GetWindowLongPtrW(window, 0));
}

LRESULT NoticeWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == HostSound::kMsgWaveNotify) {
        CSoundContents* sound = SoundOfWindow(window);
        // A notice of a device the sound has closed since is old news.
        if (sound && sound->IsOpen() && sound->Device() == HostSound::TWaveDeviceId(lParam)) {
            try {
                sound->Notice(wParam);
            } catch (CException* e) {
                e->Release();
            }
        }
        return 0;
    }
    if (message == kMsgRecordRequest) {
        if (CSoundContents* sound = SoundOfWindow(window)) {
            try {
                if (!sound->IsRecording()) sound->Record();
            } catch (CException* e) {
                e->Release();
            }
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::string PathOf(const TFileSpec& file) {
    return file.NativePath();
}

} // namespace

void CSoundContents::Prepare() {
    if (prepared) return;
    if (!sClassRegistered) {
        WNDCLASSEXW description;
        description.lpfnWndProc = &NoticeWindowProc;
        description.cbWndExtra = int32_t(sizeof(LONG_PTR));
        description.lpszClassName = kNoticeWindowClass;
        if (!RegisterClassExW(&description)) ThrowError(kStatusSndNoWindowClass);
        sClassRegistered = true;
    }
    HWND made = CreateWindowExW(0, kNoticeWindowClass, u"", 0, 0, 0, kNoticeWindowSide,
                                kNoticeWindowSide, nullptr, nullptr, nullptr, nullptr);
    if (made) SetWindowLongPtrW(made, 0, reinterpret_cast<LONG_PTR>(this));
    window = made;
    device = 0;
    open = false;
    recording = false;
    try {
        const CStr stem("Sound.wav");
        TempRef<TStream> reserved(tempFile.CreateTempFile(&stem, kCreatePermission));
    } catch (CException* e) {
        // Without a temporary file nothing plays; the sound keeps its data.
        e->Release();
    }
    tempStale = true;
    recordLimit = kSndRecordLimit;
    prepared = true;
}

void CSoundContents::DestroyNoticeWindow() {
    // The window goes with the sound: its notices find nobody from now on. Only its own thread
    // destroys it; from another one it is asked to close.
    SetWindowLongPtrW(window, 0, 0);
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId())
        DestroyWindow(window);
    else
        PostMessageW(window, kWMClose, 0, 0);
}

void CSoundContents::SendPlayStop(bool first, bool second) {
    TMessage message(open ? kMsgSndStop : kMsgSndPlay, nullptr);
    TValue a(kTypeBoolean, uintptr_t(first));
    TValue b(kTypeBoolean, uintptr_t(second));
    message.SetElement(kElemSndFirst, &a, true);
    message.SetElement(kElemSndSecond, &b, true);
    Message(&message);
}

void CSoundContents::PlayStopToggle(bool first, bool second) {
    SendPlayStop(first, second);
}

void CSoundContents::PlayStop(bool first, bool second) {
    HostSound::IWaveDevices& devices = HostSound::WaveDevices();
    if (open) {
        devices.Stop(device);
        return;
    }
    if (!HasData()) {
        (void)first;
        (void)second;
        Record();
        return;
    }
    Prepare();
    // Without the window no notice would ever close the device.
    if (!window) return;
    if (tempStale) {
        WriteTempFile();
        tempStale = false;
    }
    const HostSound::TWaveDeviceId opened = devices.OpenFile(PathOf(tempFile));
    // A device that cannot open leaves the sound closed, and nobody is told.
    if (!opened) return;
    device = opened;
    open = true;
    if (!devices.Play(device, reinterpret_cast<uintptr_t>(window))) {
        Notice(0);
        return;
    }
    InvalidateViews();
    Changed(0, true);
}

void CSoundContents::PostRecord() {
    // The window belongs to the main thread: the prepare message goes there first.
    if (!window) {
        TMessage prepare(kMsgSndPrepare, nullptr);
        Message(&prepare);
    }
    if (window) PostMessageW(window, kMsgRecordRequest, 0, 0);
}

void CSoundContents::Record() {
    if (WantChange(0, 0, nullptr) < 0) return;
    if (open) return;
    Prepare();
    if (!window) return;
    HostSound::IWaveDevices& devices = HostSound::WaveDevices();
    const HostSound::TWaveDeviceId opened = devices.OpenNew();
    if (!opened) return;
    device = opened;
    open = true;
    if (recordLimit < 1) recordLimit = 1;
    if (!devices.Record(device, recordLimit * kMsPerSecond, reinterpret_cast<uintptr_t>(window))) {
        Notice(0);
        return;
    }
    recording = true;
    InvalidateViews();
    Changed(0, true);

    // The recording's progress: the main thread waits here for the device's notice, and the
    // user may cancel, which discards what was taken.
    TempRef<CStr> title(
        ResGetString(kSndStringList, kSndStrRecordTitle, nullptr, SndModuleDomain()));
    TempRef<CStr> text(ResGetString(kSndStringList, kSndStrRecordText, nullptr, SndModuleDomain()));
    const uint32_t start = HostTickCount();
    bool cancelled = false;
    {
        TProgress progress;
        try {
            progress.StartProgress(title.Get(), text.Get(), kRecordProgressTotal, this, 0,
                                   kRecordProgressOptions);
        } catch (CException* e) {
            // No progress display (no user interface): the recording runs to its notice.
            e->Release();
        }
        while (recording) {
            const uint32_t done = (HostTickCount() - start) * 100u / kMsPerSecond / recordLimit;
            if (progress.Started()) {
                try {
                    progress.Progress(int32_t(done > 100u ? 100u : done));
                } catch (CException* e) {
                    e->Release();
                    cancelled = true;
                    break;
                }
            }
            MSG message{};
            if (window && PeekMessageW(&message, window, HostSound::kMsgWaveNotify,
                                       HostSound::kMsgWaveNotify, kPMRemove)) {
                DispatchMessageW(&message);
                continue;
            }
            MsgWaitForMultipleObjects(0, nullptr, kRecordPollMs, kQSPostMessage);
        }
    }
    if (cancelled && recording) {
        recording = false;
        // Stopping makes the notice close the device without saving.
        PlayStop(true, false);
    }
}

void CSoundContents::Notice(uintptr_t code) {
    HostSound::IWaveDevices& devices = HostSound::WaveDevices();
    if (recording) {
        if (code == HostSound::kWaveNoticeSuccessful || code == HostSound::kWaveNoticeAborted) {
            if (devices.Save(device, PathOf(tempFile))) LoadFile(&tempFile, false);
        }
        recording = false;
    }
    devices.Close(device);
    open = false;
    device = 0;
    flags &= ~kSndFlagPaused;
    InvalidateViews();
    Changed(0, true);
}

bool CSoundContents::DeviceCommandApplies(uint32_t tag) const {
    switch (tag & ~kMsgQueryBit) {
    case kMsgSndPlay:
        return !open && IsPlayable();
    case kMsgSndStop:
        return open;
    case kMsgSndPause:
        return open || IsPaused();
    default:
        return false;
    }
}

void CSoundContents::PauseResume() {
    HostSound::IWaveDevices& devices = HostSound::WaveDevices();
    if (IsPaused()) {
        devices.Resume(device);
        flags &= ~kSndFlagPaused;
    } else if (open) {
        devices.Pause(device);
        flags |= kSndFlagPaused;
    }
    Changed(0, true);
}

// ---- the temporary file ----

void CSoundContents::WriteTempFile() {
    try {
        if (!data.IsEmpty() && data.Size() > 0) {
            TempRef<TStream> out(tempFile.Create(true, kCreatePermission));
            WriteSoundBytes(data, out.Get());
        } else {
            DeleteTempFile();
        }
    } catch (CException* e) {
        e->Release();
    }
}

void CSoundContents::DeleteTempFile() {
    try {
        if (tempFile.ValidName() && tempFile.Exists()) tempFile.Delete();
    } catch (CException* e) {
        e->Release();
    }
}

// ---- data coming in ----

CSoundUndoer* CSoundContents::AddUndoer(uint32_t tag, uint32_t kind, bool clear) {
    CUndoBehavior* undo = UndoBehavior();
    if (!undo) return nullptr;
    TempRef<CSoundUndoer> record(new CSoundUndoer(this, tag, kind, clear));
    undo->AddUndo(record.Get());
    return record.Get();
}

void CSoundContents::LoadFile(TFileSpec* file, bool isNew) {
    try {
        TempRef<TStream> in;
        try {
            in.Attach(file ? file->Open(kOpenPermission) : nullptr);
        } catch (CException* e) {
            e->Release();
        }
        const int32_t length = in ? in->EoF() : 0;
        if (!in || length <= 0) {
            if (!data.IsEmpty()) data.SetSize(0, 0);
            dataType = 0;
            return;
        }
        CSoundUndoer* undoer = isNew ? nullptr : AddUndoer(kSndLoadUndoTag, 0, false);
        if (undoer && !data.IsEmpty()) undoer->SetSoundData(data, dataType);
        RItem fresh;
        ReadSoundBytes(in.Get(), length, &fresh, ItemContainer());
        data = fresh;
        dataType = kSoundDataType;
        if (!undoer) flags &= ~kSndFlagCleared;
        if (!(file && *file == tempFile)) tempStale = true;
        SetClusterDirty();
        ReportChange(0, true);
    } catch (CException* e) {
        e->Release();
        if (!data.IsEmpty()) data.SetSize(0, 0);
        dataType = 0;
    }
}

int32_t CSoundContents::SetDataFromTransfer(const TValue* token, uint32_t type,
                                            CTransfer* transfer) {
    if (token && TToken::IsToken(token) && static_cast<const TToken*>(token)->PartCode())
        return kStatusSndPartCode;
    if (!transfer) return 0;
    TempRef<TStream> stream(
        dynamic_cast<TStream*>(transfer->GetStream(type ? type : kSoundDataType, 0)));
    if (!stream) return 0;
    const int32_t length = stream->EoF();
    if (length <= 0) return 0;
    CSoundUndoer* undoer = AddUndoer(kSndLoadUndoTag, 0, false);
    if (undoer && !data.IsEmpty()) undoer->SetSoundData(data, dataType);
    ReadSoundBytes(stream.Get(), length, &data, ItemContainer());
    dataType = kSoundDataType;
    if (!undoer) flags &= ~kSndFlagCleared;
    tempStale = true;
    SetClusterDirty();
    ReportChange(0, true);
    return 0;
}

int32_t CSoundContents::CopySoundOf(const TValue* token, const TValue* source) {
    if (token && TToken::IsToken(token) && static_cast<const TToken*>(token)->PartCode())
        return kStatusSndPartCode;
    const TToken* from =
        source && TToken::IsToken(source) ? static_cast<const TToken*>(source) : nullptr;
    auto* other = from ? dynamic_cast<CSoundContents*>(from->Object()) : nullptr;
    if (!other || other == this) return 0;
    CopySoundBytes(other->Data(), &data, ItemContainer());
    dataType = kSoundDataType;
    flags &= ~kSndFlagCleared;
    tempStale = true;
    SetClusterDirty();
    ReportChange(0, true);
    return 0;
}

// ---- data going out ----

int32_t CSoundContents::Clear(TMessage* message, const TValue* token, int16_t kind) {
    const TToken* named =
        token && TToken::IsToken(token) ? static_cast<const TToken*>(token) : nullptr;
    if (named && !named->PartCode() && named->Object()) {
        named->VerifyIsObj(this);
        if (message && message->IsQuery()) return 0;
        DeleteComp(message, kind);
        return 0;
    }
    // The menus ask before they offer Clear: the question clears nothing, and a sound without
    // data has nothing to clear.
    if (message && message->IsQuery()) return HasData() ? 0 : kStatusSndNotAvailable;
    ClearData(message ? message->MessageTag() : kMsgSndClear);
    return 0;
}

void CSoundContents::ClearData(uint32_t tag) {
    if (!HasData()) return;
    if (!UndoBehavior()) {
        ClearNow();
        return;
    }
    // The bytes stay until the record goes: the sound only counts as empty.
    if (open) SendPlayStop(false, false);
    AddUndoer(tag, kSndClearKind, true);
    IncDirty();
    Changed(0, true);
    InvalidateViews();
}

void CSoundContents::ClearNow() {
    if (data.IsEmpty()) return;
    if (WantChange(0, 0, nullptr) < 0) return;
    if (open) SendPlayStop(false, false);
    data.SetSize(0, 0);
    dataType = 0;
    SetClusterDirty();
    IncDirty();
    Changed(0, true);
    DeleteTempFile();
    InvalidateViews();
}
