// CFunctionGroupList: the program's function groups by group id, which resolve the functions
// that documents store by group, function id and tagged data of their own (encoded special
// functions, functions known only by name). Made on first use; groups are made from their
// registrations when the list is completed or when a document names them, and a stand-in
// is made for a group id that no available group has.
#pragma once

#include "calc/functions/runtime_function.h"

#include <cstdint>
#include <vector>

// The tag of a function's name as written, in its tagged data.
constexpr uint32_t kTagFunctionName = 0x7D01A;
// The tag of the name by which a function known only by name is resolved.
constexpr uint32_t kTagFunctionLookupName = 0x1B0D017;

class CCalcModuleDocument;
class CDocument;
class CFixedList;
class CFunctionGroup;
class CIndList;
class CStr;
namespace Sorvex {
class ITaggedAccess;
}

class CFunctionGroupList {
public:
    // Makes a registered group (one use for the caller).
    using TGroupMaker = CFunctionGroup* (*)();

    // The program-wide list, made on first use and completed with every registered group;
    // Close frees it (the groups lose its uses).
    static CFunctionGroupList* Complete();
    // The list as it is, made (not completed) when missing.
    static CFunctionGroupList* Existing();
    static void Close();

    // Registers the maker of a group id (null takes it back); answers the one before.
    static TGroupMaker RegisterGroup(uint32_t groupId, TGroupMaker maker);
    // Makes a group known to formulas: registered, made and its functions entered into the
    // name list; answers the group (null when the maker made none); a group installed already
    // stays as it is. UninstallGroup takes all of it back (a module that ends, the end of a
    // test); a stand-in is left alone.
    static CFunctionGroup* InstallGroup(uint32_t groupId, TGroupMaker maker);
    static void UninstallGroup(uint32_t groupId);

    // Enters the group (one use held; no longer a placeholder unless it is a stand-in); a
    // second group of the same id is not entered.
    bool Add(CFunctionGroup* group);
    void RemoveGroup(CFunctionGroup* group);
    // The group of the id, no use taken; null when none.
    CFunctionGroup* Find(uint32_t groupId) const;
    // The program's group of the id, made from its registration when it is not there yet (the
    // list keeps the use); null for an id that is neither entered nor registered.
    static CFunctionGroup* MakeStdFunctionGroup(uint32_t groupId);
    // Tells every group of a document event (1 shown, 2 saved, 3 closed).
    void NotifyEvent(int32_t event, CDocument* document);
    // The group that knows a version-3 document's external function name, the groups asked
    // from the last to the first; its tag into *tag (when given). Null when none knows it.
    CFunctionGroup* LookupVL4FuForVL3XFu(const CStr* name, uint32_t* tag) const;

    // The list's entries as a list ({group id, collection id} each, at the groups' order),
    // which index lists observe; no use taken.
    CFixedList* Entries() const { return entries; }
    // The index list of the first entry of each collection, made on first use; one use for the
    // caller.
    CIndList* AcquireCollectionList();

    // The runtime function of a function stored by group and function id with its data (when
    // null, the data the module document keeps for its function `number`). A function known
    // only by name (kNamedOnlyFunctionGroupId) is looked up by its name under
    // kTagFunctionLookupName; a group id that no registered group has gets a stand-in. The
    // ids may change. False when no group or function answers.
    bool ResolveDocuFunction(uint32_t* groupId, uint32_t* functionId, CCalcModuleDocument* document,
                             int32_t number, Sorvex::ITaggedAccess* data, TRuntimeFunction* out);

private:
    CFunctionGroupList();
    ~CFunctionGroupList();
    // The group of the id, made from its registration or as a stand-in when missing.
    CFunctionGroup* FindOrMake(uint32_t groupId);
    CFunctionGroup* MakeRegistered(uint32_t groupId);

    std::vector<CFunctionGroup*> groups; // one use each
    CFixedList* entries;                 // one entry per group, owned
    CIndList* collections = nullptr;     // owned (its users hold uses of their own)
};
