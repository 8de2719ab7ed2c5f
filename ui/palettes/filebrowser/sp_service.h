// CSPService: the file browser's one program-wide service, a behaviour of the application. It
// keeps the file browser's settings (its panels, the files used last, the default for New and
// the switches) in an XML collection file in the preferences folder, keeps the list of recent
// files for the whole program (offered as Sorvex::IMRUFileList), makes the default new
// document, and provides the tiles' thumbnails from two background queues, one reading the
// thumbnails files keep and one making the others; those queues pause while the program opens
// a document file (Sorvex::IFileAvailability).
#pragma once

#include "core/collections/key_value_service.h"
#include "runtime/application/actors/actor.h"
#include "transfer/files/file_palette_services.h"
#include "core/strings/str.h"
#include "transfer/files/file_spec.h"

#include <cstdint>
#include <list>

class CGenericThread;
class CSignal;

namespace Sorvex {
class IBitmap;
class ICollectionContainer;
class IMutableArray;
class IMutableDictionary;
class IFileReference;
} // namespace Sorvex

class CSPController;
class CShortcuts;

constexpr uint32_t kCSPServiceClassTag = 0x17FD042;

// The keys of the settings store, in the order of the service's key table.
enum TSPKey : int {
    kSPKeyPanels,
    kSPKeyType,
    kSPKeyDefault,
    kSPKeyFileRef,
    kSPKeyComponentTag,
    kSPKeyComponents,
    kSPKeyMRU,
    kSPKeyFavourite,
    kSPKeyFolder,
    kSPKeyName,
    kSPKeyDocuments,
    kSPKeyStationery,
    kSPKeyMRUCount,
    kSPKeyResolutionState,
    kSPKeyOpenVestrelForNew,
    kSPKeyActOnReopenApp,
    kSPKeyActOnLastDocClose,
    kSPKeyOnDocumentOpened,
    kSPKeyOnDocumentClosed,
    kSPKeyOnAboutToShow,
    kSPKeyOnWillClose,
    kSPKeyCount
};
// The atom of a key of the settings store.
uint32_t SPKey(TSPKey key);

// Properties of the service (through the application).
constexpr uint32_t kPropSPRecentCount = 0x6A0AA;
constexpr uint32_t kPropSPRecentItem = 0x6A01A;
constexpr uint32_t kPropSPRecentMenuText = 0x6A03A;
constexpr uint32_t kPropSPHasRecentPanel = 0x17F705A;
constexpr uint32_t kPropSPDefaultLabel = 0x17FD01A;
constexpr uint32_t kPropSPDefaultLabelList = 0x17FD02A;
constexpr uint32_t kPropSPRecentLimit = 0x17FD03A;
constexpr uint32_t kPropSPOpenForNew = 0x17FD05A;
constexpr uint32_t kPropSPActOnReopen = 0x17FD06A;
constexpr uint32_t kPropSPActOnLastClose = 0x17FD07A;
// Changes the service reports: the default for New, the recent list.
constexpr uint32_t kChangeSPDefault = 0x17FD019;
constexpr uint32_t kChangeSPRecent = 0x17FD029;
// The command that makes the default new document.
constexpr uint32_t kMsgSPNewDefault = 0x67944;
// Posted to the service when the last document closed, so that the start point opens once the
// closing is over.
constexpr uint32_t kMsgSPLastDocumentClosed = 0x17FD034;
// The commands whose shortcuts change places while "OpenVestrelForNew" is set, so that File >
// New's shortcut opens the browser: the browser (Window > File Browser) and the new document.
constexpr uint32_t kCmdSPOpenBrowser = 0x670F0;
constexpr uint32_t kCmdSPNewDocument = 0x67940;
// The component a new document has when no default is stored: the page layout.
constexpr uint32_t kSPPageLayoutClass = 0x14B5842;
// The string lists of the file browser.
constexpr int16_t kStrListSPLabels = 3333;
constexpr int16_t kStrListSPTexts = 3334;
constexpr int16_t kStrListSPMessages = 3000;
// The longest recent list.
constexpr int32_t kSPMostRecent = 20;

