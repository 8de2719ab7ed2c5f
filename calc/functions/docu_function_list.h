// CDocuFunctionList: the function list of documents of the old format: the 14-byte heads of
// the functions (group id, function id, dependency value, group version) as fixed-size
// elements, and their names in a string list beside them at the same numbers. A module
// document turns it into its function list on first use.
#pragma once

#include "core/kernel/identifier.h"
#include "core/lists/fixed_list.h"

#include <cstdint>

class CStr;
class CStrList;

constexpr uint32_t kCDocuFunctionListClassTag = ClassId(0x2AA6); // 0x1553042

// The head of a function-list element, before its tagged data.
constexpr int32_t kFunctionHeadBytes = 14;

class CDocuFunctionList final : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CDocuFunctionList(const CObject* owner);
    ~CDocuFunctionList() override;

    // Appends a function: its head and its name (in any encoding); answers its number.
    int32_t AddFunction(const uint8_t (&head)[kFunctionHeadBytes], const CStr& name);
    // The names, at the numbers of the heads.
    CStrList* Names() const { return names; }

private:
    CStrList* names; // owned
};
