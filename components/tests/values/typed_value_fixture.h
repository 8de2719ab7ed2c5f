// What the tests of typed values share: the kernel with the program's English texts, and a
// text value as the fields of a dialog give it.
#pragma once

#include "components/values/text_to_value.h"
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace typed_value_fixture {

// Brackets each test with the start and shutdown of the kernel. Values that are locals of a test
// body are gone before TearDown runs, so they are destroyed while the kernel is still up.
class TypedValueTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        // The resources sit in an optional so that they are built after FirstStart and destroyed
        // before ShutDown; a plain member would be built before SetUp.
        resources.emplace();
    }
    void TearDown() override {
        resources.reset();
        CClassList::ShutDown();
    }
    std::optional<TEnglishProgramResources> resources;
};

// str must stay declared before value, whose initializer uses it. The destructor gives back the
// reference from new, so copying is barred: a copy would release the same string twice.
struct TTextValue {
    explicit TTextValue(const char16_t* text) : str(new CStr(text)), value(str, kTypeCStr) {}
    ~TTextValue() { str->Release(); }
    TTextValue(const TTextValue&) = delete;
    TTextValue& operator=(const TTextValue&) = delete;
    CStr* str;
    TValue value;
};

// A measure of the tests in points: typed numbers are points, and its text is "<n> pt".
constexpr uint32_t kTestPoints = 0x7F3D800;
inline uint32_t TestPointsManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kKindMeasureNumber;
    case kOpText: {
        auto* b = static_cast<TValueTextBlock*>(block);
        // The signed cast keeps negative amounts negative, and the division drops the fraction
        // toward zero: 0x28000 (2.5) shows as "2 pt".
        const int32_t whole = static_cast<int32_t>(b->value->payload) / 65536;
        b->send(b->data, CStr((std::to_string(whole) + " pt").c_str()));
        return kManagerHandled;
    }
    case kOpCompare:
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        const int32_t x = static_cast<int32_t>(b->first->payload);
        const int32_t y = static_cast<int32_t>(b->second->payload);
        // 1 stands for equal, 2 for less and 4 for greater.
        return CompareAnswer(operation, b, x == y ? 1 : (x < y ? 2 : 4));
    }
    case kOpChangeValue: {
        auto* r = static_cast<TValueChangeRecord*>(block);
        const auto* input = static_cast<const TValue*>(r->input);
        // A double is scaled to 16.16 (12.0 gives 0xC0000); the payload of any other type is taken
        // as already scaled. The answer is "changed" even when the amount is the same.
        const uint32_t fixed = input->Type() == kTypeDouble
                                   ? static_cast<uint32_t>(input->GetDouble() * 65536)
                                   : static_cast<uint32_t>(input->payload);
        r->destination->Set(kTestPoints, static_cast<uintptr_t>(fixed));
        r->result = kStatusValueChanged;
        return kManagerHandled;
    }
    default:
        return DefaultSmallTypeManager(operation, block);
    }
}
// Being inline, this is one registration shared by the test files that include the header.
inline const TTypeRegistrator sTestPoints{kTestPoints, &TestPointsManager};

} // namespace typed_value_fixture
