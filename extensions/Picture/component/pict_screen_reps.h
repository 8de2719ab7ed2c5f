// The screen representations a picture data object lists: each an object of the same
// container with the representation's bytes and its match data. A listed ID that names no
// object, or a representation whose match data cannot be read, is dropped here, never read
// past.
#pragma once

#include "core/kernel/storage_item.h"
#include "core/numeric/fixed_geometry.h"
#include "extensions/Picture/component/pict_records.h"
#include "extensions/Picture/component/pict_stored_values.h"

#include <vector>

struct TScreenRepEntry {
    RItem item;
    TScreenRepMatch match;
    bool matchRead = false; // false: no match data, or unreadable match data
};

// The representations of the data object's list, in list order. A list whose size is no
// multiple of 4 throws kStatusBadCluster.
std::vector<TScreenRepEntry> ScreenRepEntries(const RItem& data);
// Writes the list of the data object: the IDs of `reps`, objects of the same container.
void WriteScreenRepItems(RItem* data, const std::vector<RItem>& reps);
// Whether a representation made for `match` can show the picture as it is now: made for the
// crop rectangle `crop` (both taken within the picture) and the colourising colour `colour`, and
// either the picture's pixels cannot be colourised differently (1 bit, colour, or a black colour)
// or it was colourised exactly when the picture is.
bool CanUseScreenRep(const TScreenRepMatch& match, const TRect& crop, const TPictDataInfo& info,
                     const TMatchColor& colour);
