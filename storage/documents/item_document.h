// CItemDocument: a document whose persistent objects live in an item container (a container
// file): the document is the head object of one of its clusters. It binds the document to its
// container (read-only state, name, file, the stationery mark in the file header), keeps what
// must never be stored under a CRuntimeOnlyHome, routes properties to clusters responsible for
// them, saves by writing the container and moves the container into another stream on request.
#pragma once

#include "core/kernel/identifier.h"
#include "core/persistence/cluster_item.h"
#include "storage/documents/document.h"

#include <string>
#include <utility>
#include <memory>
#include <vector>

class CBentoContainer;
class CException;
class CStr;
class CUDict;
class TStream;

constexpr uint32_t kCItemDocumentClassTag = ClassId(218);    // 0x6D042
constexpr uint32_t kCRuntimeOnlyHomeClassTag = ClassId(273); // 0x88842

// The header byte 28 of a container file: a stationery document or a plain one.
constexpr uint8_t kHeaderKindStationery = 2;
constexpr uint8_t kHeaderKindDocument = 1;
// The file-specification property of a document (kStatusRefused when it cannot be made).
constexpr uint32_t kDocuPropFileSpec = kElemTargetFile;

// Whether a file extension (without its dot) marks stationery; the translator registry installs
// it. Without it opening leaves the stationery bit as stored.
using TExtensionIsStationary = bool (*)(const std::string& extension);
TExtensionIsStationary SetExtensionIsStationary(TExtensionIsStationary test);

// The task of a compaction at close: a failure is reported under it.
constexpr uint32_t kTaskCompaction = 0x6D014;
// The close: the document's close message, and the task a failure of the container's close
// is reported under.
constexpr uint32_t kTaskClose = 0x7D074;
// The parameter naming the document in that report.
constexpr uint32_t kElemNoteDocumentName = 0x7D01A;

// Where a note for the user goes (the user interface collects them and shows them together);
// it installs this and answers the one installed before. Without it a note is dropped.
using TPostNote = void (*)(CStr* text);
TPostNote SetPostNote(TPostNote post);
// Posts a note the installed way (nothing without one).
void PostDocumentNote(CStr* text);

// The owner of objects that live only while their document is open: it belongs to no cluster.
class CRuntimeOnlyHome : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CRuntimeOnlyHome(CDocument* document) : document(document) {}
    CDocument* HomeDocument() const { return document; }

private:
    CDocument* document; // not counted: the document owns its home
};

class ITaskProgress;

class CItemDocument : public CDocument {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Both bind the document to the container of its cluster (when there is one); a container
    // in update mode makes a new document read-only.
    explicit CItemDocument(CObject* owner = nullptr, bool withUndo = false);
    CItemDocument(const RItem& item, TClassInstanceSize size);
    ~CItemDocument() override;

    // The container the document lives in (no reference); null when it has none or it was
    // closed; and the same as a container file.
    CItemContainer* Container() const { return container; }
    CBentoContainer* Bento() const;
    // Whether the container was opened in update mode (changes kept apart from the file).
    bool InUpdateMode() const;

    CRuntimeOnlyHome* RuntimeOnlyHome() const { return home; }

    void OpenedSelf(uint16_t how) override;
    void ShowSelf(uint16_t how) override;
    void CloseDocumentSelf() override;
    // A visible document's windows drop their temporary selections (the target window's
    // first when it is the target document) before it is saved.
    void BeforeSaveSelf(TMessage* message) override;
    void DoSaveSelf(TMessage* message) override;
    TFilePath* GetFileSelf(TFilePath* spec) override;
    bool CloneControlSelf(int step, int kind, TMessage* message) override;
    void StationeryChanged() override { SynchronizeFile(); }

    // The window states' list: the head of the cluster kept in the document's persistent field
    // (null while there is none); the windows' side makes that cluster and sets it.
    CVarList* PersWndList() override;
    const RClusterItem& WindowStates() const { return windowStates; }
    void SetWindowStates(const RClusterItem& states);

    // Header byte 28 follows the stationery bit (written with the next label).
    void SynchronizeFile();
    // Called with the document in every save right before its container writes what changed,
    // every stage of the save before that done: a test's look at what the write will pass
    // over. Answers the one installed before (none by default).
    using TBeforeWrite = void (*)(CItemDocument* document);
    static TBeforeWrite SetBeforeWrite(TBeforeWrite look);
    // Moves the document into the stream: its container goes on there and the answer is true.
    // In update mode the file is copied whole into it and the answer is false: the document
    // stays in its old file.
    bool MoveToStream(TStream* target);

    // Clusters responsible for properties and token classes of the document, kept with it: a
    // dictionary from tag to the index of the cluster's item in a list of item records.
    void RegClusterResp(uint32_t tag, const RClusterItem& cluster);
    void UnRegClusterResp(uint32_t tag);
    RClusterItem LookupRespCluster(uint32_t tag) const;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // An element request for a class that a responsible actor (registered object, else the
    // head of a registered cluster) answers goes to it; what it does not answer, the document.
    int32_t TokenAccessor(int32_t request, void* params) override;

    // Whether closing compacts the container's file: asked for at the last save, or the
    // container was saved while open and its free share (16.16, as of its last commit) is at
    // least the preferred ratio.
    bool CompactionWanted() const;
    // The free share of a container: free bytes * 65536 + size / 2, divided by the size; -1 for
    // an empty one.
    static int32_t FreeRatio(uint64_t freeBytes, uint64_t size);

    // The progress of a compaction at close: string 1 of list 716 with the document's shown
    // name as its title, string 2 as its cancel title; null without a progress maker.
    static std::unique_ptr<ITaskProgress> CompactionProgress(const std::u16string& shownName);

private:
    void Bind();

    CRuntimeOnlyHome* home = nullptr;
    CItemContainer* container = nullptr; // counted
    RClusterItem windowStates;           // stored (an item reference)
    CUDict* respClusters = nullptr;      // counted, stored; made on first registration
};
