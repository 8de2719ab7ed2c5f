/*
 * Turns the list of screen representations stored with a picture's data into entries, writes such
 * a list back, and decides whether an existing representation may still be shown. Reading goes
 * from the list's bytes to object IDs, from each ID to its object, and from there to the match
 * data, which the usability check compares with the picture's present crop and colour. Nothing is
 * kept between calls.
 */
#include "extensions/Picture/component/pict_screen_reps.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/object.h"
#include "graphics/values/colour.h"

#include <algorithm>

namespace {

// A negative size counts as empty, and the result is cut to the bytes actually read, so a short
// read leaves no zero padding for the parsers.
std::vector<uint8_t> ValueBytes(const RItem& value) {
    std::vector<uint8_t> bytes(size_t(std::max(0, value.Size())));
    if (!bytes.empty()) {
        const int32_t got = value.Record()->Read(0, bytes.data(), int32_t(bytes.size()));
        bytes.resize(size_t(std::max(0, got)));
    }
    return bytes;
}

} // namespace

std::vector<TScreenRepEntry> ScreenRepEntries(const RItem& data) {
    std::vector<TScreenRepEntry> entries;
    RItem list;
    if (data.IsEmpty() || !data.SubItem(&list, kPropScreenRepList, kTypeScreenRepList, false))
        return entries;
    for (const uint32_t id : ReadScreenRepList(ValueBytes(list))) {
        Sorvex::IItemRecord* found =
            data.Record()->LoadReferred(Sorvex::StoredItemReference(id), 0);
        if (!found) continue;
        TScreenRepEntry entry;
        entry.item = RItem(found);
        RItem match;
        if (entry.item.SubItem(&match, kPropScreenRepMatchData, kItemMarkerValue, false)) {
            const char* type = match.Type();
            // Unreadable match data costs only the match: the exception is released and the item
            // is still listed, with matchRead false.
            try {
                entry.match = ReadMatchData(type ? type : "", ValueBytes(match),
                                            match.Record()->IsNativeOrder());
                entry.matchRead = true;
            } catch (CException* e) {
                e->Release();
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

void WriteScreenRepItems(RItem* data, const std::vector<RItem>& reps) {
    std::vector<uint32_t> ids;
    // Empty items and those with ID 0 are left out, so the stored list can be shorter than `reps`.
    for (const RItem& rep : reps)
        if (!rep.IsEmpty() && rep.Record()->ItemID() != 0) ids.push_back(rep.Record()->ItemID());
    RItem list;
    if (!data->SubItem(&list, kPropScreenRepList, kTypeScreenRepList, true))
        ThrowError(kStatusBadParameter);
    const std::vector<uint8_t> bytes = WriteScreenRepList(ids);
    list.SetSize(int32_t(bytes.size()), kAllocThrow);
    if (!bytes.empty()) list.Record()->Write(0, bytes.data(), int32_t(bytes.size()));
}

bool CanUseScreenRep(const TScreenRepMatch& match, const TRect& crop, const TPictDataInfo& info,
                     const TMatchColor& colour) {
    // Crops are compared within the picture: an uncropped picture's crop and the picture's
    // own bounds show the same.
    const auto within = [&info](TRect r) {
        // Example: in a picture 100 wide, a crop from -5 to 120 and one from 0 to 100 both become
        // 0 to 100 and compare equal.
        r.left = std::max(r.left, 0);
        r.top = std::max(r.top, 0);
        r.right = std::min(r.right, info.size.x);
        r.bottom = std::min(r.bottom, info.size.y);
        return r;
    };
    const TRect made(match.crop[0], match.crop[1], match.crop[2], match.crop[3]);
    if (!(within(made) == within(crop)) || !(match.color == colour)) return false;
    TColor asColor;
    asColor.kind = colour.kind;
    for (int i = 0; i < 4; ++i)
        asColor.components[i] = colour.components[i];
    const bool colourised = (match.flags & kMatchFlagColorized) != 0;
    return info.pixelType.bitsPerPixel == 1 || (info.pixelType.flags & kPixelColor) ||
           asColor.IsBlack() || colourised == ((info.contentFlags & kPictContentColorized) != 0);
}
