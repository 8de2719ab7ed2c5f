// The application object: the program-wide target of messages, alerts and notifications.
// `gApplication` is null before the application is made and after it is deleted.
#pragma once

#include "core/kernel/application_hooks.h"
#include "runtime/application/actors/actor.h"
#include "runtime/hooks/event_data.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/application/threads/signal.h"

#include <string>
#include <vector>

class CDispatcher;
class CDomain;
class CException;
class CLoom;
class CThread;
class CMsgDispatcher;
class CShortcuts;
class CUserThread;
class CMivoModule;
class CNotiThread;
class CObjectDict;
class CItemContainer;
class CPropertyDict;
class CStrList;
class RItem;
class TFileSpec;
class CStr;
class IStartupWindow;
class ISorvexServiceRegistry;
class IVLProperty;
class TMessage;
class TFilePath;
class TRecord;
class TToken;
class TModificationTable;
class TValue;
struct TPoint;
struct TRect;

constexpr uint32_t kPrefAlertLevel = 0x6704A;
// The interaction level above which the application asks the user nothing.
constexpr int16_t kDialogsSuppressedAbove = 31;
// The string list of the numbered start-up steps.
constexpr int16_t kStrListStartupSteps = 3100;
// The product's standard names (GetStdName) and other texts of the product.
constexpr int16_t kStrListProductNames = 3000;
// Kinds of GetStdName.
constexpr int32_t kStdNameProduct = 0;
constexpr int32_t kStdNameMainWindow = 2;
constexpr int32_t kStdNameRuntimePreferences = 3;
// Status of a missing service that start-up needs.
constexpr int32_t kStatusServiceMissing = static_cast<int32_t>(0x80041018);
// The show command of a normal start.
constexpr int32_t kShowNormal = 1;
constexpr uint32_t kNoticeWhyInfo = 0x67034;
// The why command (shows the last failure's alert again) and its answer when nothing is kept.
constexpr uint32_t kMsgWhy = 0x67030;
constexpr int32_t kStatusNoWhyInfo = static_cast<int32_t>(0x80067048);
// The cancel command of the application: it cancels the loom's cancel thread.
constexpr uint32_t kMsgCancelCommand = 0x71020;
// A key press reaches the application as 0x6A814 and goes on to its receiver as the key
// command 0x6A824, which nobody handles by default.
constexpr uint32_t kMsgKeyDown = 0x6A814;
constexpr uint32_t kMsgKeyCommand = 0x6A824;
constexpr int32_t kStatusKeyNotHandled = static_cast<int32_t>(0x8003C068);
// Bits of the application's state.
constexpr uint8_t kAppWaitingForFront = 0x02;
constexpr uint8_t kAppWaitingForBack = 0x08;
constexpr uint8_t kAppQuitting = 0x10;
constexpr uint8_t kAppLeftRun = 0x20;
// FindDocument: only documents that are shown.
constexpr uint16_t kFindVisibleOnly = 0x01;
// The message the main loop posts first.
constexpr uint32_t kMsgPreRun = 0x67044;
// Asks the application to quit (closing the frame window posts it; the end of the session
// delivers it at once, and a status other than 0 refuses).
constexpr uint32_t kMsgQuitApplication = 0x7D1F4;
// The family of the quit command (its tag with the low four bits 0).
constexpr uint32_t kMsgQuit = 0x7D1F0;
// Told by gMilieu when the milieu changed.
constexpr uint32_t kNoticeMilieuChanged = 0x6E059;

// Target kinds that LookupTargeteer answers.
constexpr uint32_t kTargetFrontWindow = 0x66847;
constexpr uint32_t kTargetModelessFrontWindow = 0x66857;
constexpr uint32_t kTargetModelessTargetWindow = 0x66867;
constexpr uint32_t kTargetModalWindow = 0x66877;
constexpr uint32_t kTargetApplication = 0x67042;
constexpr uint32_t kTargetShortcuts = 0x67097;
constexpr uint32_t kTargetPrintHandler = 0x87067;
constexpr uint32_t kTargetDocuSelTargeteer = 0x87817;
constexpr uint32_t kTargetTempSelTargeteer = 0x87827;
constexpr uint32_t kTargetSelection = 0x87837;
constexpr uint32_t kTargetSelTargeteer = 0x87842;
constexpr uint32_t kTargetDefault = 0x87847;
constexpr uint32_t kTargetModelessSelTargeteer = 0x878B7;
constexpr uint32_t kTargetMainTargetTargeteer = 0x91017;
constexpr uint32_t kTargetScrollerTargeteer = 0x105842;
constexpr uint32_t kTargetHScrollTargeteer = 0xFD81A;
constexpr uint32_t kTargetVScrollTargeteer = 0xFD82A;
// The class of the print handlers that windows carry.
constexpr uint32_t kCPrintHandlerClassTag = 0x87042;
// Elements that name a message's target: the explicit target token.
constexpr uint32_t kElemTargetToken = 0x7D037;
// Told to the recording observer (as the direct object of a change notice).
constexpr uint32_t kNoticeRecordingStopped = 0x67039;
constexpr uint32_t kNoticeRecordingStarted = 0x67029;

