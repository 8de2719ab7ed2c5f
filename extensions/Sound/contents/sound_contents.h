// CSoundContents: the sound component. It holds one recorded or imported sound, the bytes of a
// complete waveform-audio file kept as a storage item of the document, is shown in its
// containers as an icon and plays and records through the waveform device of the host layer.
// To play, the bytes are written to a temporary file which the device opens; a recording is
// saved by the device into that file and read back into the document. A hidden window of the
// sound takes the device's notices on the main thread.
#pragma once

#include "components/kernel/mivo_component.h"
#include "core/kernel/storage_item.h"
#include "host/sound/wave_device.h"
#include "transfer/files/file_spec.h"

#include <cstdint>

class CSoundUndoer;
class CSoundView;
class CView;
class CWindow;
class TAddress;
class TToken;
class CTransfer;
struct TLayoutPB;
struct TPoint;
struct THostWindowTag;

constexpr uint32_t kCSoundContentsClassTag = 0x1D7F842;
// The data type of a sound's bytes.
constexpr uint32_t kSoundDataType = 0x59040;

// Stored fields.
constexpr uint32_t kFieldSndFlags = 0x1D7F815;
constexpr uint32_t kFieldSndData = 0x1D7F825;
constexpr uint32_t kFieldSndMode = 0x1D7F835;
constexpr uint32_t kFieldSndDataType = 0x1D7F845;

// Flags.
constexpr uint32_t kSndFlagViewsList = 0x1;
constexpr uint32_t kSndFlagPaused = 0x2;
constexpr uint32_t kSndFlagCleared = 0x4;

// Properties.
constexpr uint32_t kPropSndAccepted = 0x7D15A;
constexpr uint32_t kPropSndSize = 0x7D26A;
constexpr uint32_t kPropSndPlaying = 0x7D2CA;
constexpr uint32_t kPropSndPlayingOwn = 0x1D7F82A;
constexpr uint32_t kPropSndEmpty = 0x145490A;
constexpr uint32_t kPropSndMode = 0x1D7F81A;
constexpr uint32_t kPropSndPaused = 0x1D7F83A;
constexpr uint32_t kPropSndRecordAtStart = 0x1D7F84A;
constexpr uint32_t kPropSndName = 0x145481B;
// The document property that numbers default sound names.
constexpr uint32_t kDocuPropSoundNumber = 0x1D7F85A;

// Messages, as sent.
constexpr uint32_t kMsgSndPlay = 0x1454834;
constexpr uint32_t kMsgSndStop = 0x1454844;
constexpr uint32_t kMsgSndPause = 0x1454854;
constexpr uint32_t kMsgSndRecord = 0x1D7F814;
constexpr uint32_t kMsgSndPrepare = 0x1D7F844;
constexpr uint32_t kMsgSndClear = 0x1D7F820;
constexpr uint32_t kElemSndFirst = 0x1D7F847;
constexpr uint32_t kElemSndSecond = 0x1D7F857;
// The tag of the undo record of a load or a paste.
constexpr uint32_t kSndLoadUndoTag = 0x1454864;
// The kind of a clearing undo record.
constexpr uint32_t kSndClearKind = 0x7D064;

// The mode a new sound takes ('betr') and the documents' default ('best').
constexpr uint32_t kSndModeNew = 0x62657472;
constexpr uint32_t kSndModeDefault = 0x62657374;
// The longest recording in seconds.
constexpr uint32_t kSndRecordLimit = 300;

// The module's string list: 1 the base of default names, 2 and 3 the recording's progress
// title and text, 4 the note after an import.
constexpr int16_t kSndStringList = 8500;
constexpr int32_t kSndStrDefaultName = 1;
constexpr int32_t kSndStrRecordTitle = 2;
constexpr int32_t kSndStrRecordText = 3;
constexpr int32_t kSndStrImportNote = 4;

// Status codes.
constexpr int32_t kStatusSndPartCode = static_cast<int32_t>(0x8007D048);
constexpr int32_t kStatusSndNotAvailable = static_cast<int32_t>(0x8003B038);
constexpr int32_t kStatusSndCloneClass = static_cast<int32_t>(0x80050818);
constexpr int32_t kStatusSndNoWindowClass = static_cast<int32_t>(0x8003B018);
constexpr int32_t kStatusSndChanged = 0x3C028;

