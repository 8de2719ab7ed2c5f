// A function group of the function tests, and a module document of a document of its own.
#pragma once

#include "calc/functions/function_group.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/function_name_list.h"
#include "calc/module/calc_module_document.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CMivoDocument;

// Describes every function id: one optional parameter of kind 0x20, deferred from the first
// (255 none), flag 0x0001, and 0x40 for the ids in `chained`; names those in `names`.
class CListGroup final : public CFunctionGroup {
public:
    CListGroup(uint32_t groupId, uint16_t version) : CFunctionGroup(groupId, version) {}

    bool GetFunctionDesc(uint32_t id, TRuntimeFunctionDesc* desc) override;
    CStr* GetFunctionName(uint32_t id, CStr* text, uint16_t flags) override;
    uint32_t AddToDocu(uint32_t id, CCalcModuleDocument* document, int32_t number) override;
    void FunctionUseChange(uint32_t id, const TAddress& formula, bool create) override;

    std::map<uint32_t, std::u16string> names;
    std::set<uint32_t> chained;
    int added = 0; // AddToDocu calls
    std::vector<std::pair<uint32_t, bool>> uses;
};

class FunctionListTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A module document of a new document (owned by the fixture).
    CCalcModuleDocument* NewModule();
    static std::vector<uint8_t> Element(CCalcModuleDocument* module, int32_t number);

    CListGroup* group = nullptr; // group id 0x54455354, version 3
    std::vector<CMivoDocument*> documents;
    std::vector<std::unique_ptr<CCalcModuleDocument>> modules;
};