// The recorder that is told before (phase 1) and after (phase 0) a delivery.
using TMessageRecorder = void (*)(int phase, TMessage* message, CObject* receiver);

class IFocus;

class CProfileFinder;

class CApplication : public CActor {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CApplication(CActor* next = nullptr);
    ~CApplication() override;

    // Start-up and shut-down, in the order the program entry calls them.
    // Sets up the class registry and the resource dictionary's start.
    virtual void FirstStart(void* unused);
    // The application's own start-up: services, the modification tables, the start-up classes;
    // answers 0 or throws.
    virtual int32_t StartUp(int32_t showCommand);
    // The main loop: starts the message dispatcher, posts the pre-run message, then fetches
    // events, offers each to the filter hooks and else to the event dispatcher until the loom
    // is told to quit; then waits for the foreground user thread, closes the desktop's windows
    // and kills the threads.
    virtual int32_t Run();
    // The steps of quitting, with the shut-down actions between them (`emergency` after a
    // failed start-up).
    virtual void QuitDown(bool emergency);
    // The first message of the main loop.
    virtual int32_t PreRun();
    // The program comes to the front (true) or goes to the back.
    virtual void ProcessSwitch(bool toFront);

    // Shows step n of the start-up steps (string list 3100) in the start-up window, if any.
    void ShowStartupTask(int32_t n);
    void ShowStartupTask(const CStr& text);
    // Takes the window (its reference passes over), releasing one held before.
    void SetStartupWindow(IStartupWindow* window);
    IStartupWindow* StartupWindow() const { return startupWindow; }
    // Start-up is over: the window is told and let go.
    void CloseStartupWindow();

    // Whether the media layer is there; the first answer is kept. No such layer exists here.
    bool InitQuickTime();
    // The values of the key's modification records that match the modifiers and the count
    // (see TModificationTable); `out` holds as many values as the key has records.
    int32_t LookupModifications(uint32_t key, uint8_t modifiers, int16_t count,
                                uint32_t* out) const;
    // Reads every 'MoMo' resource into the modification tables.
    void LoadModifications();
    TModificationTable* Modifications() const { return modifications; }

    CLoom* Loom() const { return loom; }
    void SetLoom(CLoom* l) { loom = l; }
    int16_t UndoLevel() const { return undoLevel; }
    void SetUndoLevel(int16_t level) { undoLevel = level; }
    CSignal* SwitchSignal() const { return switchSignal; }

    // The alert level: the preference, read once; 8 when it is missing.
    int AlertLevel();
    // Asks the property preferences (made when missing) for a property: 0 when found (the
    // value then in `into`), else the dictionary's status; kStatusNoPreferences while the
    // application has no preferences.
    virtual int32_t GetPropertyPreference(uint32_t property, TValue* into);
    // Stores a preference; kStatusNoPreferences while the application has no preferences.
    virtual int32_t SetPropertyPreference(uint32_t property, const TValue* value);
    // The root dictionary of the preferences, or null while there are none (LoadPreferences
    // reads them).
    virtual CObjectDict* PreferencesDict(bool create);
    // Makes the provider (one reference taken) answer the application property; the answer is
    // the key that UnRegisterPropertyLookup takes to remove it again (an unknown key does
    // nothing).
    int32_t RegisterPropertyLookup(uint32_t property, IVLProperty* provider);
    void UnRegisterPropertyLookup(int32_t key);
    // The provider registered first for the property, or null; no reference taken.
    IVLProperty* PropertyProvider(uint32_t property) const;
    // Shows the alert window of the template with the text (asynchronous: posts it to the
    // application as message 0x67094 for template 0x9F0A7, else 0x67084); nothing while the
    // program quits. Without alert windows the text goes to standard error.
    virtual void PoseAlert(uint32_t alertId, const CStr* text, CObject* context, bool flag);
    // Shows entry n of the 'Caut' resource `list` of the domain (the program's when null), its
    // parameters filled from the record, the object and the token: nothing without such an
    // entry or for a silent one. Before the loom it asks through a message box whose No
    // throws the cancel exception; with the loom the caution window's buttons decide.
    void CautionUser(int16_t list, int32_t n, CDomain* domain, TRecord* record, CObject* object,
                     TToken* token);
    // Keeps the exception and the message that explain the last failure (not cancellations),
    // with the thread it happened on; observers are told change 0x67034.
    void SetWhyInfo(CException* exception, TMessage* message);
    // Forgets the last failure, unless a thread is given that is not the one it happened on.
    void ClearWhyInfo(CThread* thread);
    CException* WhyException() const { return whyException; }
    TMessage* WhyMessage() const { return whyMessage; }
    CThread* WhyThread() const { return whyThread; }
    // Queues a copy of the notification for the receiver, unless an equal one waits for it
    // already; the notification thread delivers the queue. Sender and receiver are held by
    // zombie holds while queued.
    void PostNotification(TMessage* message, CObject* receiver);
    // Drops queued notifications sent by `sender` (any when null) and addressed to `receiver`
    // (any when null).
    void RemoveNotis(CObject* sender, CObject* receiver);
    // Delivers now, on the calling thread, the notifications queued for the receiver (any when
    // null), and waits for those another thread is delivering to it; answers how many it
    // delivered.
    int32_t SendNotis(CObject* receiver);
    // Delivers every queued notification in order to the receivers still alive.
    int32_t DeliverNotifications() { return SendNotis(nullptr); }
    // The notification thread, made on first use (it queues until Run adds it to the loom).
    CNotiThread* NotiThread();
    // Queues the stop element behind the real notifications and waits for the thread to end.
    void StopNotiThread();

