// The file-type entries of 'wReg' resources, written into the machine's classes of the registry
// store.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One entry of a 'wReg' resource: the depth of its key (0 directly below the root), the flags,
// and the numbers of the key's name, the value's name (0: the key's default value) and the
// value's text (0: no value) in the resource's string list.
struct TRegistryEntry {
    int16_t depth = 0;
    uint16_t flags = 0;
    int16_t key = 0;
    int16_t valueName = 0;
    int16_t valueText = 0;
};
constexpr uint16_t kRegOpenExisting = 0x01;
constexpr uint16_t kRegCreateNewOnly = 0x02; // made, but used only when it did not exist before
constexpr uint16_t kRegCreateOrOpen = 0x04;
constexpr uint16_t kRegProgramPath = 0x100; // the value text's ^0 stands for the program's path
// The root of the entries: the machine's classes of the registry store.
constexpr char kRegClassesRoot[] = "Software\\classes";
// Writes the entries, the texts given by `text`, keeping the open keys by depth.
void WriteRegistryEntries(const std::vector<TRegistryEntry>& entries,
                          const std::function<std::string(int16_t)>& text,
                          const std::string& programPath);
