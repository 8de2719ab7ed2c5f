// CDocuFunctionList: the function list of documents of the old format: the 14-byte heads of
// the functions (group id, function id, dependency value, group version) as fixed-size
// elements, and their names in a string list beside them at the same numbers. Only read from
// stored documents (and made by tests and importers); a module document turns it into its
// function list on first use.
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
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CDocuFunctionList(const CObject* owner);
    // A list read with its cluster: the heads and the name list come from the stored form.
    CDocuFunctionList(const RItem& item, TClassInstanceSize size);
    ~CDocuFunctionList() override;
    CDocuFunctionList(const CDocuFunctionList&) = delete;
    CDocuFunctionList& operator=(const CDocuFunctionList&) = delete;

    // Appends a function: its head and its name (in any encoding); answers its number.
    int32_t AddFunction(const uint8_t (&head)[kFunctionHeadBytes], const CStr& name);
    // The names, at the numbers of the heads; null when a read list had none.
    CStrList* Names() const { return names; }

    // After reading: a name list of another class is dropped, and heads written in the other
    // byte order are put into the program's (the elements are raw bytes to the base list).
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

private:
    CStrList* names = nullptr; // owned
};
