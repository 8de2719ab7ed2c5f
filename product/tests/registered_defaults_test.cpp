// The program's table of defaults against what its groups, a property dictionary and a new
// document answer: every key of the table has one record, carrying the table's type and value.
#include "product/registered_defaults.h"

#include "core/collections/default_value.h"
#include "core/collections/property_dict.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/hooks/application_files.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int16_t kRGBKind = 1;

std::string Hex(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", id);
    return text;
}

std::string Where(const TRegDefault& row) {
    return std::string(DefaultGroupName(row.group)) + " " + Hex(row.property);
}

// Whether a value read for the row is the table's: type and inline payload, or the bytes of
// the block the table describes.
::testing::AssertionResult IsTableValue(const TRegDefault& row, const TValue& value) {
    const bool block = (row.type & 0xF0) == 0x40;
    // A block type without data reads as empty.
    if (block && row.form == TRegValueForm::kInline && row.value == 0) {
        if (value.Type() == kTypeEmpty) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << Where(row) << ": type " << Hex(value.Type());
    }
    if (value.Type() != row.type)
        return ::testing::AssertionFailure() << Where(row) << ": type " << Hex(value.Type());
    if (!block) {
        if (uint32_t(value.payload) == row.value) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << Where(row) << ": value " << Hex(uint32_t(value.payload)) << ", the table "
               << Hex(row.value);
    }
    TValue copy(value);
    const auto* data = reinterpret_cast<const unsigned char*>(copy.payload);
    switch (row.form) {
    case TRegValueForm::kDouble: {
        double number = 0;
        if (data) std::memcpy(&number, data, sizeof number);
        if (data && number == row.number) return ::testing::AssertionSuccess();
        break;
    }
    case TRegValueForm::kColor: {
        int16_t kind = 0;
        uint16_t components[3] = {};
        if (data) {
            std::memcpy(&kind, data, sizeof kind);
            std::memcpy(components, data + sizeof kind, sizeof components);
        }
        if (data && kind == kRGBKind && components[0] == row.rgb[0] &&
            components[1] == row.rgb[1] && components[2] == row.rgb[2])
            return ::testing::AssertionSuccess();
        break;
    }
    case TRegValueForm::kPoint: {
        int32_t point[2] = {-1, -1};
        if (data) std::memcpy(point, data, sizeof point);
        if (data && point[0] == row.point[0] && point[1] == row.point[1])
            return ::testing::AssertionSuccess();
        break;
    }
    case TRegValueForm::kInline:
        if (data && std::memcmp(data, &row.value, sizeof row.value) == 0)
            return ::testing::AssertionSuccess();
        break;
    }
    return ::testing::AssertionFailure() << Where(row) << ": the block is not the table's";
}

// Each key of the table has exactly one record in its group (a module's own record is never
// doubled by the table's), and the group answers the table's value for it.
TEST(RegisteredDefaults, EveryKeyOfTheTableHasOneRecordWithTheTableValue) {
    for (const TRegDefault& row : RegisteredDefaults()) {
        TDefaultGroup* group = RegisteredDefaultGroup(row.group);
        int records = 0;
        for (TDefaultValue* d = group->First(); d; d = group->Next(d))
            if (d->Property() == row.property) ++records;
        EXPECT_EQ(records, 1) << Where(row);
        TValue value;
        ASSERT_TRUE(group->GetDefault(row.property, &value)) << Where(row);
        EXPECT_TRUE(IsTableValue(row, value));
    }
}

// The session group has no defaults of the program's own; the table's groups are the five.
TEST(RegisteredDefaults, TheTableNamesEveryGroupItFills) {
    EXPECT_EQ(gSessionDefaults.First(), static_cast<TDefaultValue*>(nullptr));
    EXPECT_EQ(RegisteredDefaultGroup(TRegDefaultGroup::kDocument), &gDocumentDefaults);
    EXPECT_EQ(RegisteredDefaultGroup(TRegDefaultGroup::kGlobal), &gGlobalDefaults);
    EXPECT_EQ(RegisteredDefaultGroup(TRegDefaultGroup::kUI), &gUIDefaults);
    EXPECT_EQ(RegisteredDefaultGroup(TRegDefaultGroup::kSession), &gSessionDefaults);
    EXPECT_EQ(RegisteredDefaultGroup(TRegDefaultGroup::kPrint), &gPrintDefaults);
}

class RegisteredDefaultsReading : public KernelTest {};

// What the code of the program reads: a preferences or print dictionary with the group as its
// defaults answers the table's value for a key it does not hold, and a new document answers
// the document defaults.
TEST_F(RegisteredDefaultsReading, DictionariesAndDocumentsAnswerTheTableValues) {
    for (const TRegDefault& row : RegisteredDefaults()) {
        // Documents read their defaults from the group directly.
        if (row.group == TRegDefaultGroup::kDocument) continue;
        TempRef<CPropertyDict> dict(new CPropertyDict(nullptr, true, 0));
        dict->SetDefaults(RegisteredDefaultGroup(row.group));
        TValue value;
        ASSERT_EQ(dict->GetDictProperty(row.property, &value), 0) << Where(row);
        EXPECT_TRUE(IsTableValue(row, value));
    }
    auto* document = new CMivoDocument;
    for (const TRegDefault& row : RegisteredDefaults()) {
        if (row.group != TRegDefaultGroup::kDocument) continue;
        TValue value;
        ASSERT_EQ(document->GetDocuPropertyOrDefault(row.property, &value), 0) << Where(row);
        EXPECT_TRUE(IsTableValue(row, value));
    }
    document->Release();
}

} // namespace