    // The program-wide busy switch: while it is on, the views' cursor answers start from the
    // default cursor, so that a long operation shows no tool's cursor.
    bool InWaitState() const { return waitState; }
    void SetWaitState(bool on) { waitState = on; }

    // The message dispatcher and the event dispatcher, made by StartUp (MakeDispatchers).
    CMsgDispatcher* MsgDispatcher() const { return msgDispatcher; }
    CDispatcher* Dispatcher() const { return dispatcher; }
    void MakeDispatchers();
    // Delivers a message that left the dispatcher's queue: to the receiver, else to the global
    // handler of its tag, else to the object or objects its target token (0x7D037, else the
    // direct object) names, else to DefaultTarget with the pass-on flag. A negative answer is
    // thrown as an error. The recorder is told before (phase 1) and, for messages with
    // kMsgFlagObserveAfter, after the delivery (phase 0).
    virtual void DispatchMessage(TMessage* message, CObject* receiver, TMessageRecorder recorder);
    // Asks a query (a tag with the query bit) along the road that DispatchMessage takes for a
    // message without receiver: the global handler of the query (its failure, thrown, becomes
    // the answer), else the object its target token or direct object names, else DefaultTarget
    // with the pass-on flag. Answers 0 or more when the message can be done now, a failure when
    // the one that would do it refuses, and kStatusNotHandled when no one on the road took it.
    int32_t AskQuery(TMessage* query);
    // The object that stands for a target kind now (not counted), or null.
    virtual CObject* LookupTargeteer(uint32_t kind);
    TMessageRecorder Recorder() const { return recorder; }
    // Answers the previous recorder; the recording observer hears when recording stops and
    // starts.
    TMessageRecorder SetRecorder(TMessageRecorder r);
    // The one object told of recording (no reference taken; null: none).
    static void SetRecordingObserver(CObject* observer) { sRecordingObserver = observer; }
    static CObject* RecordingObserver() { return sRecordingObserver; }
    // The objects registered under tags (not counted); registering tells the application's
    // observers of a change of that tag.
    void RegisterObject(uint32_t tag, CObject* object);
    void UnRegisterObject(uint32_t tag);
    CObject* RegisteredObject(uint32_t tag) const;
    // The object responsible for a class or property tag (not counted), to which requests for
    // that tag go; registering tells no change. The latest registration of a tag stands.
    void RegObjectResp(uint32_t tag, CObject* object);
    void UnRegObjectResp(uint32_t tag);
    CObject* ObjectResp(uint32_t tag) const;
    // Takes the milieu (up to the first 0) as the current one when it differs, unless the
    // desktop is in a state change: on the main thread, within a visibility group of the
    // desktop, the menu bar and the running mouse command hear of it, and then gMilieu's
    // observers (kNoticeMilieuChanged).
    void CheckMilieu(const uint32_t* list);
    void CheckMilieu(uint32_t tag);
    // The change itself, on the main thread (`list` holds kMilieuEntries entries).
    void MilieuChangedOnMain(const uint32_t* list);
    // The keyboard shortcuts (one reference held) and the milieu that chooses among them.
    CShortcuts* Shortcuts() const { return shortcuts; }
    void SetShortcuts(CShortcuts* s);
    // The program-wide shortcuts, which the documents' tables inherit (one reference held).
    CShortcuts* GlobalShortcuts() const { return globalShortcuts; }
    const uint32_t* CurrentMilieu() const { return milieu; }
    // The active mouse tracker (not counted), which sees mouse messages first.
    CObject* MouseTracker() const { return mouseTracker; }
    void SetMouseTracker(CObject* tracker) { mouseTracker = tracker; }