class CSoundContents : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSoundContents(const CObject* owner, int32_t index);
    CSoundContents(const RItem& item, TClassInstanceSize size);
    ~CSoundContents() override;

    void Initialize(const TValue* value, bool* done, const TValue* properties, bool apply,
                    TMessage* message) override;
    CStr* CreateDefaultName() override;
    void FlattenExtra(int16_t phase, void* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    TIterator* GetViewsIterator(const TValue* filter, uint32_t viewKind) override;

    // The stored state.
    uint32_t Flags() const { return flags; }
    void SetFlags(uint32_t f) { flags = f; }
    void SetCleared(bool on) {
        flags = on ? (flags | kSndFlagCleared) : (flags & ~kSndFlagCleared);
    }
    RItem& Data() { return data; }
    const RItem& Data() const { return data; }
    uint32_t Mode() const { return mode; }
    uint32_t DataType() const { return dataType; }
    void SetDataType(uint32_t type) { dataType = type; }
    // Has data: not cleared and an item of some bytes. Playable: data of the sound's own type.
    bool HasData() const;
    bool IsPlayable() const { return HasData() && dataType == kSoundDataType; }
    int32_t DataSize() const;

    // The device.
    bool IsOpen() const { return open; }
    bool IsRecording() const { return recording; }
    bool IsPaused() const { return (flags & kSndFlagPaused) != 0; }
    // Whether the play, stop or pause message (by its tag, with or without the query bit) can
    // act now, as the menus ask: play needs a sound to play and a closed device (an empty
    // sound is recorded into by Record), stop and pause a device that plays or records.
    bool DeviceCommandApplies(uint32_t tag) const;
    HostSound::TWaveDeviceId Device() const { return device; }
    uint32_t RecordLimit() const { return recordLimit; }
    void SetRecordLimit(uint32_t seconds) { recordLimit = seconds; }
    const TFileSpec& TempFile() const { return tempFile; }
    bool TempFileStale() const { return tempStale; }
    void MarkTempFileStale() { tempStale = true; }
    THostWindowTag* NoticeWindow() const { return window; }

    // The routines behind the messages (on the main thread).
    void Prepare();
    void PlayStopToggle(bool first, bool second);
    void PlayStop(bool first, bool second);
    void Record();
    void Notice(uintptr_t code);
    void PauseResume();
    // Sends the play or stop message, as the view and the properties do.
    void SendPlayStop(bool first, bool second);

    // Data.
    void LoadFile(TFileSpec* file, bool isNew);
    int32_t SetDataFromTransfer(const TValue* token, uint32_t type, CTransfer* transfer);
    int32_t CopySoundOf(const TValue* token, const TValue* source);
    int32_t Clear(TMessage* message, const TValue* token, int16_t kind);
    // Clears the data as a change that can be undone (the record named by `tag`), or at once
    // without an undo history.
    void ClearData(uint32_t tag);
    // Removes the bytes at once (no undo).
    void ClearNow();
    // Writes the bytes into the temporary file (failures dropped).
    void WriteTempFile();
    void DeleteTempFile();
    // An undo record of a change of the data, handed to the document's undo behaviour; null
    // without one.
    CSoundUndoer* AddUndoer(uint32_t tag, uint32_t kind, bool clear);

    // Views.
    CView* CreateView(const TAddress* address, const TPoint* extent, CWindow* window);
    void RemoveView(CView* view);
    void InvalidateViews();
    void DesiredSize(TLayoutPB* layout);
    int32_t InstallInContainer(const TToken* container);
    int32_t Show(const TValue* token);

    // Reports a change: dirty count, Changed, answers 0x3C028.
    int32_t ReportChange(uint32_t tag, bool redraw);

    static CObject* Make(uintptr_t owner, uintptr_t index);
    static CObject* MakeStored(const RItem& item, TClassInstanceSize size);
    static void RegisterMessageHandlers();

private:
    void CopyInto(CSoundContents* copy) const;
    void ReleaseViews();
    void DestroyNoticeWindow();

public:
    // Asks for a recording on the main thread without waiting for it.
    void PostRecord();

private:
    // Stored.
    uint32_t flags = 0;
    RItem data;
    uint32_t mode = kSndModeNew;
    uint32_t dataType = 0;
    // Running.
    CObject* views = nullptr;
    bool viewsIsList = false;
    TFileSpec tempFile;
    HostSound::TWaveDeviceId device = 0;
    bool open = false;
    THostWindowTag* window = nullptr;
    bool recording = false;
    bool tempStale = true;
    bool prepared = false;
    uint32_t recordLimit = kSndRecordLimit;
};
