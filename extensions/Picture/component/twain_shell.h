// CTWAINShell: the picture component's scanner translator. In the scanner list it offers one
// entry per acquisition source that the source manager finds; asked to translate, it opens the
// manager and the chosen source, negotiates the transfer, enables the source and, in a nested
// event loop on the main thread, receives the images and turns each into a picture component
// (or into the data of the picture it was given). CTwainDispatchModule offers every event to
// the enabled source first.
#pragma once

#include "extensions/Picture/conversion/pict_export.h"
#include "host/acquisition/acquisition_protocol.h"
#include "runtime/application/dispatch/event_dispatcher.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>
#include <vector>

class CCPColorMap;
class CStr;
class CTIFFWriter;
class TFileSpec;
class TMessage;
class TStream;
class TToken;
class TValue;
struct TIFFRational;

constexpr uint32_t kCTWAINShellClassTag = 0x171C042;
// The application identity's resource, the string lists of the scanner texts and of the
// entries' label.
constexpr uint32_t kTwainIdentityKey = 0x171C017;
constexpr int16_t kStrListTwain = 6517;
constexpr int32_t kStrTwainManagerFile = 4;
constexpr int32_t kStrTwainEntryLabel = 15;
// Details of a source's entry: the source's identity, the accepted result classes, the
// shell's own detail.
constexpr uint32_t kDetailTwainIdentity = 0x0E021140;
constexpr uint32_t kDetailTwainShell = 0x8B027;
constexpr int32_t kTwainShellDetailBytes = 64;
// Where the images go: a picture whose data are replaced, or a new component.
constexpr uint32_t kTwainTargetPicture = 0x170C842;
constexpr uint32_t kTwainTargetNewComponent = 0x1454842;
// Request flag: each new picture opens in its own window.
constexpr uint16_t kTwainOpenEachPicture = 0x0002;

// Failures.
constexpr int32_t kStatusTwainManager = static_cast<int32_t>(0x8171C098);
constexpr int32_t kStatusTwainLowMemory = static_cast<int32_t>(0x8171C0A8);
constexpr int32_t kStatusTwainNoSource = static_cast<int32_t>(0x8171C0B8);
constexpr int32_t kStatusTwainMaxConnections = static_cast<int32_t>(0x8171C0C8);
constexpr int32_t kStatusTwainOperation = static_cast<int32_t>(0x8171C0D8);
constexpr int32_t kStatusTwainBadCapability = static_cast<int32_t>(0x8171C0E8);
constexpr int32_t kStatusTwainBadProtocol = static_cast<int32_t>(0x8171C0F8);
constexpr int32_t kStatusTwainBadValue = static_cast<int32_t>(0x8171C108);
constexpr int32_t kStatusTwainSequence = static_cast<int32_t>(0x8171C118);
constexpr int32_t kStatusTwainBadDestination = static_cast<int32_t>(0x8171C128);
constexpr int32_t kStatusTwainFileFormat = static_cast<int32_t>(0x8171C148);
constexpr int32_t kStatusTwainTransfer = static_cast<int32_t>(0x8171C058);
constexpr int32_t kStatusTwainPixelType = static_cast<int32_t>(0x8171C078);
constexpr int32_t kStatusTwainImageSize = static_cast<int32_t>(0x8171C168);
constexpr int32_t kStatusTwainCompressed = static_cast<int32_t>(0x8171C068);
constexpr int32_t kStatusTwainStripLayout = static_cast<int32_t>(0x81721188);

