// The live objects of each cluster item, which the objects keep as they are made and go.
#pragma once

#include <cstdint>

namespace Sorvex {
class IItemRecord;
}

// How many objects of the item live now (counted as they enter and leave it): what a first
// flatten, which has no count of an earlier walk, makes its tables as large as.
uint32_t ClusterMemberCount(const Sorvex::IItemRecord* item);