    // The main loop's helpers: takes the next event into sEvent (its message 0 when none).
    void GetEvent();
    // The user pressed the break key on a thread that must not handle it.
    void PostCancel() { sUserBreak = true; }
    // Lets other threads run when the slice is over.
    void Pause();
    // The running user thread, else the dispatcher's foreground user thread (not counted).
    CUserThread* UserThread();
    // Wait until the program is in front (in the back) or the time passes.
    bool WaitForFront(uint32_t timeoutMs);
    bool WaitForBack(uint32_t timeoutMs);
    bool WaitingForFront() const { return (state & kAppWaitingForFront) != 0; }
    bool Quitting() const { return (state & kAppQuitting) != 0; }
    // The quit command (every variant of kMsgQuit): refused (kStatusOpenWhileModal) while a
    // modal window is open; a query answers 0. Else, quitting: Quit, the notification thread
    // stopped and the loom told to quit; an exception (a document that refuses to close, a
    // user who cancels) abandons the quit and goes on to the caller.
    int32_t QuitMsg(TMessage* message);
    // Closes everything down to the preferences: the documents close (CloseForQuit) and the
    // preferences are saved. Throws when something refuses (a document that will not close, a
    // cancellation); a save of the preferences that fails is told through QuitSaveFailed, not
    // thrown.
    virtual void Quit(TMessage* message);
    // A save of the program's own files at the quit or the session's end (the preferences, the
    // home document) that failed: told to the user, the first of a quit only, and the quit goes on,
    // the file keeping what its last save wrote, so that a full disk or a file size limit cannot
    // keep the program from ending. A cancellation is thrown on: it abandons the quit. Takes the
    // exception's reference.
    void QuitSaveFailed(CException* failure, TMessage* message);
    // Asks the documents to close: those of the document windows, front first, with their
    // saving questions, then those without windows without saving. A negative answer is
    // thrown.
    void CloseForQuit(TMessage* message);
    // Quits without asking the modal window: the message queue is emptied, the why
    // information dropped, Quit done, the notification thread stopped (and let go) and the
    // loom told to quit. Used when the start of the run fails.
    void ImmediateQuit(TMessage* message);
    // The last steps of a quit: the notification thread stopped and let go, the loom told to
    // quit.
    void EndNotificationsAndLoom();
    void SwitchToFront() {}
    // The current event of the main loop (its message 0: none pending) and the user break.
    static TEventData sEvent;
    static bool sUserBreak;

    // Performs the program's own command line: when it names nothing to do, the application
    // is told (kMsgNothingNamed) so that it opens its start-up document.
    void EvaluateCommandLine();
    // Performs a command line as if it had been given at start (UTF-16, the arguments separated
    // by blanks, quoted with double quotes, inner quotes doubled; the first is the program's
    // own path): each document path posts an open message to the application (followed by a
    // print message after /P); /N names nothing to open, /L takes the next argument as its
    // operand, and a last argument that is /L with its operand or an unknown switch leaves the
    // start-up document to be opened. Answers whether the last argument named something to do.
    virtual bool PerformCommandLine(const std::u16string& commandLine);
    // Restores the main window when minimised and brings it to the foreground.
    virtual void ActivateMainWindow();
    // The cancel thread or its cancelability changed: the cancel user interface follows. The
    // default command's state is set up again and its observers' notifications delivered now.
    virtual void CancelableChange();
    // The default command (one reference held; null: none), whose state shows whether the
    // running work can be cancelled.
    CObject* DefaultCommand() const { return defaultCommand; }
    void SetDefaultCommand(CObject* command);
    // Marks the command's state dirty and sets it up again for the target; the command area
    // installs it. Answers the one it replaces.
    using TCommandStateSetUp = void (*)(CObject* command, CObject* target);
    static TCommandStateSetUp SetCommandStateSetUp(TCommandStateSetUp setUp);
    // Whether the application has left its main loop.
    bool LeftRun() const { return (state & kAppLeftRun) != 0; }
    void SetLeftRun(bool left) {
        state = static_cast<uint8_t>(left ? state | kAppLeftRun : state & ~kAppLeftRun);
    }
    // Sets a focus up that no document sets up; nothing yet.
    virtual void SetupFocus(IFocus*) {}
    // The font service matched its font instances anew; with `documentsToo` the documents
    // are to follow. Nothing here.
    virtual void FontInstancesChanged(bool, bool) {}
    // Poses the question or shows the dialog of that id through the ask-user service with the
    // record's elements, which receives the answers. A cancel, no service, or a dialog
    // suppression level above 31 throws the cancel exception.
    virtual void AskUser(uint32_t question, CObject* asker, TRecord* record);
    // The dialog of the window template: handed whole, both records, to the dialog service
    // when the service registry offers one; else shown by the alert windows (none: the cancel
    // exception) with the object as its data, or a record wrapper over the object and the records
    // (the first read, the second written) when a record is given. The window is made on the main
    // thread and waited for until it is closed; answers how it ended (through the service: the
    // service's answer).
    int32_t AskUser(uint32_t templateId, CObject* object, TRecord* record1, TRecord* record2);
    // The window made from the template by the alert windows (one reference), owned by
    // `owner`, not shown yet; 0x80041018 without alert windows.
    CObject* PoseModalWindow(uint32_t templateId, CObject* owner);
    // The interaction level: above kDialogsSuppressedAbove no user is asked (questions are
    // answered without asking).
    int16_t DialogSuppression() const { return dialogSuppression; }
    bool AnswersWithoutAsking() const { return dialogSuppression > kDialogsSuppressedAbove; }
    void SetDialogSuppression(int16_t level) { dialogSuppression = level; }

