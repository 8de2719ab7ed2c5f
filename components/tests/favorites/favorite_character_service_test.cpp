// The favourite characters service over preferences held in memory: shortcuts answered from
// the list, the defaults file taken on first use, and what is refused.
#include "components/favorites/favorite_character_service.h"

#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/runtime_service.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/child_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using namespace Sorvex;

// Preferences in memory; closing the outermost bracket counts as a save.
class XFavoritePrefs final : public XBase<TInterfaceList<IRuntimeService>> {
public:
    // Takes its own reference to the dictionary, because the one held in SetUp ends with that
    // method.
    explicit XFavoritePrefs(IMutableDictionary* r) : root(r) { root->AddRef(); }
    ~XFavoritePrefs() override { root->Release(); }
    void Unused(int32_t) override {}
    IVLUnknown* AcquirePreferences(const TGUID& iid) override { return root->AcquireInterface(iid); }
    IVLUnknown* AcquirePreferenceKeys(const TGUID&) override { return nullptr; }
    // Brackets nest: begin, begin, end, end takes depth through 1, 2, 1, 0 and counts one save. An
    // end without a begin changes nothing, since depth is tested before it is lowered.
    void EditPreferences(bool begin) override {
        if (begin)
            ++depth;
        else if (depth > 0 && --depth == 0)
            ++saves;
    }
    IMutableDictionary* root;
    int depth = 0;
    int saves = 0;
};

// Kept outside the fixture because DefaultsPath is handed over as a plain function, which has no
// fixture object to read from. It outlives each test, so SetUp clears it.
std::string sDefaults;
std::string DefaultsPath() {
    return sDefaults;
}

// A favourite as the property list stores it.
std::string Favorite(const char* text, int key, bool shift, bool control, bool alt,
                     bool command = false) {
    auto flag = [](bool on) { return on ? "<true/>" : "<false/>"; };
    // The text goes into the markup unescaped, so callers must pass none of the characters XML
    // reserves. `command` sets both the Command and the Option entry.
    return std::string("<dict><key>Unicode</key><string>") + text +
           "</string><key>Description</key><string>d</string><key>Shortcut</key><dict>"
           "<key>KeyCode</key><integer>" +
           std::to_string(key) + "</integer><key>Shift</key>" + flag(shift) +
           "<key>Control</key>" + flag(control) + "<key>Alt</key>" + flag(alt) +
           "<key>Command</key>" + flag(command) + "<key>Option</key>" + flag(command) +
           "</dict></dict>";
}

// Takes any number of favourites joined end to end; they become the elements of one array.
std::string PropertyList(const std::string& favorites) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>FavoriteChars</key><dict><key>Favorites</key><array>" +
           favorites + "</array></dict></dict></plist>\n";
}

