// CDocument: the base of every document. An actor that owns its windows, a name, a change
// count, flags and close locks, and that runs the document's life cycle (show, save, close,
// windows, targeting) through hooks: each hook is first offered to the document's behaviours of
// class CDocuBehavior and, when none handles it, runs the document's own ...Self operation.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/file_stream.h"
#include "runtime/application/actors/actor.h"

#include <string>
#include <vector>

constexpr uint32_t kCDocumentClassTag = ClassId(207);     // 0x67842
constexpr uint32_t kCDocuBehaviorClassTag = ClassId(390); // 0xC3042

class CDocuBehavior;
class CStr;
class CVarList;
class IFocus;
class TFileType;
class TMessage;
class TRecord;
class TToken;

// Document flags (DocuFlags).
constexpr uint16_t kDocuTarget = 0x0001;
constexpr uint16_t kDocuReadOnly = 0x0004;
constexpr uint16_t kDocuChangedUncounted = 0x0008;
constexpr uint16_t kDocuAboutToBeClosed = 0x0010;
constexpr uint16_t kDocuVisible = 0x0020;
constexpr uint16_t kDocuThumbnailWanted = 0x0040;
constexpr uint16_t kDocuFromTemplate = 0x0080;
constexpr uint16_t kDocuCompactAtClose = 0x8000;
// Persistent flags (PersFlags) and draw flags (DrawFlags).
constexpr uint16_t kPersStationery = 0x0001;
constexpr uint16_t kPersBit1 = 0x0002;
// Of a template: always cloned when used.
constexpr uint16_t kPersCloneWay = kPersBit1;
constexpr uint16_t kPersBit2 = 0x0004;
constexpr uint16_t kPersBit3 = 0x0008;
constexpr uint16_t kDrawBit0 = 0x0001;
constexpr uint16_t kDrawBit1 = 0x0002;

// Messages the documents handle, and their parameters.
constexpr uint32_t kMsgSaveRequest = 0x7D1C0;
// The close request is kMsgDeleteObject (runtime/application/threads/ui_thread.h).
constexpr uint32_t kMsgCloseQuery = 0x7D07C;
constexpr uint32_t kElemCloseAnswer = 0x7D127;    // a four-character code
constexpr uint32_t kElemTargetFile = 0x7D137;     // the file to save to
constexpr uint32_t kElemFormerTag = 0x67867;      // a save's tag while it is being translated
constexpr uint32_t kElemCompactAtClose = 0x67857; // a save asks for compaction at close
// The translate request a save is sent to its translator as.
constexpr uint32_t kMsgTranslateSave = 0x8A814;
// The question that asks the user whether to save a document.
constexpr uint32_t kQuestionAskSave = 0x67904;
// Answers of the save question and of close requests.
constexpr uint32_t kAnswerYes = 0x79657320; // 'yes '
constexpr uint32_t kAnswerAsk = 0x61736B20; // 'ask '

// The folder of the document's file, where the file dialogs open for it.
constexpr uint32_t kPropFileFolder = 0x1BD87A;

// Notifications the document sends to its observers.
constexpr uint32_t kNoticeDocuDirty = 0x7D1C4;
constexpr uint32_t kNoticeDocuShown = 0x67874;
constexpr uint32_t kNoticeDocuClosing = 0x67814;
constexpr uint32_t kNoticeDocuTarget = 0x67854;
constexpr uint32_t kNoticeDocuListEntry = 0x7D06A;

// Properties of documents.
constexpr uint32_t kDocuPropChangeCount = 0x3C02A;
constexpr uint32_t kDocuPropDrawBit0 = 0x6781A;
constexpr uint32_t kDocuPropDrawBit1 = 0x6782A;
constexpr uint32_t kDocuPropName = 0x6781B;
constexpr uint32_t kDocuPropStationery = 0x6783A;
constexpr uint32_t kDocuPropPersBit1Inverted = 0x6784A;
constexpr uint32_t kDocuPropPersBit2 = 0x6785A;
constexpr uint32_t kDocuPropPersBit3Inverted = 0x10483A;
constexpr uint32_t kDocuPropListPosition = 0x7D16A;
constexpr uint32_t kDocuPropIndex = 0x7D17A;
constexpr uint32_t kDocuPropHasChanges = 0x7D3CA;

