// The palette resources' readers: a 'ToPa' resource gives its fields and title, and one that is
// cut short, whose title runs past its end or that names no tag is refused; a 'PalS' resource
// gives the default states of the groups for the user-interface kind, in order, and stops at
// damage, keeping what came before.
#include "desktop/palettes/palette_resources.h"

#include "core/kernel/handle.h"
#include "core/strings/str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class TBytes {
public:
    TBytes& U16(uint16_t v) { return Put(&v, 2); }
    TBytes& U32(uint32_t v) { return Put(&v, 4); }
    // A flattened string, as the resource compiler writes it.
    TBytes& Str(const char16_t* text) {
        const CStr string(text);
        std::vector<uint8_t> flat(string.FlattenSize(0) + 8);
        THandle at(flat.data());
        const int32_t written = string.Flatten(&at, static_cast<int32_t>(flat.size()), 0);
        return Put(flat.data(), written);
    }
    TBytes& Put(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
    const uint8_t* Data() const { return bytes.data(); }
    int32_t Size() const { return static_cast<int32_t>(bytes.size()); }
    std::vector<uint8_t> bytes;
};

TBytes Palette(uint32_t tag, const char16_t* title) {
    TBytes b;
    b.U16(0x8003).U16(static_cast<uint16_t>(-7)).U32(tag).U32(2).U32(0xDEADBEEF).U16(440).U16(330);
    b.Str(title).U16(0);
    return b;
}

TEST(PaletteResources, APaletteResourceGivesItsFieldsAndTitle) {
    const TBytes b = Palette(0x154A027, u"Insert Function");
    TPaletteResource read;
    ASSERT_TRUE(ReadPaletteResource(b.Data(), b.Size(), &read));
    EXPECT_EQ(read.flags, 0x8003);
    EXPECT_EQ(read.order, -7);
    EXPECT_EQ(read.tag, 0x154A027u);
    EXPECT_EQ(read.uiKind, 2u);
    EXPECT_EQ(read.width, 440);
    EXPECT_EQ(read.height, 330);
    EXPECT_EQ(read.title.ToUTF16(), u"Insert Function");
    EXPECT_EQ(read.toolGroups, 0);
}

TEST(PaletteResources, ACutOrTaglessPaletteResourceIsRefused) {
    const TBytes whole = Palette(0x11A067, u"AutoText");
    const TBytes tagless = Palette(0, u"AutoText");
    TPaletteResource read;
    EXPECT_FALSE(ReadPaletteResource(tagless.Data(), tagless.Size(), &read));
    EXPECT_FALSE(ReadPaletteResource(nullptr, 40, &read));
    // Every cut inside the header or the title; the tool-group count alone may be missing.
    for (int32_t cut = 0; cut < whole.Size() - 2; ++cut) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> copy(whole.bytes.begin(), whole.bytes.begin() + cut);
        EXPECT_FALSE(ReadPaletteResource(copy.data(), cut, &read));
    }
    EXPECT_TRUE(ReadPaletteResource(whole.Data(), whole.Size() - 2, &read));
    EXPECT_EQ(read.title.ToUTF16(), u"AutoText");
}

TBytes Entry(uint32_t tag, const char16_t* name, uint16_t state) {
    TBytes b;
    b.U32(tag).Str(name).U16(state).U16(0);
    return b;
}

TBytes Group(uint32_t kind, const std::vector<TBytes>& entries) {
    TBytes inner;
    for (const TBytes& e : entries)
        inner.Put(e.Data(), e.bytes.size());
    TBytes b;
    b.U32(kind).U16(static_cast<uint16_t>(inner.Size())).Put(inner.Data(), inner.bytes.size());
    return b;
}

std::string Read(const TBytes& b, uint32_t kind) {
    std::string seen;
    for (const TPaletteDefaultState& s : ReadPaletteDefaultStates(b.Data(), b.Size(), kind))
        seen += s.name.ToUTF8() + (s.open ? "+ " : "- ");
    return seen;
}

TEST(PaletteResources, DefaultStatesComeForTheKindInOrderAndStopAtDamage) {
    const TBytes all = Group(0, {Entry(1, u"a", 2), Entry(2, u"b", 0)});
    const TBytes other = Group(5, {Entry(3, u"c", 2)});
    const TBytes mine = Group(2, {Entry(4, u"d", 3), Entry(5, u"e", 1)});
    TBytes resource;
    resource.U32(0).U16(3);
    for (const TBytes* g : {&all, &other, &mine})
        resource.Put(g->Data(), g->bytes.size());
    EXPECT_EQ(Read(resource, 2), "a+ b- d+ e- ");
    EXPECT_EQ(Read(resource, 5), "a+ b- c+ ");
    // A first field other than 0: nothing.
    TBytes skipped = resource;
    skipped.bytes[0] = 1;
    EXPECT_EQ(Read(skipped, 2), "");
    // A group that says it is longer than what is left ends the reading after the groups before.
    TBytes cut = resource;
    cut.bytes.resize(cut.bytes.size() - 3);
    EXPECT_EQ(Read(cut, 2), "a+ b- ");
    // A count beyond the groups there are reads the groups there are.
    TBytes more = resource;
    more.bytes[4] = 100;
    EXPECT_EQ(Read(more, 2), "a+ b- d+ e- ");
    // An entry cut inside its group ends the reading.
    TBytes broken;
    broken.U32(0).U16(1).U32(0).U16(6).U32(9).U16(0);
    EXPECT_EQ(Read(broken, 0), "");
}

} // namespace
