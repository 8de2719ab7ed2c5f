// CFunctionNameList: the program's names of calculation functions, in the user-interface
// language and in the SYLK notation, each leading to its group and function id. Made on first
// use; function groups enter their functions (the group list has each group enter them once).
#pragma once

#include "calc/functions/runtime_function.h"

#include <cstdint>
#include <string>
#include <vector>

class CList;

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

    // The 1-based index of the name (letter case ignored), 0 when unknown.
    int32_t LookupName(const CStr* name) const;
    int32_t LookupSylkName(const CStr* name) const;
    int32_t LookupName(const char16_t* name, int32_t length, bool sylk) const;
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

    CFunctionNameList();
    ~CFunctionNameList();

    std::vector<TEntry> entries;
    CStrList* names; // owned
};