class VL_PICT_EXPORT CTWAINShell : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CTWAINShell(CBaseTranslators* registry = nullptr);
    // With the application identity in hand, not read from the resources (fuzzing).
    CTWAINShell(CBaseTranslators* registry, const acquisition::TW_IDENTITY& identity);
    ~CTWAINShell() override;

    // A manager already in hand (a test's, or one the host made): used in place of loading
    // the library named by the resources; it is never unloaded by the shell.
    void UseManager(acquisition::TAcquisitionEntry entry);

    void AddSubs() override;
    int32_t Acquire(TMessage* message, uint16_t flags, TToken* target, uint32_t kind, TValue* value,
                    TFileSpec* file);
    // The translate message as the registry sends it.
    int32_t TranslateMessage(TMessage* message);

    // The protocol's calls; every one goes through the manager on the main thread.
    uint16_t CallManager(acquisition::TW_IDENTITY* destination, uint32_t group, uint16_t argument,
                         uint16_t message, void* data);
    int32_t CheckTwainStatus(uint16_t returnCode, acquisition::TW_IDENTITY* destination);
    static CStr* GetTwainString(int32_t n);

    void OpenSM();
    void CloseSM();
    void UnloadSM();
    uint16_t FindMatchingDataSource(acquisition::TW_IDENTITY* wanted);
    void OpenDS(int32_t entry);
    int32_t DisableDS();
    int32_t CloseDS();
    void Terminate();
    void Reset();

    int32_t CapabilitySupported(uint16_t cap);
    int32_t SendOneValueCapability(uint16_t cap, uint16_t type, uint32_t value);
    int32_t SendEnumCapability(uint16_t cap, const uint16_t* wanted, int32_t count);
    // The current value read by its item type and passed through `clamp`; 0 when it cannot be
    // read.
    int32_t GetCurrentICapValue(uint16_t cap, int32_t (*clamp)(int32_t));
    void NegotiateCapabilities(bool file);
    void FineTuneBitmapTransfer();
    // The TIFF resolution unit of the source's units, and the rationals of the image's
    // resolutions in it.
    void SetupResolution(const acquisition::TW_IMAGEINFO* info, TIFFRational* x, TIFFRational* y,
                         int32_t* unit);
    // The colour map of a grey or palette image (one reference for the caller, or null);
    // answers the status of the palette query.
    int32_t SetupColorMap(const acquisition::TW_IMAGEINFO* info, CCPColorMap** map);
    TStream* NativeTransfer();
    TStream* FileTransfer();
    TStream* MemoryTransfer(acquisition::TW_IMAGEINFO* info);
    // The memory transfer's strips into a new writer over `output`, up to the finished TIFF.
    void WriteStrips(acquisition::TW_IMAGEINFO* info, TStream* output, const TIFFRational& x,
                     const TIFFRational& y, int32_t unit);
    // The whole TIFF into the target file, whose old contents stay when this fails.
    void SaveToTarget(TStream* tiff);
    void DoTransfer();
    void TerminateTransfer(bool notComplete);
    bool PassEventsToDS(void* event);
    // The TWAIN message of a processed event: answers whether it was handled.
    bool HandleTwainMessage(uint16_t message);

    bool SourceOpen() const { return sourceOpen; }
    bool SourceEnabled() const { return sourceEnabled; }
    int32_t LastStatus() const { return lastStatus; }
    const acquisition::TW_IDENTITY& SourceIdentity() const { return sourceIdentity; }
    const acquisition::TW_IDENTITY& AppIdentity() const { return appIdentity; }
    int16_t FileFormat() const { return fileFormat; }

private:
    void ResetSimpleMembers();
    void ReleaseWriter();
    // The image into a new picture component, or into the target picture's data.
    void DeliverImage(TStream* stream, const TToken* target, uint32_t kind, bool ownWindow,
                      int32_t count);

    acquisition::TW_IDENTITY appIdentity = {};
    acquisition::TW_IDENTITY sourceIdentity = {};
    bool sourceOpen = false;
    bool sourceEnabled = false;
    bool managerFolderFound = false;
    bool firstTransferPending = false;
    // A cancel in the source during a transfer, handed on when the acquisition ends.
    bool cancelled = false;
    void* managerLibrary = nullptr;
    acquisition::TAcquisitionEntry managerEntry = nullptr;
    acquisition::TAcquisitionEntry givenEntry = nullptr;
    // Capabilities tested: the supported ones first (supportedCount of them), -1 before the
    // first test.
    std::vector<uint16_t> capabilities;
    int32_t supportedCount = -1;
    CTIFFWriter* writer = nullptr;
    int32_t lastStatus = 0;
    TFileSpec* targetFile = nullptr;
    TToken* targetToken = nullptr;
    uint32_t targetKind = 0;
    TValue* targetValue = nullptr;
    uint16_t requestFlags = 0;
    TMessage* requestMessage = nullptr;
    int16_t fileFormat = -1;
};

class VL_PICT_EXPORT CTwainDispatchModule : public CDispatchModule {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CTwainDispatchModule(CTWAINShell* shell);
    ~CTwainDispatchModule() override;

    // Offers the event to the source; true when the source consumed it.
    bool HandleEvent(TEventData* event) override;

private:
    CTWAINShell* shell;
};
