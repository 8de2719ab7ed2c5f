// A first start's default palette states as the modules' resource files give them: the palette
// service makes its palettes of the 'ToPa' resources for the program's user-interface kind, and
// a 'PalS' resource opens or closes the palettes that have no kept state yet; a palette with a
// kept state keeps it.
#include "desktop/palettes/palette_service.h"

#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/handle.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "tests/resources/resource_fixture.h"

#include <string>
#include <vector>

namespace {

using namespace Sorvex;

constexpr uint32_t kAlphaTag = 0x7E572001;
constexpr uint32_t kBetaTag = 0x7E572002;
constexpr uint32_t kOtherKindTag = 0x7E572003;

class PaletteDefaultStatesTest : public ResourceTest {
protected:
    static IMutableDictionary* NewDictionary() {
        TempRef<ICollectionService> collections(AcquireCollectionService());
        return static_cast<IMutableDictionary*>(
            collections->CreateObject(kCollectionKindDictionary, IID_IMutableDictionary, 0));
    }
    // The byte size of a 'PalS' entry with an empty name: the tag, the flattened name, the
    // state word and two bytes not read.
    static int32_t EntrySize() {
        const CStr empty;
        std::vector<uint8_t> flat(static_cast<size_t>(empty.FlattenSize(0)) + 8);
        THandle at(flat.data());
        return 4 + empty.Flatten(&at, static_cast<int32_t>(flat.size()), 0) + 4;
    }
    static std::string Entry(uint32_t tag, bool open) {
        return "  u32 " + std::to_string(tag) + "  str \"\"  u16 " + (open ? "2" : "0") +
               "  u16 0\n";
    }
    static std::string Palette(int id, uint32_t tag, uint32_t uiKind, const char* title) {
        return "resource 'ToPa' " + std::to_string(id) + "\n  u16 0x0001  i16 " +
               std::to_string(id) + "  u32 " + std::to_string(tag) + "  u32 " +
               std::to_string(uiKind) + "  u32 0  u16 0 0  str \"" + title + "\"  i16 0\nend\n";
    }
    std::string StateOf(CWinPaletteService* service, uint32_t tag) {
        CWinPaletteObject* palette = service->FindPalette(tag);
        if (!palette) return "none";
        IMutableDictionary* d = palette->DockDictionary();
        const uint32_t stored = d->GetName(d->KeyForName(kPaletteKeyState), 0);
        if (stored == d->KeyForName(kPaletteStateOpen)) return "open";
        if (stored == d->KeyForName(kPaletteStateClosed)) return "closed";
        return "missing";
    }
};

TEST_F(PaletteDefaultStatesTest, AFirstStartTakesTheStatesOfItsKindAndAKeptStateStays) {
    const std::string size = std::to_string(2 * EntrySize());
    const std::string one = std::to_string(EntrySize());
    std::string source = Palette(1, kAlphaTag, 0, "Alpha") + Palette(2, kBetaTag, 0, "Beta") +
                         Palette(3, kOtherKindTag, 77, "Other kind");
    // Every kind's group opens Beta and closes Alpha; another kind's group and a resource
    // whose first field is not 0 are passed over.
    source += "resource 'PalS' 1\n  u32 0  i16 2\n  u32 0  u16 " + size + "\n" +
              Entry(kBetaTag, true) + Entry(kAlphaTag, false) + "  u32 99  u16 " + one + "\n" +
              Entry(kAlphaTag, true) + "end\n";
    source += "resource 'PalS' 2\n  u32 1  i16 1\n  u32 0  u16 " + one + "\n" +
              Entry(kAlphaTag, true) + "end\n";
    Compile("Vorlano.rrc", {{kMainModuleName, source}});
    TempRef<IMutableDictionary> root(NewDictionary());
    ASSERT_TRUE(root);
    {
        TempRef<CWinPaletteService> service(new CWinPaletteService(root.Get()));
        EXPECT_EQ(StateOf(service.Get(), kOtherKindTag), "none");
        EXPECT_EQ(StateOf(service.Get(), kBetaTag), "open");
        EXPECT_EQ(StateOf(service.Get(), kAlphaTag), "closed");
        for (uint32_t tag : {kAlphaTag, kBetaTag}) {
            SCOPED_TRACE(tag);
            ASSERT_NE(service->FindPalette(tag), nullptr);
            EXPECT_FALSE(service->FindPalette(tag)->IsNew());
        }
        // The user closes Beta.
        IMutableDictionary* beta = service->FindPalette(kBetaTag)->DockDictionary();
        beta->SetName(beta->KeyForName(kPaletteKeyState), beta->KeyForName(kPaletteStateClosed),
                      false);
        service->Shutdown();
    }
    // The next start finds the kept states: the defaults do not open Beta again.
    TempRef<CWinPaletteService> again(new CWinPaletteService(root.Get()));
    EXPECT_EQ(StateOf(again.Get(), kBetaTag), "closed");
    EXPECT_FALSE(again->FindPalette(kBetaTag)->IsNew());
    again->Shutdown();
}

} // namespace