    // The modifier keys as VHModifierState last answered them (0x01 Alt, 0x02 Shift,
    // 0x04 Caps Lock, 0x10 Control).
    static uint8_t sModifiers;

    // A domain is about to close: the application lets go of what its resources declared.
    virtual void CloseDomain(CDomain*) {}

    // The modules, in the order they were added; the application holds a reference to each.
    void AddModule(CMivoModule* module);
    void RemoveModule(CMivoModule* module);
    const std::vector<CMivoModule*>& Modules() const { return modules; }

    // The open documents (actors of the document area), in the order they were added; the
    // application holds a reference to each. A document already there is not added again; a
    // new one is opened through the hook the documents install.
    void AddDocument(CActor* document);
    using TDocumentOpened = void (*)(CActor* document);
    static TDocumentOpened SetDocumentOpened(TDocumentOpened opened);
    void RemoveDocument(CActor* document);
    const std::vector<CActor*>& DocumentList() const { return documents; }
    // The first document whose name (its kPropElementName) compared with `name` gives a result
    // that shares a bit with `mask` (0 stands for equal or nearly equal), null when none; no
    // reference taken. Flag kFindVisibleOnly skips documents that are not shown.
    CActor* FindDocument(const CStr& name, uint16_t mask, uint16_t flags) const;

private:
    bool WaitForSwitch(CSignal* signal, uint8_t bit, uint32_t timeoutMs);
    void DropWhyInfo();
    CLoom* loom = nullptr;
    TModificationTable* modifications = nullptr;
    IStartupWindow* startupWindow = nullptr;
    ISorvexServiceRegistry* serviceRegistry = nullptr;
    CSignal* switchSignal = nullptr; // pending while the program is in the background
    int16_t undoLevel = 1;
    int16_t dialogSuppression = 0;
    bool openingChosenFiles = false;
    int8_t quickTimeState = 0; // 0 not tried, -1 failed, 1 available
    bool waitState = false;
    CNotiThread* notiThread = nullptr;       // counted
    CMsgDispatcher* msgDispatcher = nullptr; // owned
    CDispatcher* dispatcher = nullptr;       // owned
    CShortcuts* shortcuts = nullptr;         // counted
    CShortcuts* globalShortcuts = nullptr;   // counted
    CObject* defaultCommand = nullptr;       // counted
    CObject* mouseTracker = nullptr;
    TMessageRecorder recorder = nullptr;
    uint32_t milieu[kMilieuEntries] = {};
    int alertLevel = -1;
    uint8_t state = 0;
    bool quitSaveFailureTold = false; // a save of this quit failed and was told
    CException* whyException = nullptr;
    TMessage* whyMessage = nullptr;
    std::vector<CMivoModule*> modules;
    std::vector<CActor*> documents;
    CObject* whyReceiver = nullptr; // zombie-held
    CThread* whyThread = nullptr;   // compared only, never used
    struct TPropertyLookup {
        int32_t key;
        uint32_t property;
        IVLProperty* provider; // counted
    };
    std::vector<TPropertyLookup> propertyLookups;
    int32_t lastLookupKey = 0;
    std::vector<std::pair<uint32_t, CObject*>> objectRegistry; // not counted
    std::vector<std::pair<uint32_t, CObject*>> responsibles;   // not counted
    static CObject* sRecordingObserver;

    // ---- Documents by window order and by file ----
public:
    // Walks the desktop's document windows from the front one, taking each window's document
    // once (at its front-most window). With `document`: stops there; relation 0 finds it,
    // kRelationNext and kRelationPrevious put the next or previous distinct document into
    // `token` (another relation throws 0x8007D038). Without one: n >= 1 puts the n-th distinct
    // document into `token`, n < 1 appends every distinct document to the token's list. A
    // document or position that the walk does not reach throws 0x8007D048. Answers the number
    // of distinct documents counted.
    int32_t DocuIndexHelper(int32_t n, CActor* document, uint32_t relation, TToken* token);
    // The open document whose file is `file`, null when none; flag kFindVisibleOnly as above.
    CActor* FindDocument(const TFilePath& file, uint16_t flags) const;

