/*
 * Scans the 'Tmpl' resources, reads the header at the front of each, builds the panel's view once
 * to measure it and keeps the results as a flat list of members. The key map and the family lists
 * hold indices into that list, so an index must keep its meaning until Clear(). Instance() builds
 * on demand; CreateCache() feeds AddMember() and ends with SortFamilies(), after which the lookups
 * only read. Pointers and references from the lookups point into the cache's containers and do not
 * outlast a clear or a rebuild.
 */
#include "ui/views/controls/panel_box_cache.h"

#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/resources/resource_iterator.h"
#include "core/streams/item_stream.h"
#include "core/kernel/module_resources.h"
#include "ui/views/view.h"

#include <algorithm>

namespace {

// Offsets in the header record: the format tag, the record's length and its presence mask, then
// the values.
constexpr size_t kHeaderOrder = 8;
constexpr size_t kHeaderIcon = 10;
constexpr size_t kHeaderScript = 12;
constexpr size_t kHeaderPanelTag = 14;
// The families begin with a packed length, so whatever follows them has no fixed offset and is
// found by advancing a position.
constexpr size_t kHeaderFamilies = 18;
// The encoding word of a flattened UTF-16 name.
constexpr uint16_t kNameEncodingUTF16 = 0x8000;
// Reading a template's first bytes is enough for its header.
constexpr int32_t kLargestHeader = 4096;

// The fixed fields are stored low byte first, unlike the packed numbers: the bytes 34 12 give
// 0x1234.
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// A packed unsigned number at `at`: one byte below 0x80, 0xFF for all ones, two bytes (14
// bits) for 0x80-0xBF, else four (30 bits), the most significant first. False past the end.
bool ReadPacked(const uint8_t* bytes, size_t size, size_t* at, uint32_t* out) {
    // `*at` moves only on success. The bytes 81 2C give (0x01 << 8) | 0x2C = 300, and C0 01 00 00
    // give 65536.
    if (*at >= size) return false;
    const uint8_t first = bytes[*at];
    if (first < 0x80) {
        *out = first;
        *at += 1;
    } else if (first == 0xFF) {
        *out = 0xFFFFFFFF;
        *at += 1;
    } else if (first < 0xC0) {
        if (*at + 2 > size) return false;
        *out = (uint32_t{first & 0x3Fu} << 8) | bytes[*at + 1];
        *at += 2;
    } else {
        if (*at + 4 > size) return false;
        *out = (uint32_t{first & 0x3Fu} << 24) | (uint32_t{bytes[*at + 1]} << 16) |
               (uint32_t{bytes[*at + 2]} << 8) | bytes[*at + 3];
        *at += 4;
    }
    return true;
}

} // namespace

TPanelBoxCache& TPanelBoxCache::Instance() {
    static TPanelBoxCache cache;
    // The flag, not the construction of the static object, decides on building, so the first call
    // after a Clear() scans again.
    if (!cache.built) cache.CreateCache();
    return cache;
}

bool TPanelBoxCache::ReadHeader(const uint8_t* bytes, size_t size, TPanelTemplateHeader* out) {
    // The shortest input let through here has 19 bytes: the 18 fixed ones and one for the
    // families' length.
    if (!bytes || size < kHeaderFamilies + 1 || U32(bytes) != kFmtPanelHeader) return false;
    // Filled locally and moved out at the end, so `*out` is untouched when a later check fails.
    TPanelTemplateHeader header;
    header.order = static_cast<int16_t>(U16(bytes + kHeaderOrder));
    header.iconId = static_cast<int16_t>(U16(bytes + kHeaderIcon));
    header.scriptId = static_cast<int16_t>(U16(bytes + kHeaderScript));
    header.panelTag = U32(bytes + kHeaderPanelTag);
    size_t at = kHeaderFamilies;
    uint32_t familyBytes = 0;
    if (!ReadPacked(bytes, size, &at, &familyBytes)) return false;
    // The length counts bytes, four to a tag. `at` cannot be past `size` here, so the subtraction
    // does not wrap, and a length of all ones fails the count check.
    if (familyBytes / 4 > kLargestPanelFamilyCount || familyBytes > size - at) return false;
    for (uint32_t i = 0; i < familyBytes / 4; ++i)
        header.families.push_back(U32(bytes + at + 4 * i));
    // Skips the whole stated length, with the one to three bytes left over when it is no multiple
    // of 4.
    at += familyBytes;
    // The name: a flattened string (packed length, encoding word, UTF-16 text).
    uint32_t nameBytes = 0;
    if (!ReadPacked(bytes, size, &at, &nameBytes)) return false;
    // The length includes the encoding word: a name of two UTF-16 units takes 6 bytes and an empty
    // name 2, so a length of 0 is refused.
    if (nameBytes > size - at || nameBytes < 2 || nameBytes % 2 != 0 ||
        (nameBytes - 2) / 2 > kLongestPanelName)
        return false;
    if (U16(bytes + at) != kNameEncodingUTF16) return false;
    for (uint32_t i = 2; i < nameBytes; i += 2)
        header.name.push_back(char16_t(U16(bytes + at + i)));
    *out = std::move(header);
    return true;
}

