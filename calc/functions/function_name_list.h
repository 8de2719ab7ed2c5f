// CFunctionNameList: the program's names of calculation functions, in the user-interface
// language and in the SYLK notation, each leading to its group and function id, and the other
// names ('FuAl' aliases) that stand for some of them. Made on first use; function groups enter
// their functions (the group list has each group enter them once).
#pragma once

#include "calc/functions/runtime_function.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CList;
class RItem;
struct TFunctionAliases;

// Asked of the names list by an element's index: the function's token.
constexpr uint32_t kPropFunctionToken = 0x7D11A;
class CStr;
class CStrList;

class CFunctionNameList {
public:
    // The program-wide list, made on first use; Close frees it (the groups lose its uses).
    static CFunctionNameList* Complete();
    static void Close();

    // Enters a function under both names; the list holds a use of the group. Answers its
    // 1-based index. A function tag that another group has entered already stays that
    // group's when its priority is not lower (answering that index; this group's entry waits
    // hidden); otherwise it goes over to this group, and back when this group goes.
    int32_t Add(std::u16string name, std::u16string sylkName, CFunctionGroup* group,
                uint32_t function);
    // Removes every function of the group (a group that goes away); the functions it took
    // over show again under their own groups.
    void RemoveGroup(CFunctionGroup* group);

    // The 1-based index of the name (letter case ignored), 0 when unknown. A name that is not
    // in the list may be an alias: the first time one is not found, every alias resource is
    // read, and the name the alias stands for answers (an alias of an alias does not).
    int32_t LookupName(const CStr* name);
    int32_t LookupSylkName(const CStr* name);
    int32_t LookupName(const char16_t* name, int32_t length, bool sylk);
    // Reads every alias resource ('FuAl') of every loaded domain into the aliases, once the
    // list is made; an alias keeps the first name it was given.
    void FillAliasLists();
    // Enters the aliases of one resource (false, entering none, for a damaged one), or of one
    // read resource.
    bool AddAliases(const RItem& resource);
    void AddAliases(const TFunctionAliases& aliases);
    // The index of the function: for a function tag the entry that has the tag (of any group
    // when `group` is null), else the group's own entry of the id; 0 when none.
    int32_t LookupFunction(uint32_t function, const CFunctionGroup* group) const;
    // The name, and the SYLK name, at the index into `text` (a new string when null, which the
    // caller frees); null for an index without function or a function without that name.
    CStr* GetFunctionName(int32_t index, CStr* text) const;
    CStr* GetSylkName(int32_t index, CStr* text) const;
    // The group that has the function (its tag) in the list, null when none.
    CFunctionGroup* GroupOfFunction(uint32_t function) const;
    // The group and function id at the index; false for an index without function.
    bool Function(int32_t index, CFunctionGroup** group, uint32_t* function) const;
    // The descriptor of the function at the index, from its group; false when there is none.
    bool GetFunctionDesc(int32_t index, TRuntimeFunctionDesc* desc) const;

    int32_t Count() const { return static_cast<int32_t>(entries.size()); }
    // The names as a list, at the functions' indexes (a removed function's name empty), which
    // index lists observe; no use taken. Asked by an element's index, the list answers the
    // function's token (a token of its group with its tag) and, through its group, its
    // description and call texts.
    CList* ElementList() const;

private:
    struct TEntry {
        std::u16string name;
        std::u16string sylkName;
        CFunctionGroup* group; // one use held; null once its group removed it
        uint32_t function;
        // The group of higher priority that has the function meanwhile (no use held): the
        // entry is hidden, its name empty in the list, until that group goes.
        CFunctionGroup* hiddenBy;
    };
    static bool Live(const TEntry& e) { return e.group && !e.hiddenBy; }
    // The entries of one function id, in index order, and the first of them that is live.
    struct TTagEntries {
        int32_t live = 0; // 0 while none is
        std::vector<int32_t> entered;
    };

    CFunctionNameList();
    ~CFunctionNameList();

    // The entry whose name (or SYLK name) it is, without aliases.
    int32_t Find(const char16_t* name, int32_t length, bool sylk) const;
    CStr* EntryName(int32_t index, bool sylk, CStr* text) const;
    TEntry& At(int32_t index) { return entries[static_cast<size_t>(index - 1)]; }
    const TEntry& At(int32_t index) const { return entries[static_cast<size_t>(index - 1)]; }
    // Sets the function's live entry anew after its entries changed; forgets a function
    // without entries.
    void Retag(uint32_t function);
    // Enters the entry's names in the name index, or takes them out of it.
    void IndexNames(int32_t index);
    void UnindexNames(int32_t index);

    std::vector<TEntry> entries;
    // The tag dictionary: function id -> its entries, so that the printer's look-up of a
    // function's name and the entering of a function touch only that function's entries.
    std::unordered_map<uint32_t, TTagEntries> tags;
    // The name index: a name (its letters folded as the look-ups fold them) -> the entries of
    // that name, and of that SYLK name, in index order, so that a look-up by name touches only
    // the entries of the name.
    std::unordered_map<std::u16string, std::vector<int32_t>> nameIndex, sylkIndex;
    CStrList* names; // owned
    // Alias (its letters folded as the look-ups fold them) -> the function name, and -> the
    // SYLK name; an alias keeps the first name it was given.
    std::unordered_map<std::u16string, std::u16string> nameAliases, sylkAliases;
    bool aliasesRead = false;
};
