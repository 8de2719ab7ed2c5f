// CFunctionGroupList: the program's function groups. It learns which groups there are from the
// descriptions ('FuGr') that the loaded modules' resources hold, one entry per group id in the
// order they are found, and makes a group the first time one of its functions is needed,
// through the class that its id names; a group whose class no module brings is stood in for by
// an unimplemented group, which keeps what documents stored of its functions. It resolves the
// functions that documents store by group, function id and tagged data of their own, and tells
// the groups of the events they asked for in their descriptions.
#pragma once

#include "calc/functions/runtime_function.h"
#include "core/kernel/storage_item.h"

#include <cstdint>
#include <vector>

// The tag of a function's name as written, in its tagged data.
constexpr uint32_t kTagFunctionName = 0x7D01A;
// The tag of the name by which a function known only by name is resolved.
constexpr uint32_t kTagFunctionLookupName = 0x1B0D017;
// The group id that the functions a group reports as removed resolve to.
constexpr uint32_t kRemovedFunctionsGroupId = 0x1564842;

// The events that the groups hear: a document was shown, saved or closed (from the formula
// service), the program left the foreground or came back, a component's name changed.
constexpr int32_t kGroupEventDocumentShown = 1;
constexpr int32_t kGroupEventDocumentSaved = 2;
constexpr int32_t kGroupEventDocumentClosed = 3;
constexpr int32_t kGroupEventSuspended = 4;
constexpr int32_t kGroupEventResumed = 5;
constexpr int32_t kGroupEventNameChanged = 6;

class CCalcModuleDocument;
class CDocument;
class CFixedList;
class CFunctionGroup;
class CFunctionNameList;
class CIndList;
class CObject;
class CStr;
namespace Sorvex {
class ITaggedAccess;
}

class CFunctionGroupList {
public:
    // Makes a module's group (one use for the caller).
    using TGroupMaker = CFunctionGroup* (*)();

    // The program-wide list, made on first use; the first call learns the groups of every
    // loaded module's descriptions. Close frees it (the groups lose its uses).
    static CFunctionGroupList* Complete();
    // The list as it is, made (not completed) when missing.
    static CFunctionGroupList* Existing();
    static void Close();

    // A module that starts puts its group in (made by `maker` when its entry has none yet):
    // the descriptions of the modules loaded since the list last looked are learned first, the
    // group takes its entry (one made for it when no description names it) and its collection
    // and priority from its description, and its functions and categories are entered.
    // Answers the group (null when the maker made none); a group in its entry already stays.
    // UninstallGroup takes all of it back when the module ends: the group, its entry, its
    // functions' names and its categories; a stand-in is left alone.
    static CFunctionGroup* InstallGroup(uint32_t groupId, TGroupMaker maker);
    static void UninstallGroup(uint32_t groupId);

    // Learns the groups of the descriptions that the loaded modules' resources hold: an entry
    // for each group id not met before (a second description of one id is ignored).
    void ReadDescriptions();
    // Learns one description (the resource it came from); false when it is too short to name
    // a group or names a group that has its entry already.
    bool AddDescription(const RItem& resource);

    // Puts the group into the first entry of its id (an entry made for it when none is there);
    // the entry holds one use. False when that entry holds another group already.
    bool Add(CFunctionGroup* group);
    // Takes the group out of its entry, and the entry out of the list.
    void RemoveGroup(CFunctionGroup* group);
    // The group of the first entry of the id, no use taken; null when none or not yet made.
    CFunctionGroup* Find(uint32_t groupId) const;
    // The 1-based index of the first entry of the id after `after`, 0 when none.
    int32_t FindFunctionGroup(uint32_t groupId, int32_t after) const;
    int32_t Count() const { return static_cast<int32_t>(entries.size()); }
    // The entry's group, made when it has none yet (null for an index outside the list).
    CFunctionGroup* GroupAt(int32_t index);
    // The entry's flags (0 outside the list).
    uint16_t FlagsAt(int32_t index) const;
    // The group of the first entry of the id, made through the class its id names when it is
    // not there yet, or an unimplemented group in its place when no module brings that class
    // (the list keeps the use); null for an id that no entry has.
    static CFunctionGroup* MakeStdFunctionGroup(uint32_t groupId);
    // Has every group enter its functions into the name list (each once).
    void EnterAllFunctionNames(CFunctionNameList* names);
    // Has the group enter its categories and functions, once (a stand-in of a missing group
    // has none).
    static void EnterNames(CFunctionGroup* group, CFunctionNameList* names);
    // Tells the groups that asked for the event (from the last entry to the first).
    void NotifyEvent(int32_t event, CObject* object);
    // The group that knows a version-3 document's external function name, the groups that
    // name such functions asked from the last to the first; its tag into *tag (when given).
    // Null when none knows it.
    CFunctionGroup* LookupVL4FuForVL3XFu(const CStr* name, uint32_t* tag);

    // The list's entries as a list ({group id, collection id} each, in the entries' order),
    // which index lists observe; no use taken.
    CFixedList* Entries() const { return entryList; }
    // The index list of the first entry of each collection, made on first use; one use for the
    // caller.
    CIndList* AcquireCollectionList();

    // The runtime function of a function stored by group and function id with its data (when
    // null, the data the module document keeps for its function `number`). A function known
    // only by name (kNamedOnlyFunctionGroupId) is looked up by its name under
    // kTagFunctionLookupName; a function that the name list now has under another group goes
    // to that group; a group id that no module brings gets an unimplemented group (one per
    // id), and a function that its group reports as removed the group of removed functions.
    // The ids may change. False when no group or function answers.
    bool ResolveDocuFunction(uint32_t* groupId, uint32_t* functionId, CCalcModuleDocument* document,
                             int32_t number, Sorvex::ITaggedAccess* data, TRuntimeFunction* out);
    // The unimplemented group that stands in for the id, made when missing (the list keeps the
    // use).
    CFunctionGroup* UnimplementedGroup(uint32_t groupId);

private:
    CFunctionGroupList();
    ~CFunctionGroupList();

    struct TEntry {
        uint32_t groupId;
        uint32_t collectionId;
        uint16_t flags;
        CFunctionGroup* group; // one use; null until made
        RItem resource;        // the description it came from; empty for a group put in alone
    };
    int32_t AppendEntry(uint32_t groupId, uint32_t collectionId, uint16_t flags,
                        const RItem& resource);
    void RemoveEntry(int32_t index);
    // Makes the entry's group through its class, or an unimplemented group.
    CFunctionGroup* MakeGroup(int32_t index);
    // Binds a group to the entry: the entry's use, the description's collection and priority.
    void Bind(int32_t index, CFunctionGroup* group);

    std::vector<TEntry> entries;
    CFixedList* entryList;           // the entries' ids and flags, owned
    CIndList* collections = nullptr; // owned (its users hold uses of their own)
    bool complete = false;
    std::vector<CFunctionGroup*> unimplemented; // one use each, one per group id
};
