// The class and record types an extension module holds for itself, made from its two tables:
// the records of its classes that are not built yet (a built class holds its own `sClass`;
// its row says `built`), and its record types with their fields. One static object of the
// table links the records while the library loads, in table order; the first record made
// carries the register function for all, which registers every held class without a
// constructor and every record type (number 1, its size, its fields in table order, a derived
// record's base fields coming from the base through the class list). The records live in
// static storage for the life of the library: the extension manager unlinks them when it lets
// the module go.
//
// A class row has `name`, `tag`, `baseTag`, `flags` and `built`; a record row `name`, `tag`,
// `baseTag`, `flags`, `size`, `fields` and, where the module needs it, `packed` (the record lies
// in memory as stored, with no alignment gaps or end padding); field rows have `tag`, `type`,
// `offset` and, where the module needs it, `extra` (the count of an array field).
#pragma once

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <new>
#include <span>
#include <type_traits>

template <const auto& kClasses, const auto& kStructs>
class TModuleRecordTable {
public:
    using TClassRow = std::remove_cvref_t<decltype(kClasses[0])>;

    TModuleRecordTable() {
        for (size_t i = 0; i < kAwaitingCount; ++i) {
            const TClassRow& row = kAwaiting[i];
            new (classStorage[i]) TClass(row.tag, row.baseTag, row.flags,
                                         i == 0 ? &TModuleRecordTable::Register : nullptr);
        }
        for (size_t i = 0; i < kStructCount; ++i) {
            const auto& row = kStructs[i];
            const bool carries = i == 0 && kAwaitingCount == 0;
            new (structStorage[i]) TStruct(row.tag, row.baseTag, row.flags,
                                           carries ? &TModuleRecordTable::Register : nullptr);
        }
    }

    // The rows of the classes whose records are held here, in table order.
    static std::span<const TClassRow> Awaiting() { return kAwaiting; }

private:
    static constexpr size_t kAwaitingCount = [] {
        size_t n = 0;
        for (const TClassRow& row : kClasses)
            n += row.built ? 0 : 1;
        return n;
    }();
    static constexpr std::array<TClassRow, kAwaitingCount> kAwaiting = [] {
        std::array<TClassRow, kAwaitingCount> rows{};
        size_t n = 0;
        for (const TClassRow& row : kClasses)
            if (!row.built) rows[n++] = row;
        return rows;
    }();
    static constexpr size_t kStructCount = std::size(kStructs);

    static TClass* ClassRecord(size_t i) {
        return std::launder(reinterpret_cast<TClass*>(classStorage[i]));
    }
    static TStruct* StructRecord(size_t i) {
        return std::launder(reinterpret_cast<TStruct*>(structStorage[i]));
    }

    // Called by the class list for the record that carries it.
    static void Register() {
        if (!gClassList) return;
        for (size_t i = 0; i < kAwaitingCount; ++i)
            gClassList->RegisterClass(ClassRecord(i), 0, 0, nullptr);
        for (size_t i = 0; i < kStructCount; ++i) {
            const auto& row = kStructs[i];
            uint16_t flags = 1;
            if constexpr (requires { row.packed; })
                if (row.packed) flags |= kClassPackedFields;
            const int32_t c = gClassList->RegisterClass(StructRecord(i), flags, row.size, nullptr);
            for (const auto& field : row.fields) {
                uint8_t count = 0;
                if constexpr (requires { field.extra; }) count = field.extra;
                gClassList->AddField(c, field.tag, field.type, 0, field.offset, count);
            }
        }
    }

    alignas(TClass) static inline unsigned char classStorage[kAwaitingCount ? kAwaitingCount : 1]
                                                            [sizeof(TClass)];
    alignas(TStruct) static inline unsigned char structStorage[kStructCount ? kStructCount : 1]
                                                              [sizeof(TStruct)];
};