// A read-only document refuses a change (and a save without a target file).
constexpr int32_t kStatusDocumentReadOnly = static_cast<int32_t>(0x80067818);
// A save query of a document that has nothing to save.
constexpr int32_t kStatusNothingToSave = static_cast<int32_t>(0x80067828);
// A save request while the desktop is modal is refused with kStatusRefusedWhileModal
// (runtime/application/threads/ui_thread.h); the document's list position and index with
// kStatusReadOnly.
constexpr int32_t kStatusPropertyReadOnly = static_cast<int32_t>(0x8003C078);
// A property answered as a boolean.
constexpr int32_t kStatusAnsweredAsBool = 0x3C0A8;

// What a document needs of its windows, which belong to the user interface: that area installs
// it. Without it a document's windows are only counted objects in its list.
class IDocumentWindows {
public:
    // The window's flag word (bit 0x800: not to be brought to the front by Select) and its
    // identifier.
    virtual uint32_t WindowFlags(CObject* window) = 0;
    virtual uint32_t WindowId(CObject* window) = 0;
    // Brings the window to the front.
    virtual void SelectWindow(CObject* window) = 0;
    // The window's context target drops its temporary selections, the window's selections are
    // removed and the window saves its state; errors are the caller's.
    virtual void PrepareClose(CObject* window) = 0;
    // The window closes (it leaves its document's list through SetWindow).
    virtual void CloseWindow(CObject* window) = 0;
    // The window is hidden until its document closes it: its context target drops its
    // temporary selections, it leaves the screen and takes kWindowFlagHidden.
    virtual void HideWindow(CObject*) {}
    // The modeless front window, or null.
    virtual CObject* ModelessFrontWindow() = 0;
    // The modeless target window, or null.
    virtual CObject* ModelessTargetWindow() { return nullptr; }
    // The window's context target pops its selections while the top one is temporary, each
    // first told with message 0x71024 to its owner, `sender` as the sender; errors are the
    // caller's.
    virtual void PopTemporarySelections(CObject*, CObject*) {}
    // The foci of the window's views are to be made anew (and, with `layout`, their layout),
    // and the views drawn again.
    virtual void InvalidateFoci(CObject*, bool) {}
    // The window's views are drawn again as they are (what they draw with changed).
    virtual void Redraw(CObject*) {}
    // The window's views that show text-flow chains take (`show`) or drop their chain drawing.
    virtual void ShowPipelines(CObject*, bool) {}
    // The window shows its document's name anew: the document was renamed.
    virtual void UpdateTitle(CObject*) {}
    // The component was renamed: the window renews its title when it shows that component
    // whole (no part of it).
    virtual void ComponentRenamed(CObject*, CObject*) {}

protected:
    ~IDocumentWindows() = default;
};

// The window flag of a window hidden by its document, waiting to be closed; such a window is
// never brought to the front.
constexpr uint32_t kWindowFlagHidden = 0x800;

// The phase of FlattenExtra the document sends a window right before it closes it: the window
// stores what it keeps beyond its closing.
constexpr int16_t kFlattenWindowWillClose = 11;

// Installs the windows' side and answers the one installed before (tests put it back).
IDocumentWindows* SetDocumentWindows(IDocumentWindows* windows);
// The windows' side installed, or null.
IDocumentWindows* DocumentWindows();

// The name proposed for a file written from what `object` is part of (an export, print to a
// file): its document's name as shown, not a part's such as a layout's; empty without one.
std::u16string ProposedDocumentFileName(const CObject* object);

// `name` without the program's own document or template extension (".vld", ".vlt"), in any
// letter case as the program's file types are told apart: the short name of a document and the
// base of a file of another format written from it ("Report.vld" gives "Report", so an export
// is not named "Report.vld.pdf"). Any other name, and a name that is only the extension, stays.
std::u16string WithoutDocumentExtension(const std::u16string& name);

// Whether a document's file and a file asked about are the same: how a document and a close
// in progress are found by their file.
bool IsSameDocumentFile(const TFilePath& own, const TFilePath& file);

// How a save translator is given back to the translator list; the transfer area installs it.
// Without it the translator's reference is released.
using TFreeSaveTranslator = void (*)(CObject* translator);
TFreeSaveTranslator SetFreeSaveTranslator(TFreeSaveTranslator free);

class CDocument : public CActor {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A document whose next handler is the desktop, draw flags 1, with a new undo behaviour
    // when `withUndo` is set.
    explicit CDocument(CObject* owner = nullptr, bool withUndo = false);
    // A document read from its cluster.
    CDocument(const RItem& item, TClassInstanceSize size);
    ~CDocument() override;

