// The order of the program's tool-command groups, the groups of tools that its palettes show:
// found once in the view templates of the loaded modules ('Tmpl' resources that describe a
// tool-command group) and kept in the configuration cache, so that later starts read it back.
#pragma once

#include <cstdint>
#include <vector>

class RItem;

// The cache value that keeps the command ids, 32 bits each in the machine's byte order.
constexpr const char* kToolCmdGroupValue = "Varnholtia:ToolCmdGroup";
// The record type and group tag of a template that describes a tool-command group.
constexpr uint32_t kToolCmdGroupRecord = 0x8FA40;
constexpr uint32_t kToolCmdGroupTag = 0xA1017;
// The order of a group whose template gives none.
constexpr int16_t kToolCmdGroupNoOrder = 32000;

struct TToolCmdGroupEntry {
    uint32_t command = 0;
    int16_t order = kToolCmdGroupNoOrder;
};

// The group a template's bytes describe; false for any other template or one too short for
// what it says it holds.
bool ToolCmdGroupOfTemplate(const uint8_t* bytes, int32_t size, TToolCmdGroupEntry* out);
// The groups' command ids by order, equal orders by command id.
std::vector<uint32_t> SortToolCmdGroups(std::vector<TToolCmdGroupEntry> entries);
// The groups of every 'Tmpl' resource of the loaded modules, sorted.
std::vector<uint32_t> CollectToolCmdGroups();

// Reads the order from the cache item, building and storing it first when the item has none;
// the program-wide list then holds it, ending with 0. Without a cache item the order is built
// and kept in the list only.
void LoadToolCmdGroups(RItem* cacheItem);
// The program-wide list of the groups' command ids, ending with 0 (only the 0 before loading).
const std::vector<uint32_t>& ToolCmdGroupList();
// Sets the program-wide list (the 0 at its end is added); for tests and rebuilding.
void SetToolCmdGroupList(std::vector<uint32_t> ids);