class CSPService final : public CBehavior,
                         public Sorvex::IMRUFileList,
                         public Sorvex::IFileAvailability,
                         public Sorvex::IKeyEventSink {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Reads the settings file, the one in the preferences folder unless another is given (a
    // missing or unreadable one is replaced by the program's default settings).
    explicit CSPService(const TFileSpec* settings = nullptr);
    ~CSPService() override;

    // The service that the start-up made (not counted), or null.
    static CSPService* Current();
    // Makes the service, registers it and attaches it to the application; nothing when it is
    // there already, or when neither the application nor a settings file is there. Answers
    // whether it is there afterwards.
    static bool Start(const TFileSpec* settings = nullptr);
    // Saves the settings, detaches and lets the service go.
    static void Stop();

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // Sorvex::IMRUFileList
    void AddFile(const TFileSpec* file) override;
    void RemoveFile(IVLUnknown* reference) override;

    // Sorvex::IFileAvailability: while any use lasts, both thumbnail queues stop before their
    // next request; a use of the file a queue works on waits until the queue is done with it.
    void BeginFileUse(const TFileSpec* file, int16_t openMode) override;
    void EndFileUse(int16_t openMode) override;

    // Sorvex::IKeyEventSink: the application's "OnDocumentClosed"; when the last document went
    // and the switch asks for it, the file browser (or the default new document) comes.
    void ReceiveKeyEvent(const Sorvex::TKeyRecord* key, IVLUnknown* object, int32_t value,
                         int32_t context) override;

    // What the program shows when it starts without documents (or is opened again while no
    // document window is in front): the file browser when "OpenVestrelForNew" is set, else the
    // default new document.
    void OpenStartPoint();

    // ---- thumbnails ----
    // Asks for the thumbnail of the file reference, told to the destination (its
    // RAVudoro::IThumbnailDestination): `readNow` reads a stored thumbnail at once, else the
    // read queue does; what must be made goes to the render queue. Without a loom the queues
    // are worked through before the call returns.
    void RequestThumbnail(IVLUnknown* file, bool readNow, IVLUnknown* destination);
    // Whether the file is a document of the program (its translator matches it).
    static bool IsNativeDocument(const TFileSpec* file);
    // Whether the file is a picture whose thumbnail is the picture itself (PNG, JPEG).
    static bool IsPictureFile(const TFileSpec* file);
    int32_t ReadQueueLength() const { return static_cast<int32_t>(readQueue.size()); }
    int32_t RenderQueueLength() const { return static_cast<int32_t>(renderQueue.size()); }
    bool QueuesPaused() const { return fileUseCount > 0; }
    bool ThumbnailThreadsRunning() const { return readThread || renderThread; }
    // Drops the waiting requests and waits until the queues' threads have ended.
    void StopThumbnails();

    // The settings.
    void LoadSettings();
    void InstallDefaultSettings();
    bool SaveSettings();
    Sorvex::IMutableDictionary* Root() const { return root; }
    const TFileSpec& SettingsFile() const { return settingsFile; }

    // The recent files, validated once (not counted).
    Sorvex::IMutableArray* RecentFiles();
    int32_t RecentCount();
    // The reference of recent entry index (0-based), with a reference; null when it has none.
    Sorvex::IFileReference* AcquireRecentReference(int32_t index);
    void RemoveRecentEntry(int32_t index);
    int32_t RecentLimit() const { return recentLimit; }
    // Sets the limit (0 to 20), dropping the oldest entries beyond it.
    bool SetRecentLimit(int32_t limit);

    // The default for New.
    uint32_t DefaultComponentTag();
    Sorvex::IFileReference* AcquireDefaultFile();
    const CStr& DefaultLabel();
    bool SetDefaultComponent(uint32_t classTag);
    bool SetDefaultFile(IVLUnknown* file);
    void NewDefault(uint16_t postFlags);

    bool HasRecentFilesPanel();
    bool ShowRecentFilesPanel(bool on);
    static bool IsTemplateFile(const TFileSpec& file);
    // Posts to the application the making of a new document with a component of the class.
    static void PostNewDocument(uint32_t classTag, uint16_t postFlags);
    // Posts to the application the opening of the file; `original` opens a template itself
    // rather than a new document made from it.
    static void PostOpenFile(const TFileSpec& file, bool original, uint16_t postFlags);

    // The shortcuts were collected into the list (the message's direct object): with
    // "OpenVestrelForNew" set the browser's and New's change places. Answers 0.
    int32_t AdjustShortcuts(TMessage* message);
    // The list's first records of the browser and of New take each other's command; false
    // when one of them has none.
    static bool ExchangeShortcuts(CShortcuts* list);
    // The application's shortcuts collected again with the user's changes, after the switch
    // changed; the commands and the menus hear of it.
    void RecollectShortcuts();

    bool OpenForNew() const { return openForNew; }
    bool ActOnReopen() const { return actOnReopen; }
    bool ActOnLastClose() const { return actOnLastClose; }
    CSPController* Controller() const { return controller; }
    void SetController(CSPController* c) { controller = c; }

private:
    void ReleaseStore();
    void MakeThumbnailSignals();
    void ReleaseThumbnailSignals();
    void ResolveDefault();
    void UpdateDefaultLabel();
    void ValidateRecentFiles();
    // Tells observers of one change of the recent list (kind, 1-based position).
    void AnnounceRecent(int32_t kind, int32_t position);
    bool SetSwitch(uint32_t tag, TSPKey key, bool* field, const TValue* value);
    // Registers (or ends) the service as the application's sink of "OnDocumentClosed".
    void WatchDocumentEvents(bool on);

    TFileSpec settingsFile;
    Sorvex::ICollectionContainer* store = nullptr; // counted
    Sorvex::IMutableDictionary* root = nullptr;    // counted
    Sorvex::IMutableArray* recent = nullptr;       // counted
    int32_t recentLimit = 6;
    bool openForNew = true;
    bool actOnReopen = true;
    bool actOnLastClose = false;
    bool watchingDocuments = false;
    Sorvex::IMutableDictionary* defaultEntry = nullptr; // counted
    uint32_t defaultComponentTag = 0;
    Sorvex::IFileReference* defaultFile = nullptr; // counted
    CStr defaultLabel;
    bool defaultResolved = false;
    bool recentValidated = false;
    CSPController* controller = nullptr; // not counted

    // A thumbnail request: the file and the destination, both counted.
    struct TThumbnailRequest {
        Sorvex::IFileReference* file = nullptr;
        IVLUnknown* destination = nullptr;
        TThumbnailRequest() = default;
        TThumbnailRequest(const TThumbnailRequest&) = delete;
        TThumbnailRequest& operator=(const TThumbnailRequest&) = delete;
        ~TThumbnailRequest();
    };
    using TThumbnailQueue = std::list<TThumbnailRequest>;
    static int32_t ReadThreadMain(int call, CGenericThread* thread);
    static int32_t RenderThreadMain(int call, CGenericThread* thread);
    void RunReadQueue();
    void RunRenderQueue();
    void StartThread(bool render);
    // Reads the stored thumbnail and tells the destination; answers whether one must be made.
    bool ReadStoredThumbnail(TThumbnailRequest& request);
    // Makes the thumbnail of the file (one reference), or null when the file is gone.
    Sorvex::IBitmap* RenderThumbnail(Sorvex::IFileReference* file);
    // Waits until the queues may go on.
    void WaitWhilePaused();
    bool RequestIsOnFile(const TThumbnailRequest* request, const TFileSpec& file) const;

    TThumbnailQueue readQueue, renderQueue;
    CGenericThread* readThread = nullptr;   // counted
    CGenericThread* renderThread = nullptr; // counted
    TThumbnailRequest* currentRead = nullptr;
    TThumbnailRequest* currentRender = nullptr;
    // Counted, made with the first request: pending while a request is read, while one is
    // rendered, while a file is in use.
    CSignal* readBusy = nullptr;
    CSignal* renderBusy = nullptr;
    CSignal* pause = nullptr;
    int16_t fileUseCount = 0;
};
