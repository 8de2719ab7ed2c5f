// A record of the program's modification table made in a test: with the required modifiers the
// key means the value, as the program's 'MoMo' resources say for their keys.
#pragma once

#include "runtime/application/application.h"
#include "runtime/modification_tables/modification_table.h"

#include <cstdint>
#include <cstring>
#include <vector>

inline bool AddModification(CApplication* app, uint32_t key, uint16_t required, uint32_t value) {
    std::vector<uint8_t> bytes(kModificationHeaderSize + kModificationRecordSize, 0);
    const uint16_t count = 1;
    std::memcpy(bytes.data(), &key, 4);
    std::memcpy(bytes.data() + 4, &count, 2);
    std::memcpy(bytes.data() + kModificationHeaderSize, &required, 2);
    std::memcpy(bytes.data() + kModificationHeaderSize + 6, &value, 4);
    return app->Modifications()->AddResource(bytes.data(), bytes.size());
}