class FavoriteCharacters : public KernelTest {
protected:
    // The preferences must be registered and the path function set before a test creates a
    // service, since creation already reads them.
    void SetUp() override {
        KernelTest::SetUp();
        TempRef<ICollectionService> collections(AcquireCollectionService());
        TempRef<IMutableDictionary> root(static_cast<IMutableDictionary*>(
            collections->CreateObject(kCollectionKindDictionary, IID_IMutableDictionary, 0)));
        prefs = new XFavoritePrefs(root.Get());
        Registry()->RegisterService(kRuntimeServiceId, static_cast<IRuntimeService*>(prefs));
        // The former path function is kept so that TearDown can put it back for whatever runs
        // next.
        pathBefore = SetFavoriteDefaultsPath(&DefaultsPath);
        sDefaults.clear();
    }
    void TearDown() override {
        SetFavoriteDefaultsPath(pathBefore);
        // Unregistered while the fixture still holds its reference, which is given up just after.
        Registry()->UnregisterService(kRuntimeServiceId, static_cast<IRuntimeService*>(prefs));
        prefs->Release();
        KernelTest::TearDown();
    }
    static TempRef<ISorvexServiceRegistry> Registry() {
        return TempRef<ISorvexServiceRegistry>(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    }
    // Returns a bare reference that the caller must own. `outer` is passed through to the factory
    // so that a test can also ask for creation inside another object.
    static IVLUnknown* Create(IVLUnknown* outer) {
        TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
            Registry()->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
        return factories->CreateInstance(kFavoriteCharacterServiceId, outer,
                                         IID_IFavoriteCharacterService);
    }
    static TempRef<IFavoriteCharacterService> Service() {
        return TempRef<IFavoriteCharacterService>(
            static_cast<IFavoriteCharacterService*>(Create(nullptr)));
    }
    // Call this before Service(), because the file is taken while the service is being created.
    // The temporary stream closes at the end of its statement, so the file is complete by then.
    void WriteDefaults(const std::string& text) {
        sDefaults = folder.path + "/FavoriteChars.xml";
        std::ofstream(sDefaults) << text;
    }
    // A null answer becomes "(null)", which keeps it apart from an empty string; an empty one
    // would come back as "".
    static std::string Answer(IFavoriteCharacterService* service, uint8_t modifiers,
                              uint8_t key) {
        TempRef<CStr> found(service->FavoriteByShortcut(TFavoriteShortcut{modifiers, key}));
        return found ? found->ToUTF8() : std::string("(null)");
    }

    XFavoritePrefs* prefs = nullptr;
    TFavoriteDefaultsPath pathBefore = nullptr;
    TestChild::TTempFolder folder;
};

TEST_F(FavoriteCharacters, AnEmptyListAndNoDefaultsAnswerNull) {
    TempRef<IFavoriteCharacterService> service(Service());
    ASSERT_TRUE(service);
    // Fifteen pairs of modifiers and key, with both ends of the key's range among them.
    for (uint8_t modifiers : {0, 1, 2, 0x10, 0x13})
        for (uint8_t key : {0, 65, 255})
            EXPECT_EQ(Answer(service.Get(), modifiers, key), "(null)");
}

TEST_F(FavoriteCharacters, TheDefaultsFillThePreferencesAndAreSaved) {
    WriteDefaults(PropertyList(Favorite("\xE2\x82\xAC", 69, false, true, true) +
                               Favorite("first", 65, true, true, false) +
                               Favorite("second", 65, true, true, false, true) +
                               Favorite("", 66, false, false, false)));
    TempRef<IFavoriteCharacterService> service(Service());
    ASSERT_TRUE(service);
    // Checked before the first question is asked: creation alone has filled the list, within one
    // outermost bracket.
    EXPECT_EQ(prefs->saves, 1);
    struct TCase {
        uint8_t modifiers;
        uint8_t key;
        const char* answer;
    };
    // The modifiers must match exactly. Control with key 65 finds nothing, because both favourites
    // on that key also want Shift.
    for (const TCase c : {TCase{kFavoriteControl | kFavoriteAlt, 69, "\xE2\x82\xAC"},
                          // Two with one shortcut: the first wins ("Command" is not compared).
                          TCase{kFavoriteShift | kFavoriteControl, 65, "first"},
                          TCase{kFavoriteControl, 65, "(null)"},
                          // An empty "Unicode" gives null.
                          TCase{0, 66, "(null)"}})
        EXPECT_EQ(Answer(service.Get(), c.modifiers, c.key), c.answer) << int(c.key);
    // The list now lives in the preferences: a second service finds it without the file.
    sDefaults.clear();
    TempRef<IFavoriteCharacterService> again(Service());
    EXPECT_EQ(Answer(again.Get(), kFavoriteShift | kFavoriteControl, 65), "first");
    // Still one save, so the second service read the list and wrote nothing back.
    EXPECT_EQ(prefs->saves, 1);
}

TEST_F(FavoriteCharacters, ADefaultsFileThatDoesNotParseLeavesTheListEmpty) {
    // An empty file, markup cut short, plain text, and markup that is complete but has an array
    // where the dictionary belongs.
    for (const char* broken : {"", "<plist><dict><key>FavoriteChars", "not xml at all",
                               "<?xml version=\"1.0\"?><plist><array/></plist>"}) {
        // Each round overwrites the same file and makes a new service. The list is still empty
        // after the round before, so the new text gets its turn.
        WriteDefaults(broken);
        TempRef<IFavoriteCharacterService> service(Service());
        ASSERT_TRUE(service) << broken;
        EXPECT_EQ(Answer(service.Get(), 0, 65), "(null)");
    }
}

TEST_F(FavoriteCharacters, TheKeysAndWhatIsRefused) {
    TempRef<IFavoriteCharacterService> service(Service());
    EXPECT_NE(service->KeyByIndex(0), 0u);
    EXPECT_NE(service->KeyByIndex(10), 0u);
    // The valid indexes run from 0 to 10. One step outside at either end answers 0, which
    // therefore cannot stand for a key.
    EXPECT_EQ(service->KeyByIndex(11), 0u);
    EXPECT_EQ(service->KeyByIndex(-1), 0u);
    // Calls Create directly because Service always passes a null outer. A live service serves as
    // the outer object here, and creation must fail with this status instead of returning a
    // reference.
    EXPECT_ERROR_STATUS(Create(service.Get()), static_cast<int32_t>(0x8003B018));
}

} // namespace
