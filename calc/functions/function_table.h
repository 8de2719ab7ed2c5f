// TFunctionTable: the functions of a group that describes them from a table of its own: each
// function's tag, its name in formulas and in SYLK files (documents store both: they stay byte
// for byte), and what the formula compiler needs to know of its arguments; optionally, per
// function, the texts the function palette shows (category, arguments, description).
// CTableFunctionGroup answers its names, descriptions and the name list's entries through it.
#pragma once

#include "calc/functions/function_group.h"
#include "calc/functions/runtime_function.h"

#include <cstddef>
#include <cstdint>
#include <span>

class CFunctionNameList;
class CStr;

struct TTableFunction {
    uint32_t tag;
    const char16_t* name;
    const char16_t* sylkName;
    uint8_t typeCount;
    uint8_t types[6];
    uint8_t repeat;
    uint8_t firstDeferred; // kNoDeferredParameter: every argument evaluated before the call
    uint16_t flags;
};

// What the function palette shows of a function: its category (a tag of the category list),
// the arguments written between the parentheses of its call ("number1; number2; ..."; empty for
// a function without arguments) and a one-line description.
struct TFunctionText {
    uint32_t tag;
    uint32_t category;
    const char16_t* arguments;
    const char16_t* description;
};

class TFunctionTable {
public:
    constexpr explicit TFunctionTable(std::span<const TTableFunction> functions,
                                      std::span<const TFunctionText> texts = {})
        : functions(functions), texts(texts) {}

    const TTableFunction* Find(uint32_t tag) const;
    // Enters every function under both its names, for the group.
    void EnterNames(CFunctionNameList* names, CFunctionGroup* group) const;
    // The descriptor of the function for the group; false when the table has no such function.
    bool Describe(uint32_t tag, CFunctionGroup* group, TRuntimeFunctionDesc* desc) const;
    // The function's name (its SYLK name with flag 0x0002) into `text`, or a new string when
    // null; null when the table has no such function.
    CStr* Name(uint32_t tag, CStr* text, uint16_t flags) const;
    // The palette's texts of the function, null when the table has none for it.
    const TFunctionText* Text(uint32_t tag) const;

private:
    std::span<const TTableFunction> functions;
    std::span<const TFunctionText> texts;
};

// A group that names and describes its functions from its table (which outlives it).
class CTableFunctionGroup : public CFunctionGroup {
public:
    CTableFunctionGroup(uint32_t groupId, uint16_t version, const TFunctionTable& table)
        : CFunctionGroup(groupId, version), table(table) {}

    void EnterFunctionNames(CFunctionNameList* names) override;
    bool GetFunctionDesc(uint32_t id, TRuntimeFunctionDesc* desc) override;
    CStr* GetFunctionName(uint32_t id, CStr* text, uint16_t flags) override;
    bool GetFunctionCallText(uint32_t id, int32_t variant, CStr* text, int32_t* selStart,
                             int32_t* selEnd) override;
    bool FuncDescText(uint32_t id, CStr* text) override;
    bool InCategory(uint32_t id, uint32_t category) override;

private:
    const TFunctionTable& table;
};
