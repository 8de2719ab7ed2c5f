// TFormulaTransferCache: what the formula service remembers while formulas move from one
// document to another (copied, cloned or pasted receivers), so that each transfer of a batch
// need not find the documents, interfaces, lists and module documents again.
#pragma once

#include "calc/functions/builtin_function_tags.h"
#include <cstdint>

class CCalcInterface;
class CCalcModuleDocument;
class CDocument;
class CFormulaList;

// Flags of the cache: what is set.
constexpr uint16_t kTransferCacheDocuments = 0x0001;
constexpr uint16_t kTransferCacheInterfaces = 0x0002;
constexpr uint16_t kTransferCacheModuleDocuments = 0x0004;
constexpr uint16_t kTransferCacheToClipboard = 0x0008;

struct TFormulaTransferCache {
    CDocument* sourceDocument = nullptr;
    CDocument* targetDocument = nullptr;
    CCalcInterface* sourceInterface = nullptr;
    CCalcInterface* targetInterface = nullptr;
    CFormulaList* sourceList = nullptr;
    CFormulaList* targetList = nullptr;
    CCalcModuleDocument* sourceModule = nullptr;
    CCalcModuleDocument* targetModule = nullptr;
    // The index of the conditional without alternative in the source's runtime function table.
    int32_t conditionalFunction = 0;
    uint16_t flags = 0;
};

// The conditional without alternative, whose users a transfer reports, and the function a
// replaced formula calls.
constexpr uint32_t kFnConditionalNoElse = kFnIfNoAlternative;
// Result of HandleFormulaTransfer: the formula calls the conditional without alternative.
constexpr uint16_t kTransferUsesConditional = 0x0002;