void TPanelBoxCache::Clear() {
    // Everything goes together, since the key map and the families index the members and each
    // member indexes the names.
    built = false;
    members.clear();
    byKey.clear();
    names.clear();
    families.clear();
}

void TPanelBoxCache::AddMember(const TPanelMember& given, const TPanelTemplateHeader& header) {
    const uint32_t key = PanelMemberKey(given.moduleIndex, given.resId);
    TPanelMember member = given;
    member.iconId = header.iconId;
    member.scriptId = header.scriptId;
    member.panelTag = header.panelTag;
    member.order = header.order;
    uint16_t index = 0;
    if (const auto at = byKey.find(key); at != byKey.end()) {
        // A later template with the same key replaces the earlier, in its families too, and
        // its name takes the earlier's place.
        index = at->second;
        member.nameIndex = members[index].nameIndex;
        names[member.nameIndex] = header.name;
        members[index] = member;
        // The new header may name other families, so the index leaves every list first and the
        // loop at the end enters it where it now belongs.
        for (auto& [tag, list] : families)
            list.erase(std::remove(list.begin(), list.end(), index), list.end());
    } else {
        // Indices are 16 bits wide; once 65535 members are held, a further new key is dropped
        // without notice.
        if (members.size() >= 0xFFFF) return;
        index = static_cast<uint16_t>(members.size());
        member.nameIndex = static_cast<uint16_t>(names.size());
        names.push_back(header.name);
        members.push_back(member);
        byKey[key] = index;
    }
    for (uint32_t family : header.families) {
        // The first mention creates the family. The search keeps a header that names a family
        // twice from listing its panel twice; new entries stand last until the families are
        // sorted.
        std::vector<uint16_t>& list = families[family];
        if (std::find(list.begin(), list.end(), index) == list.end()) list.push_back(index);
    }
}

void TPanelBoxCache::SortFamilies() {
    for (auto& [tag, list] : families)
        std::stable_sort(list.begin(), list.end(), [this](uint16_t a, uint16_t b) {
            const TPanelMember& ma = members[a];
            const TPanelMember& mb = members[b];
            // The order is signed, so -1 comes before 0. Equal orders fall back to the names,
            // compared by UTF-16 unit, and full ties keep their order in the list.
            if (ma.order != mb.order) return ma.order < mb.order;
            return names[ma.nameIndex] < names[mb.nameIndex];
        });
}

void TPanelBoxCache::CreateCache() {
    Clear();
    // Set before the scan, so that a call of Instance() while a template's view is being built
    // gets the partly filled cache instead of starting a second build.
    built = true;
    TResourceIterator resources(kResTypeTemplate, false);
    RItem item;
    while (resources.PlusPlus(item)) {
        try {
            // The limits on families and name keep an accepted header below 800 bytes, so this cut
            // does not lose any of it.
            const int32_t size = std::min(item.Size(), kLargestHeader);
            if (size < 4) continue;
            std::vector<uint8_t> bytes(static_cast<size_t>(size));
            {
                TempRef<TStream> stream(new TItemStream(&item));
                stream->Read(size, bytes.data());
            }
            TPanelTemplateHeader header;
            if (!ReadHeader(bytes.data(), bytes.size(), &header)) continue;
            TPanelMember member;
            member.moduleIndex = static_cast<uint16_t>(DomainIndex(resources.CurrentDomain()));
            member.resId = resources.CurrentResId();
            // Measured by its root view's frame, in whole units.
            TResSpec from{};
            item.GetResourceAccess(&from);
            // A fresh stream, since the first has already been read from. The view is released at
            // the end of the pass; only its size is kept.
            TempRef<TStream> stream(new TItemStream(&item));
            TempRef<CView> view(CView::CreateFromStream(stream.Get(), from, nullptr));
            // Rounds up to a whole 16.16 unit: 100.25 (0x644000) becomes 101 (0x650000), while
            // exactly 100 stays 100.
            member.width = (view->Size().x + 0xFFFF) & ~0xFFFF;
            member.height = (view->Size().y + 0xFFFF) & ~0xFFFF;
            AddMember(member, header);
        } catch (CException* e) {
            // A template that cannot be read or made is not offered.
            e->Release();
        }
    }
    SortFamilies();
}

const TPanelMember* TPanelBoxCache::Member(uint32_t key) const {
    const auto at = byKey.find(key);
    return at == byKey.end() ? nullptr : &members[at->second];
}

const std::vector<uint16_t>* TPanelBoxCache::Family(uint32_t familyTag) const {
    // A result that is not null may still be an empty list, when a replaced template was the
    // family's last member.
    const auto at = families.find(familyTag);
    return at == families.end() ? nullptr : &at->second;
}

const std::u16string& TPanelBoxCache::Name(uint16_t nameIndex) const {
    static const std::u16string kNone;
    return nameIndex < names.size() ? names[nameIndex] : kNone;
}