    // ---- hooks: the behaviours behind `after` (all without) first, then the ...Self ----
    void Opened(uint16_t how, CBehavior* after = nullptr);
    void Show(uint16_t how, CBehavior* after = nullptr);
    bool AskSave(bool flag, TMessage* message, CBehavior* after = nullptr);
    // The translator that saves the document, with a reference (null: nothing is saved).
    CObject* AcquireSaveTranslator(TMessage* message, CBehavior* after = nullptr);
    void BeforeSave(TMessage* message, CBehavior* after = nullptr);
    void DoSave(TMessage* message, CBehavior* after = nullptr);
    void AfterSave(TMessage* message, CBehavior* after = nullptr);
    // Tells every behaviour that the document's container is written now, after every other
    // stage of the save (its temporary selections gone, its windows' states kept).
    void WillWrite();
    // The document's file into `spec`; null when it has none.
    TFilePath* GetFile(TFilePath* spec, CBehavior* after = nullptr);
    void FileChanged(const TFilePath& spec, CBehavior* after = nullptr);
    // The document's file type and the other type it may be saved as (either may be null);
    // `value`, when given, may choose between them.
    void GetFileType(TFileType* type, const TValue* value, TFileType* other);
    void SetWindow(CObject* window, bool add, CBehavior* after = nullptr);
    bool CloseWindow(CObject* window, TMessage* message, CBehavior* after = nullptr);
    void TargetChange(bool becomes, CDocument* other, CBehavior* after = nullptr);
    void InFrontChange(bool inFront, CBehavior* after = nullptr);
    bool CheckName(const std::u16string& name, CBehavior* after = nullptr);
    // The name as the user sees it in titles and messages.
    std::u16string DisplayName(uint16_t how, CBehavior* after = nullptr);
    bool CloneControl(int step, int kind, TMessage* message, CBehavior* after = nullptr);
    // Clones the piece the token names into this document: `result` names the clone (and its
    // part). `clone` and `element` are the clone and its part when the caller made them.
    // Answers the index of the piece among the operation's clones (0: none).
    int32_t ClonePiece(const TToken* token, TToken* result, CObject* clone, const TValue* element,
                       CBehavior* after = nullptr);

    // ---- the document's own operations behind the hooks ----
    virtual void Initialize(const TValue* parameters, const TRecord* record);
    virtual void OpenedSelf(uint16_t) {}
    virtual void ShowSelf(uint16_t how);
    virtual void CloseDocumentSelf();
    virtual bool AskSaveSelf(bool flag, TMessage* message);
    // Acquires the save translator and sends it the message as a translate request; the
    // translator runs HandleSave. Without a translator nothing is saved.
    virtual void Save(TMessage* message);
    virtual CObject* AcquireSaveTranslatorSelf(TMessage*) { return nullptr; }
    // Events, BeforeSave, DoSave, AfterSave, events.
    virtual void HandleSave(TMessage* message);
    virtual void BeforeSaveSelf(TMessage*) {}
    virtual void DoSaveSelf(TMessage*) { DocuResetDirty(); }
    virtual void AfterSaveSelf(TMessage*) {}
    virtual TFilePath* GetFileSelf(TFilePath* spec);
    virtual void FileChangedSelf(const TFilePath&) {}
    virtual void GetFileTypeSelf(TFileType*, const TValue*, TFileType*) {}
    virtual void DocuIncDirty();
    virtual void SetWindowSelf(CObject* window, bool add);
    virtual bool CloseWindowSelf(CObject* window, TMessage* message);
    virtual void TargetChangeSelf(bool becomes, CDocument* other);
    virtual void InFrontChangeSelf(bool) {}
    // Sets a new focus of the document's views up for the document's output; nothing yet.
    virtual void SetupFocus(IFocus*, void*) {}
    virtual bool CheckNameSelf(const std::u16string& name) { return ChangeName(name); }
    // The file title of the name (the name without its folders); empty without a name.
    virtual std::u16string DisplayNameSelf(uint16_t how);
    // The list of the states of the document's persistent windows; none here.
    virtual CVarList* PersWndList() { return nullptr; }
    // The item container's cloning passes; a document without a container has none.
    virtual bool CloneControlSelf(int, int, TMessage*) { return false; }
    // A document of its own clones no pieces: it leaves the result as it is.
    virtual int32_t ClonePieceSelf(const TToken*, TToken*, CObject*, const TValue*) { return 0; }
    // The stationery bit changed (a document in a container marks its file).
    virtual void StationeryChanged() {}