    // ---- opening documents ----
public:
    // The open message (0x7D080 and its family, 0x670D0 and 0x670D4): every file the value
    // names (the message's direct object when null; without one the user is asked) is opened
    // and shown; 0x670D4 hands a file no translator opens to the desktop. Refused while a
    // modal window is up (kStatusOpenWhileModal).
    int32_t Open(TMessage* message, const TValue* value);
    // The start-up document: kMsgNothingNamed always makes a new document, kMsgOpenApplication
    // only when no document window is in front.
    int32_t OpenApp(TMessage* message);
    bool OpenAppMsgHelper(bool always);
    int32_t NewDocumentMsg(TMessage* message);
    int32_t OpenURL(TMessage* message, const CStr* address);
    // Element creation (0x7D034): the object responsible for the class, the global shortcuts
    // for their class; any other class throws kStatusUnknownElementClass.
    virtual int32_t CreateElement(TMessage* message, uint32_t elementClass);
    // The documents that are shown; whether one is; showing one (through the documents' area).
    int32_t CountDocuments() const;
    bool DocumentShown(CActor* document) const;
    void ShowDocument(CActor* document);
    // The program's own file, and its name without the folder.
    TFilePath AppFile() const;
    std::string AppFileName() const;
    // Writes the entries of the 'wReg' resource of that number into the machine's classes of
    // the registry store (nothing without the resource or the string list it names); a write
    // that fails is skipped.
    virtual void RegisterFileExtensions(int16_t number);
    // Opens the document of the file (flag 0x04: read only; a message whose element 0x7D237 is
    // 'Read' adds it): a file that does not exist throws 0x801F6868; the open goes through the
    // way the translators installed (none: 0x8003B018). Answers the document, which the
    // application holds (no reference for the caller), or what the open answered within a
    // document (a picture file's picture), which that document holds and the application lists.
    virtual CActor* OpenDocument(const TFilePath& file, TMessage* message, uint16_t flags);
    // Opens the file's document and shows it (a same-named one shown warns first); with the
    // shell fallback a file that cannot be opened goes to the desktop's launcher.
    void OpenAndShow(TMessage* message, const std::string& path, bool shellFallback);
    // One file of an open request: opened and shown (OpenAndShow). A product application may
    // decide otherwise per file, as for files that are not its documents.
    virtual void OpenRequestedFile(TMessage* message, const std::string& path, bool shellFallback);
    // Whether the files of the open request now under way are the ones the user chose in the
    // open dialog (which offers only the files a translator opens), not ones the request named.
    bool OpeningChosenFiles() const { return openingChosenFiles; }
    // The translators' way of opening a file: the document with one reference for the caller.
    using TOpenDocumentWay = CActor* (*)(const TFilePath& file, TMessage* message, uint16_t flags);
    static TOpenDocumentWay SetOpenDocumentWay(TOpenDocumentWay way);

    // ---- printing ----
public:
    // What the print area installs: it makes the program's print driver and tells it that the
    // system's default printer changed.
    class IPrintDriverMaker {
    public:
        virtual CObject* MakePrintDriver() = 0;
        virtual void DefaultPrinterChanged(CObject* driver) = 0;

    protected:
        ~IPrintDriverMaker() = default;
    };
    // Answers the maker installed before (tests put it back).
    static IPrintDriverMaker* SetPrintDriverMaker(IPrintDriverMaker* maker);
    // The application's print driver (not counted), made on first use by the maker; null
    // without one. The application lets it go when it quits down.
    CObject* GetPrintDriver();
    void ReleasePrintDriver();

private:
    CObject* printDriver = nullptr; // counted

    // ---- colour management ----
public:
    // The program's one profile finder with a reference for the caller; null while the
    // graphics area has installed none.
    CProfileFinder* AcquireProfileFinder();
    // The clipboard service's interface `iid` (one reference); 0x80041018 when the service
    // registry has no clipboard service.
    IVLUnknown* AcquireScrapService(const TGUID& iid);
    // The clipboard got new contents: the temporary selection targeteer counts a change and
    // tells its observers (the commands that paste ask again whether they can).
    void UpdateClipboard();
    // The quit's end of the clipboard service, when there is one (IScrapService::Terminate):
    // before the modules and the documents' classes go, since the clipboard's data of a copy
    // is drawn with them.
    void TerminateScrapService();

    // ---- OLE ----
public:
    // What the transfer area installs: it makes the program's OLE manager. Answers the maker
    // installed before (tests put it back).
    using TOleManagerMaker = CObject* (*)();
    static TOleManagerMaker SetOleManagerMaker(TOleManagerMaker maker);
    // The OLE manager with a reference for the caller, made on first use; the application
    // keeps one reference until it quits. 0x80041018 without a maker.
    CObject* AcquireOleManager();
    void ReleaseOleManager();
    // The OLE manager when one was made (no reference), else null.
    CObject* OleManager() const { return oleManager; }

private:
    CObject* oleManager = nullptr; // counted

    // ---- windows opened from templates ----
public:
    // Brings the open window made from the template to the front; else makes the window of the
    // template for `owner` and shows it. A window that fails to show is closed and the
    // exception goes on. Without the window layer nothing happens.
    void OpenWindow(uint32_t templateId, CObject* owner);
    void OpenModelessWindow(uint32_t templateId, CObject* owner) { OpenWindow(templateId, owner); }

