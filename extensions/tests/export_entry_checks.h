// What the module tests of the sheet converters check of an export: its class is registered with
// the constructor registry as a plain object, and its 'Tran' entry loads as one translator of
// that class with its file extension.
#pragma once

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/object.h"
#include "transfer/translator_registry/translator_registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

inline void ExpectExportEntry(const std::vector<uint8_t>& description, uint32_t classTag,
                              const char* extension) {
    TStruct* record = TStruct::FindClassInfo(classTag);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->base, TStruct::FindClassInfo(kCObjectClassTag));
    TGenericFunction make = nullptr;
    EXPECT_NE(gConstructorList->FindConstructor(classTag, &make), 0);
    ASSERT_FALSE(description.empty());
    CBaseTranslators registry;
    registry.AddResourceData(description.data(), static_cast<int32_t>(description.size()),
                             "export");
    EXPECT_TRUE(registry.LoadErrors().empty());
    ASSERT_EQ(registry.TranslatorCount(), 1);
    EXPECT_EQ(registry.Header(1).classId, classTag);
    TFileMatch match;
    ASSERT_TRUE(registry.GetFileMatch(1, &match));
    ASSERT_EQ(match.extensionCount, 1);
    EXPECT_EQ(std::memcmp(match.extensions[0].text, extension, std::strlen(extension)), 0);
}