    // ---- messages ----
    // The save request: 0 when saved (or, for a query, when there is something to save).
    int32_t SaveMsg(TMessage* message, const TValue* token, const TValue* file);
    // The close request: deferred while close locks are held.
    int32_t Close(TMessage* message, const TValue* token, uint32_t answer, const TValue* file);

    // ---- life cycle ----
    // Events, every behaviour told, CloseDocumentSelf.
    void CloseDocument();
    // Brings the document's first window not marked 0x800 (else its first) to the front.
    void Select(uint16_t how);
    // What the document is drawn through changed (resolution, colour profiles): every window
    // makes its foci anew, with `layout` also its layout, and draws again.
    void FociChanged(bool layout);
    // What the document's contents are drawn with changed (a colour, a draw style): every
    // window of the document draws again.
    void RedrawWindows();
    bool Visible() const { return (docuFlags & kDocuVisible) != 0; }
    bool ReadOnly() const { return (docuFlags & kDocuReadOnly) != 0; }
    bool IsReadOnly() const { return ReadOnly(); }
    void SetReadOnly(bool on) { SetDocuFlag(kDocuReadOnly, on); }
    bool IsTargetDocu() const { return (docuFlags & kDocuTarget) != 0; }
    // The document that is the target now, or null.
    static CDocument* TargetDocument();
    // A window of the document became the target window: the document becomes the target.
    void WndTargetChange(CObject* window, bool becomes);
    bool AboutToBeClosed() const { return (docuFlags & kDocuAboutToBeClosed) != 0; }
    // The document whose close runs now (from the save answer on, or sent to the message
    // queue once its close locks went) with the file it had when the close began, or null:
    // until the close returns, its windows and its container (which holds the file) are still
    // going, though it may have left the application's list. `onThread` answers whether that
    // close runs (or is to run) on the calling thread, which then cannot wait for it.
    // `progress` answers a mark of the close's latest step: it changes while the close goes
    // on (each step noted, and a sent close that begins to run), so that a waiter can tell a
    // long close from a stuck one.
    static CDocument* ClosingDocumentOf(const TFilePath& file, bool* onThread = nullptr,
                                        uint32_t* progress = nullptr);
    // The document's running close has done another step of its work (a part of its save
    // written, a window shut): an open of its file waiting for it waits on. A long step of a
    // close, such as a save translator's, notes its own progress here.
    void NoteCloseProgress();
    // Every close running on the calling thread has done another step: told by the container
    // for each part a save writes, which knows no document.
    static void NoteRunningClosesProgress();

    // ---- changes ----
    int32_t ChangeCount() const { return changeCount; }
    void SetChangeCount(int32_t count) { changeCount = count; }
    void DocuDecDirty();
    void DocuSetNitDirty();
    void DocuResetDirty();
    // A stretch of changes that count nothing begins and ends (TUncountedChanges holds one).
    void BeginUncountedChanges();
    void EndUncountedChanges();
    // As a new document stands: nothing to ask about on closing, but it can be saved at once.
    void DocuMarkAsNew();
    bool IsChanged() const { return changeCount != 0 || (docuFlags & kDocuChangedUncounted); }
    // False inside a TUncountedChanges: a change then counts nothing and is announced to no one.
    bool CountsChanges() const { return uncounting == 0; }
    // A plain clone carries the persistent and draw flags over.
    CObject* Clone(TClonePB* pb) override;
    // Refuses every change of a read-only document that is not closing.
    int32_t WantChangeSelf(uint32_t property, uint32_t change) override;
    // A behaviour other than the undo behaviour joined or left: the cluster is marked.
    void BehaviorChainChanged(CBehavior* behavior) override;

    uint16_t PersFlags() const { return persFlags; }
    uint16_t DocuFlags() const { return docuFlags; }
    uint16_t DrawFlags() const { return drawFlags; }
    void SetPersFlags(uint16_t flags);
    void SetDocuFlag(uint16_t bit, bool on) {
        docuFlags = static_cast<uint16_t>(on ? docuFlags | bit : docuFlags & ~bit);
    }
    void SetThumbnailFlag(bool on) { SetDocuFlag(kDocuThumbnailWanted, on); }
    bool ThumbnailFlag() const { return (docuFlags & kDocuThumbnailWanted) != 0; }

    // Every attached undo behaviour discards its undo list.
    void KillUndo();