    // ---- configuration cache and preferences ----
public:
    // The configuration cache's container, opened on first use, or built anew when there is
    // no cache file, it cannot be read, or it belongs to another program file (another date or
    // path); null without a place for it.
    CItemContainer* CacheFile();
    // The configuration seed (0 when it cannot be read); with `item`, the cache item (the
    // object of the seed) with a reference.
    uint32_t ConfigurationCache(RItem* item);
    // Lets the cache item go, saves the cache when it changed and closes it.
    void CloseCacheFile();
    // Compares the Extensions folder's listing with the one the cache item keeps: unchanged,
    // nothing happens; else every value of the cache item goes, the listing is written anew
    // and the seed raised by 1. Answers the seed.
    uint32_t CheckExtensionsConfiguration();
    // `file` set to the name in the preferences folder; whether that file exists. The 32-bit
    // value is not used.
    bool StdLookupAPrefFile(const CStr& name, uint32_t unused, TFileSpec* file);
    // The application's standard name of the kind, an entry of kStrListProductNames: kind 0
    // the product's name, 1 its long name, 2 the main window's title, 3 the base name of the
    // runtime preferences file; any other kind entry 0 (empty).
    virtual void GetStdName(int32_t kind, CStr& name);
    void MakeAPrefFileSpec(const CStr& name, TFileSpec* file);
    // The preferences file of the product: where it is when it exists, and where it is made.
    // The application has none.
    virtual bool LookupPreferencesFile(TFileSpec* file);
    virtual bool GetPreferencesFileSpec(TFileSpec* file);
    // Reads the preferences file, or makes it (in memory without a place for it), and the
    // preferences read at start-up.
    void LoadPreferences();
    // Saves the preferences file (nothing while the preferences live in memory).
    void SavePreferences();
    // The system's settings or palette changed: what depends on them hears of it (the print
    // driver, when there is one, of the default printer).
    virtual void SystemSettingChanged();
    // The quit-down step: the dictionary is let go, then its container is closed with saving.
    void ReleasePreferences();
    CStrList* PrefsStrings() const { return prefsStrings; }
    CPropertyDict* PropertiesPreferences(bool create);
    CPropertyDict* DocuPreferences(bool create);
    CPropertyDict* UIPreferences();
    CObject* AppFileList(bool create);
    int32_t GetSessionPreference(uint32_t property, TValue* into);
    int32_t SetSessionPreference(uint32_t property, const TValue* value);
    CItemContainer* PreferencesContainer() const { return prefsContainer; }
    // True when another instance of the program holds the preferences file: this run works on
    // a copy of them and writes nothing back, neither the preferences nor the files they list
    // that the other keeps writing (the personal dictionaries).
    bool PreferencesAreCopy() const { return prefsCopy; }
    uint32_t UIKind() const { return uiKind; }
    // The points-to-pixels factors the screen-resolution preferences gave (16.16 and single
    // precision), horizontal and vertical; 0 when none did.
    int32_t PointToPixelFixed(bool vertical) const { return pointToPixel[vertical ? 1 : 0]; }
    float PointToPixelFloat(bool vertical) const { return pointToPixelFloat[vertical ? 1 : 0]; }

private:
    CPropertyDict* PreferencesEntry(uint32_t key, bool create);
    // Lets the cache and the preferences go without writing them (the application goes).
    void DropConfigurationFiles();
    void ReadScreenResolution();
    CItemContainer* cacheContainer = nullptr; // counted
    RItem* cacheItem = nullptr;               // owned handle
    CObjectDict* preferences = nullptr;       // counted
    CItemContainer* prefsContainer = nullptr; // counted, null in memory
    CStrList* prefsStrings = nullptr;         // not counted: the dictionary holds it
    bool prefsCopy = false;                   // the preferences are a copy of another's
    CPropertyDict* sessionPrefs = nullptr;    // counted
    uint32_t uiKind = 0;
    int32_t pointToPixel[2] = {};
    float pointToPixelFloat[2] = {};
};

extern CApplication* gApplication;

// Makes the application's command list at start-up (make) and lets go of it at shut-down; the
// commands install it. Absent: the application has no command list.
extern void (*gApplicationCommandList)(CApplication* application, bool make);
// The command the application looks up in its command list as its default command.
constexpr uint32_t kDefaultCommandTag = 0x93047;

// Relations of DocuIndexHelper.
constexpr uint32_t kRelationNext = 0x6E657874;     // 'next'
constexpr uint32_t kRelationPrevious = 0x70726576; // 'prev'

// What the application asks of the document area about its documents (the document area
// installs it): the document that a window shows, and whether a document's file is `file`.
class IDocumentLookups {
public:
    virtual CActor* DocumentOfWindow(CObject* window) = 0;
    virtual bool HasFile(CActor* document, const TFilePath& file) = 0;
    // Whether the document is shown, and showing it.
    virtual bool IsVisible(CActor*) { return true; }
    virtual void Show(CActor*) {}

protected:
    ~IDocumentLookups() = default;
};
// Installs the lookups and answers the ones installed before (tests put them back).
IDocumentLookups* SetDocumentLookups(IDocumentLookups* lookups);

