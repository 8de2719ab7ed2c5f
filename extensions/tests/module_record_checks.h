// What the record-table tests of every extension module check: each class and record type of
// the module's tables is linked exactly once, as a class or a record type, with its base, its
// flags and its registered size, and a base the program or the module has is resolved.
#pragma once

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

template <class TClassRows, class TStructRows>
void ExpectTableRecordsLinkedOnce(const TClassRows& classes, const TStructRows& structs) {
    std::map<uint32_t, int> linked;
    for (TStruct* d = TStruct::Head(); d; d = d->next)
        ++linked[d->tag];
    auto expectBase = [](TStruct* record, uint32_t baseTag) {
        if (TStruct* base = TStruct::FindClassInfo(baseTag)) {
            EXPECT_EQ(record->base, base);
        }
    };
    for (const auto& row : classes) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(linked[row.tag], 1);
        TStruct* record = TStruct::FindClassInfo(row.tag);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->IsClass());
        EXPECT_EQ(record->baseTag, row.baseTag);
        EXPECT_EQ(record->version, row.flags);
        EXPECT_GT(record->classIndex, 0);
        expectBase(record, row.baseTag);
    }
    for (const auto& row : structs) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(linked[row.tag], 1);
        TStruct* record = TStruct::FindClassInfo(row.tag);
        ASSERT_NE(record, nullptr);
        EXPECT_FALSE(record->IsClass());
        EXPECT_EQ(record->version, row.flags);
        EXPECT_GT(record->classIndex, 0);
        EXPECT_EQ(gClassList->InstanceSize(record->classIndex), row.size);
        expectBase(record, row.baseTag);
    }
}