    // References that keep the document open without windows.
    int16_t ReferenceCount() const { return referenceCount; }
    void ReferenceDocu(bool add);
    // Close locks: close requests wait until the last lock goes.
    int16_t AddCloseLock();
    int16_t ReleaseCloseLock();
    int16_t CloseLocks() const { return closeLocks; }

    // The windows in the order they came, each once, counted; null before the list is made.
    const std::vector<CObject*>* WindowList() const { return windows; }
    CObject* FindWindow(uint32_t id) const;

    // The document's name (the user sees it; formulas of other documents name it).
    const std::u16string& Name() const { return name; }
    // False when the name is the same already.
    bool ChangeName(const std::u16string& newName);
    bool SetSaveAsName(const std::u16string& newName);
    const std::u16string& SaveAsName() const { return saveAsName; }
    // The pattern with its parameter (^0) replaced by `n` becomes the name.
    void CreateDefaultName(const std::u16string& pattern, int32_t n);
    // The persistent object reference of the document (its users give it a meaning; stored
    // with the document, not counted here beyond the hold the field keeps).
    CObject* StoredReference() const { return storedReference; }
    void SetStoredReference(CObject* object);
    // Keeps the stored name in step with the name when the document is written, and takes the
    // name from it when the document is read.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // The file the document was read from or saved to; not valid while it has none.
    const TFilePath& File() const { return file; }
    void SetFile(const TFilePath& newFile) { file = newFile; }

    // Objects responsible for properties and token classes of the document (one reference).
    void RegObjectResp(uint32_t tag, CObject* object);
    void UnRegObjectResp(uint32_t tag);
    CObject* ObjectResp(uint32_t tag) const;
    // Lets go of every responsible object. A document that goes does so first of all, while the
    // objects' clusters, its file and its own members are still there.
    void ReleaseResponsibles();

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // The document as the key/value service knows it.
    IVLUnknown* EventObject();
    // The six document events by name ("OnAboutToShow", ...); announced to the key/value
    // service when it is there.
    void AnnounceEvent(int event);
    static constexpr int kEventAboutToShow = 0;
    static constexpr int kEventDidShow = 1;
    static constexpr int kEventAboutToSave = 2;
    static constexpr int kEventDidSave = 3;
    static constexpr int kEventWillClose = 4;
    static constexpr int kEventDirtyChange = 5;
    // The key of an event, made on first use from its name through the program's name table.
    static uint32_t EventKey(int event);

protected:
    // Makes the window list when it is missing.
    void MakeWindowList();
    // A window's close request turned into the document's: the message names the document
    // and goes to it; a refusal is thrown.
    void CloseWindowAsDocument(TMessage* message);
    // The window's temporary selections are popped (errors dropped); nothing without windows.
    void PopTemporarySelections(CObject* window);
    // The modeless target window (from the windows' side), or null.
    static CObject* ModelessTargetWindow();
    // Set while reading attaches the behaviours read with the document: their joining changes
    // nothing stored, so it marks nothing.
    bool attachingStoredBehaviors = false;
    // While it lives, the behaviours that join the document are ones read with it.
    class TAttachingStored {
    public:
        explicit TAttachingStored(CDocument* d) : document(d) {
            document->attachingStoredBehaviors = true;
        }
        ~TAttachingStored() { document->attachingStoredBehaviors = false; }
        TAttachingStored(const TAttachingStored&) = delete;
        TAttachingStored& operator=(const TAttachingStored&) = delete;

    private:
        CDocument* document;
    };

private:
    template <class Hook>
    bool WalkBehaviors(CBehavior* after, Hook hook);
    bool NamesThis(const TValue* token) const;
    void FreeWindowList();

    std::u16string name;
    CStr* storedName = nullptr;         // counted; the name as the document's cluster keeps it
    CObject* storedReference = nullptr; // counted
    std::u16string saveAsName;
    TFilePath file;
    std::vector<CObject*>* windows = nullptr;                // counted
    std::vector<std::pair<uint32_t, CObject*>> responsibles; // counted
    TMessage* pendingClose = nullptr;
    int32_t changeCount = 0;
    int32_t uncounting = 0;         // the TUncountedChanges open now
    bool changedUncounting = false; // a change came while one was open
    uint16_t persFlags = 0;
    uint16_t drawFlags = kDrawBit0;
    uint16_t docuFlags = 0;
    int16_t referenceCount = 0;
    int16_t closeLocks = 0;
    // CloseDocument is under way (or done): one reached again from within it, by an event
    // dispatched while it waits or by a part of the close, leaves it to finish.
    bool closingDocument = false;