// Messages of the command line and of opening.
constexpr uint32_t kMsgNothingNamed = 0x67024;    // no document was named at start
constexpr uint32_t kMsgOpenApplication = 0x67104; // opened again: a document when none in front
constexpr uint32_t kMsgNewDocument = 0x67940;
constexpr uint32_t kMsgOpen = 0x7D080;      // and the family of 0x7D084
constexpr uint32_t kMsgOpenFiles = 0x670D0; // 0x670D4 falls back to the desktop
constexpr uint32_t kMsgOpenFilesOrShell = 0x670D4;
constexpr uint32_t kMsgOpenURL = 0x670C0;
// The access an open message asks for (a four-letter code): 'Read' opens the file read only.
constexpr uint32_t kElemOpenAccess = 0x7D237;
constexpr uint32_t kOpenAccessRead = 0x52656164; // 'Read'
constexpr uint32_t kElemURL = 0x67117;
constexpr uint32_t kClassNewDocument = 0x67842;
constexpr uint32_t kClassShortcutsElement = 0x1AD840;
constexpr uint32_t kQuestionOpenFile = 0x9F027;
constexpr int32_t kStatusOpenWhileModal = static_cast<int32_t>(0x80066818);
constexpr int32_t kStatusNothingToOpen = static_cast<int32_t>(0x80041018);
constexpr int32_t kStatusTokenWithoutPart = static_cast<int32_t>(0x8007D048);
constexpr int32_t kStatusUnknownElementClass = static_cast<int32_t>(0x8007D058);
// An open request whose file-list reference no longer finds its file.
constexpr int32_t kStatusFileListEntryGone = static_cast<int32_t>(0x80067068);
// Where a window opened from a template goes: its top-left corner, or (the second point) the
// place of its content, the window's frame offset taken off; the place is answered in the
// first point's element.
constexpr uint32_t kElemOpenWindowAt = 0x7D177;
constexpr uint32_t kElemOpenContentAt = 0x66067;
// The caution shown when a document opens whose name an open one has (list 700, entry 14).
constexpr int16_t kCautionSameName = 14;
constexpr int16_t kCautionListDocuments = 700;
// The file-type entries the program writes, and the resource type of such entries.
constexpr uint32_t kResTypeRegistryEntries = 0x77526567; // 'wReg'
constexpr int16_t kRegistryEntriesDocuments = 3000;

// How a path travels in a value (the file-specification value, type 0x1F6840) and how a value
// names a file: the area of files installs it. Without it a path travels as text.
class IFileSpecValues {
public:
    virtual void MakeFileValue(const std::string& path, TValue* out) = 0;
    virtual bool PathOfValue(const TValue& value, std::string* path) = 0;

protected:
    ~IFileSpecValues() = default;
};
// Installs the file values and answers the ones installed before (tests put them back).
IFileSpecValues* SetFileSpecValues(IFileSpecValues* values);
// The value of a path, and the path a value names (false when it names none), through the
// installed file values.
void MakeFileValue(const std::string& path, TValue* out);
bool PathOfValue(const TValue& value, std::string* path);

// Registers the application's handlers of the command line and of opening.
void RegisterCommandLineMessages(TClass* cls);

// Opens an address in the web browser (the components' browser access installs it; without it
// the desktop's launcher is asked directly).
using TOpenInternetBrowser = void (*)(const CStr& address);
TOpenInternetBrowser SetOpenInternetBrowser(TOpenInternetBrowser open);
// The informer whose observers hear kNoticeMilieuChanged when the milieu changed.
extern CObject gMilieu;
// Pending while the program is in front (the opposite of the application's switch signal).
extern CSignal* gFrontSignal;

// What the application asks of the window layer to open windows from templates (the window
// layer installs it): the open window made from a template (not counted, null when none), to
// bring a window to the front, to make the window of a template for an owner (one reference;
// null when the template makes none), to show it, and to close it.
class ITemplateWindows {
public:
    virtual CObject* FindWindow(uint32_t templateId) = 0;
    virtual void SelectWindow(CObject* window) = 0;
    virtual CObject* CreateWindow(uint32_t templateId, CObject* owner) = 0;
    virtual void ShowWindow(CObject* window) = 0;
    virtual void CloseWindow(CObject* window) = 0;
    // Moves the window's top-left corner to the point (global coordinates), and the window's
    // size information of the kind (the rectangle its views give; false when it gives none).
    virtual void MoveWindow(CObject* /*window*/, const TPoint& /*where*/) {}
    virtual bool SizeInfo(CObject* /*window*/, int16_t /*kind*/, TRect* /*info*/) { return false; }

protected:
    ~ITemplateWindows() = default;
};
// Installs the window layer and answers the one installed before (tests put it back).
ITemplateWindows* SetTemplateWindows(ITemplateWindows* windows);
// The open window made from the template (not counted), or null (also without a window layer).
CObject* FindTemplateWindow(uint32_t templateId);
// A window that the program fills itself (a palette whose views an upper area puts in) is
// opened by the opener that area installs for its template; answers the one installed before.
using TWindowOpener = void (*)(CObject* owner);
TWindowOpener SetWindowOpener(uint32_t templateId, TWindowOpener opener);
// Whether an opener is installed for the template.
bool HasWindowOpener(uint32_t templateId);
// The window layer installed, or null.
ITemplateWindows* TemplateWindows();

// The graphics area installs the maker of the program's profile finder (answering it with a
// reference for the caller); answers the one installed before.
using TProfileFinderSource = CProfileFinder* (*)();
TProfileFinderSource SetProfileFinderSource(TProfileFinderSource source);