    // ---- Documents by window order ----
public:
    // Request 0 for documents with the key form 'rele': the document at that position (the key
    // as a four-character code) relative to this one, in the order of the desktop's document
    // windows; other requests go to the actor.
    int32_t TokenAccessor(int32_t request, void* params) override;
};

// The hooks of a document as a behaviour sees them: each answers true when it handled the
// hook (its result written through its last argument); the base handles none.
class CDocuBehavior : public CBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CDocuBehavior(const CObject* owner = nullptr) : CBehavior(owner) {}
    // A behaviour read with its document: detached until the document attaches it.
    CDocuBehavior(const RItem& item, TClassInstanceSize size) : CBehavior(item, size) {}

    virtual bool Opened(uint16_t) { return false; }
    virtual bool Show(uint16_t) { return false; }
    virtual void CloseDocument() {}
    virtual bool AskSave(bool, TMessage*, bool*) { return false; }
    // A translator with a reference handles the hook; null lets it pass.
    virtual CObject* AcquireSaveTranslator(TMessage*) { return nullptr; }
    virtual bool BeforeSave(TMessage*) { return false; }
    virtual bool DoSave(TMessage*) { return false; }
    // Right before the document's container is written: what the behaviour derives from a
    // state that marks no cluster is compared with what its cluster holds here, last.
    virtual void WillWrite() {}
    virtual bool AfterSave(TMessage*) { return false; }
    virtual bool GetFile(TFilePath*, TFilePath**) { return false; }
    virtual bool FileChanged(const TFilePath&) { return false; }
    virtual bool SetWindow(CObject*, bool) { return false; }
    virtual bool CloseWindow(CObject*, TMessage*, bool*) { return false; }
    virtual bool TargetChange(bool, CDocument*) { return false; }
    virtual bool InFrontChange(bool) { return false; }
    virtual bool CheckName(const std::u16string&, bool*) { return false; }
    virtual bool DisplayName(uint16_t, std::u16string*) { return false; }
    virtual bool CloneControl(int, int, TMessage*, bool*) { return false; }
    virtual bool ClonePiece(const TToken*, TToken*, CObject*, const TValue*, int32_t*) {
        return false;
    }
};

// Holds a close lock and a zombie hold on a document for its lifetime; assigning another
// document moves both.
class TCloseLockHolder {
public:
    explicit TCloseLockHolder(CDocument* document = nullptr) { Take(document); }
    ~TCloseLockHolder() { Give(); }
    TCloseLockHolder(const TCloseLockHolder&) = delete;
    TCloseLockHolder& operator=(const TCloseLockHolder&) = delete;
    TCloseLockHolder& operator=(CDocument* other) {
        if (other != document) {
            Give();
            Take(other);
        }
        return *this;
    }
    CDocument* Document() const { return document; }

private:
    void Take(CDocument* d);
    void Give();
    CDocument* document = nullptr;
};

// Changes made in its life that are no change of the user's (a working copy that a cursor keeps
// up as it moves, a stored format brought up to date): they count nothing and nobody hears of a
// first change. When the last one ends after such a change, the document is only marked as
// needing a write, so that saving writes it and closing asks nothing.
class TUncountedChanges {
public:
    explicit TUncountedChanges(CDocument* document);
    ~TUncountedChanges();
    TUncountedChanges(const TUncountedChanges&) = delete;
    TUncountedChanges& operator=(const TUncountedChanges&) = delete;

private:
    CDocument* document;
};

// A document in its making (a new one, one a file is imported into, one made from a template)
// stands as a new one from the making's start: nothing to ask about on closing, but it can be
// saved at once. What the making brings into it, its first windows' defaults among it, counts
// no change of the user's: other work runs while it is made (a quit among it) and finds it so.
// It stands so at the end too; a change after the making counts. The making holds the
// document: a quit meanwhile may close it and its other holders let it go.
class TDocumentMaking {
public:
    explicit TDocumentMaking(CDocument* document);
    ~TDocumentMaking();
    TDocumentMaking(const TDocumentMaking&) = delete;
    TDocumentMaking& operator=(const TDocumentMaking&) = delete;

private:
    TempRef<CDocument> hold; // let go last, after the uncounted changes end
    TUncountedChanges uncounted;
};
