// The symbol palette: the cells a font's glyphs give, the grid of the Unicode blocks (each block
// starting a row), the selection moved by the arrow keys at the grid's edges, the selected
// character typed into the modeless selection, favourite characters added and kept, and the
// content the palette service floats and docks.
#include "ui/palettes/symbols/character_panel_control.h"
#include "ui/palettes/symbols/favorite_char_control.h"
#include "ui/palettes/symbols/favorite_shortcut_node.h"
#include "ui/palettes/symbols/symbol_glyphs.h"
#include "ui/palettes/symbols/symbol_palette.h"
#include "ui/palettes/symbols/symbol_select_view.h"

#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/identifier.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/runtime_service.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "components/commands/command_wrapper.h"
#include "components/favorites/favorite_character_service.h"
#include "core/services/class_factory.h"
#include "host/input/virtual_keys.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/hooks/event_data.h"
#include "ui/palettes/palette_content.h"
#include "ui/views/container.h"
#include "ui/views/view.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace Sorvex;

using SymbolPaletteTest = KernelTest;

// ---- the cells of a font ----

TEST(SymbolGlyphs, AGlyphShowsItsBestCharacterAndGlyphsZeroToTwoAreLeftOut) {
    // Each glyph's code points, in the font's order.
    const std::map<uint16_t, std::vector<uint32_t>> glyphs = {
        {0, {0x41}},
        {1, {0x42}},
        {2, {0x43}}, // never shown
        {3, {0xF041, 0x0041}},
        {4, {0x0061, 0x20}},
        {5, {0xF020}}, // private use stays
        {6, {0xFFFF, 0x0007}},
        {7, {0x00E9}},
        {8, {0x2603}}, // none printable; é; ☃
        {9, {}},
    };
    const auto codePoints = [&](uint16_t glyph, uint32_t* out, int32_t room) {
        const auto found = glyphs.find(glyph);
        if (found == glyphs.end()) return 0;
        int32_t n = 0;
        for (uint32_t c : found->second)
            if (n < room) out[n++] = c;
        return n;
    };
    const auto printable = [](uint16_t ch) { return ch >= 0x20 && ch != 0xFFFF; };
    // The font lacks the snowman it claims.
    const auto hasGlyph = [](uint16_t ch) { return ch != 0x2603; };
    const std::vector<uint16_t> cells = GlyphCharacters(10, codePoints, printable, hasGlyph);
    EXPECT_EQ(cells, (std::vector<uint16_t>{0x0041, 0x0020, 0xF020, 0x00E9}));
    EXPECT_TRUE(GlyphCharacters(3, codePoints, printable, hasGlyph).empty());
}

// ---- the grid of the Unicode blocks ----

// A Unicode service with a block table of its own.
class XBlockService final : public XBase<TInterfaceList<IUnicodeService>> {
public:
    struct TBlock {
        int32_t first, last;
        uint16_t flags;
        const char16_t* name;
    };
    explicit XBlockService(std::vector<TBlock> b) : blocks(std::move(b)) {}
    int32_t BlockCount() override { return static_cast<int32_t>(blocks.size()); }
    CStr* BlockName(int32_t i, CStr* into) override {
        *into = CStr(blocks[static_cast<size_t>(i - 1)].name);
        return into;
    }
    void BlockRange(int32_t i, int32_t* first, int32_t* last) override {
        *first = blocks[static_cast<size_t>(i - 1)].first;
        *last = blocks[static_cast<size_t>(i - 1)].last;
    }
    uint16_t BlockClass(int32_t i) override { return blocks[static_cast<size_t>(i - 1)].flags; }
    void BlockUsedRange(int32_t i, int32_t* first, int32_t* last) override {
        BlockRange(i, first, last);
    }
    int32_t BlockRangeBit(int32_t) override { return -1; }
    int32_t BlockOfCharacter(int32_t) override { return 0; }
    CStr* CharacterName(int32_t, CStr* into) override { return into; }
    uint16_t GeneralCategory(int32_t) override { return 0; }
    bool IsPrintable(int32_t c) override { return c >= 0x20; }
    bool IsWhiteSpace(int32_t c) override { return c == 0x20; }

    std::vector<TBlock> blocks;
};

TEST(SymbolGlyphs, EachBlockStartsARowOfWholeRows) {
    TempRef<XBlockService> service(new XBlockService({
        {0x0041, 0x0050, 0, u"Letters"},      // widened to 0x40..0x5F: two rows
        {0x0060, 0x0061, 0, u"Two"},          // one row
        {0xD800, 0xDBFF, 0x2, u"Surrogates"}, // hidden
        {0x0100, 0x0100, 0x8, u"Private"},    // hidden
        {0x0105, 0x0117, 0, u"Straddles"},    // 0x100..0x11F: two rows
        {0xFFF0, 0xFFFF, 0, u"Specials"},     // starts after the last shown start: the end
        {0x0200, 0x020F, 0, u"After"},
    }));
    const TSymbolBlocks grid = BuildSymbolBlocks(service.Get(), 16);
    EXPECT_EQ(grid.startRows, (std::vector<int32_t>{1, 3, 4}));
    EXPECT_EQ(grid.names, (std::vector<std::u16string>{u"Letters", u"Two", u"Straddles"}));
    ASSERT_EQ(grid.characters.size(), 5u * 16u);
    EXPECT_EQ(grid.characters[0], 0x40);
    EXPECT_EQ(grid.characters[31], 0x5F);
    EXPECT_EQ(grid.characters[32], 0x60);
    EXPECT_EQ(grid.characters[48], 0x100);
    EXPECT_EQ(grid.characters.back(), 0x11F);
}

TEST_F(SymbolPaletteTest, TheBlockGridOfTheUnicodeServiceStartsEveryBlockInColumnOne) {
    TempRef<IUnicodeService> service(AcquireUnicodeInterface<IUnicodeService>());
    if (!service) GTEST_SKIP() << "no Unicode service";
    CSymbolSelectView view(nullptr, nullptr, nullptr, nullptr, 0, 7, kSymbolViewBlockMode, 0);
    EXPECT_EQ(view.Columns(), 16); // 7 columns are refused
    ASSERT_FALSE(view.BlockStartRows().empty());
    EXPECT_EQ(view.BlockStartRows()[0], 1);
    EXPECT_EQ(view.BlockNames()[0], u"Basic Latin");
    EXPECT_EQ(view.BlockStartRows()[1], 9); // U+0080 after the eight rows of Basic Latin
    for (int32_t row : view.BlockStartRows()) {
        ASSERT_LE(row, view.RowCount());
        EXPECT_EQ(view.CharAt(row, 1) % 16, 0) << row;
        // The row above ends the block before; its last cell is not the next code point's
        // neighbour in the middle of a row.
        if (row > 1) {
            EXPECT_EQ(view.CharAt(row - 1, 16) % 16, 15) << row;
        }
    }
    EXPECT_EQ(view.CharAt(5, 2), 0x41);
    EXPECT_EQ(view.CharAt(view.RowCount() + 1, 1), kNoSymbol);
}

// ---- moving the selection with the keys ----

uint16_t Key(CSymbolSelectView& view, int32_t key, uint16_t modifiers = 0) {
    TEventData event{};
    return view.HandleKeyEvent(nullptr, 0, key, modifiers, event, nullptr);
}

TEST_F(SymbolPaletteTest, TheArrowKeysStopAtTheGridsEdgesAndWrapAtTheRowsEnds) {
    const TRect frame(0, 0, IntToFixed(160), IntToFixed(200));
    CSymbolSelectView view(nullptr, nullptr, &frame, nullptr, 0, 8, 0, 0);
    EXPECT_EQ(Key(view, kVKRight), 0); // an empty grid takes no keys
    std::vector<uint16_t> characters;
    for (uint16_t c = 0x41; c < 0x41 + 20; ++c)
        characters.push_back(c); // three rows of 8, the last one with 4
    view.TakeCharacters(characters);
    ASSERT_EQ(view.RowCount(), 3);
    EXPECT_EQ(Key(view, kVKRight), 0); // nothing selected yet
    view.SelectCell(1, 1);
    struct {
        int32_t key;
        int32_t row, column;     // where the selection starts
        int32_t toRow, toColumn; // where it ends
    } cases[] = {
        {kVKLeft, 1, 1, 1, 1}, {kVKUp, 1, 4, 1, 4},   {kVKRight, 1, 8, 2, 1},
        {kVKLeft, 2, 1, 1, 8}, {kVKDown, 3, 2, 3, 2}, {kVKRight, 3, 8, 3, 8},
        {kVKDown, 2, 5, 3, 5}, {kVKUp, 2, 5, 1, 5},
    };
    for (const auto& c : cases) {
        view.SelectCell(c.row, c.column);
        EXPECT_EQ(Key(view, c.key), 1);
        EXPECT_EQ(view.SelectedRow(), c.toRow) << c.key << " from " << c.row << "," << c.column;
        EXPECT_EQ(view.SelectedColumn(), c.toColumn) << c.key;
    }
    // The last row's empty cells show no character.
    view.SelectCell(3, 8);
    EXPECT_EQ(view.SelectedChar(), kNoSymbol);
    view.SelectCell(3, 4);
    EXPECT_EQ(view.SelectedChar(), 0x41 + 19);
    // Keys with Control or Alt, and other keys, are the text's.
    EXPECT_EQ(Key(view, kVKLeft, 0x10), 0);
    EXPECT_EQ(Key(view, 'A'), 0);
}

// ---- scrolling ----

TEST_F(SymbolPaletteTest, AScrollBarMovesTheRowsAndOutlivesTheGridAsAZombie) {
    TempRef<ISorvexScrollEvents> events;
    {
        // Cells 20 wide, 18 high: five whole rows in 91 pixels.
        const TRect frame(0, 0, IntToFixed(160), IntToFixed(91));
        TempRef<CSymbolSelectView> view(
            new CSymbolSelectView(nullptr, nullptr, &frame, nullptr, 0, 8, 0, 0));
        std::vector<uint16_t> characters(8 * 20, 0x41);
        view->TakeCharacters(characters);
        ASSERT_EQ(view->VisibleRows(), 5);
        events.Attach(static_cast<ISorvexScrollEvents*>(
            view->AcquireAxisInterface(kScrollAxisV, IID_ISorvexScrollEvents)));
        ASSERT_TRUE(events);
        EXPECT_EQ(view->AcquireAxisInterface(kScrollAxisH, IID_ISorvexScrollEvents), nullptr);
        EXPECT_TRUE(events->ScrollLine(nullptr, kScrollAxisV, true, 0));
        EXPECT_EQ(view->TopRow(), 2);
        EXPECT_FALSE(events->ScrollLine(nullptr, kScrollAxisH, true, 0));
        EXPECT_TRUE(events->ScrollPage(nullptr, kScrollAxisV, true, 0)); // a page of 4 rows
        EXPECT_EQ(view->TopRow(), 6);
        EXPECT_TRUE(events->ScrollTo(nullptr, 0, kScrollAxisV, 99, 0)); // the last page
        EXPECT_EQ(view->TopRow(), 16);
        EXPECT_FALSE(events->ScrollLine(nullptr, kScrollAxisV, true, 0));
        EXPECT_TRUE(events->ScrollLine(nullptr, kScrollAxisV, false, 0));
        EXPECT_EQ(view->TopRow(), 15);
        // A selection scrolled out of sight comes along into the rows shown.
        view->SelectCell(15, 3);
        EXPECT_TRUE(events->ScrollTo(nullptr, 0, kScrollAxisV, 0, 0));
        EXPECT_EQ(view->SelectedRow(), 5);
        EXPECT_FALSE(events->IsZombie());
    }
    EXPECT_TRUE(events->IsZombie());
    EXPECT_FALSE(events->ScrollLine(nullptr, kScrollAxisV, true, 0));
}

// ---- typing the character into the modeless selection ----

constexpr uint32_t kMsgTestSetData = 0x7D014;
constexpr uint32_t kElemTestValue = 0x7D017;

// A selection that takes typed text.
class CTypedText : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgTestSetData, &Typed); }
    TClass* Class() const override { return &sClass; }

    static uintptr_t Typed(CObject* self, TMessage* m) {
        auto* text = static_cast<CTypedText*>(self);
        if (TValue* v = m->LookupParameter(kElemTestValue)) {
            TempRef<CStr> typed(v->AcquireStr());
            if (typed) text->typed += typed->ToUTF16();
            v->Release();
        }
        return 0;
    }
    std::u16string typed;
};
TClass CTypedText::sClass(ClassId(0xF6431), kCObjectClassTag, 0, &CTypedText::RegisterClass);

// The modeless selection targeteer points at the object for the holder's lifetime.
struct TModelessTarget {
    explicit TModelessTarget(CObject* object) {
        gModelessSelTargeteer.SetTargetPiece(object, nullptr);
    }
    ~TModelessTarget() { gModelessSelTargeteer.ClearTargetPiece(true); }
};

TEST_F(SymbolPaletteTest, TheSelectedCharacterIsTypedIntoTheModelessSelection) {
    const TRect frame(0, 0, IntToFixed(160), IntToFixed(100));
    CSymbolSelectView view(nullptr, nullptr, &frame, nullptr, 0, 8, 0, 0);
    view.TakeCharacters({0x41, 0xD8, 0x20AC});
    TempRef<CTypedText> text(new CTypedText);
    view.SelectCell(1, 2);
    {
        // Without a selection to type into, nothing is typed (a beep).
        view.InsertSelectedChar();
        EXPECT_TRUE(text->typed.empty());
    }
    TModelessTarget target(text.Get());
    view.InsertSelectedChar();
    view.SelectCell(1, 3);
    EXPECT_EQ(Key(view, kVKReturn), 1);
    EXPECT_EQ(text->typed, u"\u00D8\u20AC");
    // An empty cell types nothing.
    view.SelectCell(1, 7);
    view.InsertSelectedChar();
    EXPECT_EQ(text->typed, u"\u00D8\u20AC");
}

// ---- favourite characters ----

// Preferences in memory.
class XMemoryPrefs final : public XBase<TInterfaceList<IRuntimeService>> {
public:
    explicit XMemoryPrefs(IMutableDictionary* r) : root(r) { root->AddRef(); }
    ~XMemoryPrefs() override { root->Release(); }
    void Unused(int32_t) override {}
    IVLUnknown* AcquirePreferences(const TGUID& iid) override {
        return root->AcquireInterface(iid);
    }
    IVLUnknown* AcquirePreferenceKeys(const TGUID&) override { return nullptr; }
    void EditPreferences(bool begin) override {
        if (!begin) ++saves;
    }
    IMutableDictionary* root;
    int saves = 0;
};

class SymbolFavoritesTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        TempRef<ICollectionService> collections(AcquireCollectionService());
        TempRef<IMutableDictionary> root(static_cast<IMutableDictionary*>(
            collections->CreateObject(kCollectionKindDictionary, IID_IMutableDictionary, 0)));
        prefs = new XMemoryPrefs(root.Get());
        Registry()->RegisterService(kRuntimeServiceId, static_cast<IRuntimeService*>(prefs));
    }
    void TearDown() override {
        Registry()->UnregisterService(kRuntimeServiceId, static_cast<IRuntimeService*>(prefs));
        prefs->Release();
        KernelTest::TearDown();
    }
    static TempRef<ISorvexServiceRegistry> Registry() {
        return TempRef<ISorvexServiceRegistry>(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    }
    XMemoryPrefs* prefs = nullptr;
};

std::vector<std::u16string> Texts(const CFavoriteCharControl& favorites) {
    std::vector<std::u16string> out;
    for (const TFavoriteChar& f : favorites.Favorites())
        out.push_back(f.text + u"=" + f.description);
    return out;
}

TEST_F(SymbolFavoritesTest, FavoritesAreAddedOnceAndKeptInThePreferences) {
    TempRef<IUnicodeService> unicode(AcquireUnicodeInterface<IUnicodeService>());
    {
        TempRef<CFavoriteCharControl> favorites(new CFavoriteCharControl);
        EXPECT_TRUE(favorites->AddFavorite(0xE000));
        EXPECT_FALSE(favorites->AddFavorite(0xE000)); // a favourite already
        EXPECT_FALSE(favorites->AddFavorite(0x0007)); // not printable
        EXPECT_FALSE(favorites->AddFavorite(kNoSymbol));
        TempRef<CStr> euro(new CStr(u"\u20AC"));
        TValue value(euro.Get(), kCStrClassTag);
        EXPECT_EQ(favorites->CreateElement(kFavoriteCharElement, &value), 0);
        EXPECT_ERROR_STATUS(favorites->CreateElement(0x123, &value), kStatusNotAFavoriteElement);
        EXPECT_ERROR_STATUS(favorites->CreateElement(kFavoriteCharElement, nullptr),
                            kStatusMissing);
        TValue number(kTypeInt32, 5);
        EXPECT_EQ(favorites->CreateElement(kFavoriteCharElement, &number), 0); // ignored
        EXPECT_EQ(prefs->saves, 2);
    }
    // A controller made later finds them in the preferences.
    TempRef<CFavoriteCharControl> again(new CFavoriteCharControl);
    const std::vector<std::u16string> kept = Texts(*again.Get());
    ASSERT_EQ(kept.size(), 2u);
    // The private-use character has no name: its code stands for it.
    EXPECT_EQ(kept[0], u"\uE000=Unicode E000");
    if (unicode) {
        EXPECT_EQ(kept[1], u"\u20AC=EURO SIGN");
    }
    // Deleting one keeps the other; a character that is none is refused.
    EXPECT_TRUE(again->DeleteFavorite(0xE000));
    EXPECT_FALSE(again->DeleteFavorite(0xE000));
    TempRef<CFavoriteCharControl> third(new CFavoriteCharControl);
    ASSERT_EQ(third->Favorites().size(), 1u);
    EXPECT_EQ(third->Favorites()[0].text, u"\u20AC");
}

// A favourite's shortcut: given, shown with its modifiers in the order Ctrl, Alt, Shift, kept in
// the preferences and answered by the favourite characters service; keys another favourite
// has are refused and leave the favourite as it was; taken away again.
TEST_F(SymbolFavoritesTest, AFavouritesShortcutIsKeptAnsweredAndNotTakenTwice) {
    {
        TempRef<CFavoriteCharControl> favorites(new CFavoriteCharControl);
        for (uint16_t ch : {uint16_t{0xE9}, uint16_t{0x20AC}, uint16_t{0xFC}})
            ASSERT_TRUE(favorites->AddFavorite(ch));
        ASSERT_EQ(favorites->IndexOf(0x20AC), 1);
        EXPECT_EQ(favorites->IndexOf(0x41), -1);
        EXPECT_FALSE(favorites->ShortcutOf(1, nullptr));
        TFavoriteShortcut euro;
        euro.modifiers = kFavoriteControl | kFavoriteAlt;
        euro.keyCode = 0x45; // E
        EXPECT_TRUE(favorites->AssignShortcut(1, euro, 'e'));
        // No keys at all change nothing.
        EXPECT_FALSE(favorites->AssignShortcut(0, TFavoriteShortcut{}, 0));
        // The same keys again for another favourite: refused, nothing changes.
        EXPECT_ERROR_STATUS(favorites->AssignShortcut(2, euro, 'e'), kStatusFavoriteShortcutTaken);
        EXPECT_FALSE(favorites->ShortcutOf(2, nullptr));
        // The favourite that has them may take them again.
        EXPECT_TRUE(favorites->AssignShortcut(1, euro, 'e'));
        TFavoriteShortcut f5;
        f5.modifiers = kFavoriteShift | kFavoriteAlt;
        f5.keyCode = kVKF1 + 4; // F5
        EXPECT_TRUE(favorites->AssignShortcut(2, f5, 0));
        EXPECT_EQ(favorites->ShortcutText(f5), u"Alt+Shift+F5");
        EXPECT_EQ(favorites->ShortcutText(euro), u"Ctrl+Alt+E");
    }
    TempRef<CFavoriteCharControl> again(new CFavoriteCharControl);
    const std::vector<TFavoriteChar> kept = again->Favorites();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].text, u"\u00E9");
    EXPECT_FALSE(kept[0].hasShortcut);
    ASSERT_TRUE(kept[1].hasShortcut);
    EXPECT_EQ(kept[1].shortcut.modifiers, kFavoriteControl | kFavoriteAlt);
    EXPECT_EQ(kept[1].shortcut.keyCode, 0x45);
    // The service answers the keys with the favourite's text.
    TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
        Registry()->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    TempRef<IFavoriteCharacterService> service(
        static_cast<IFavoriteCharacterService*>(factories->CreateInstance(
            kFavoriteCharacterServiceId, nullptr, IID_IFavoriteCharacterService)));
    ASSERT_TRUE(service);
    TempRef<CStr> typed(service->FavoriteByShortcut(kept[1].shortcut));
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->ToUTF16(), u"\u20AC");
    // Taken away, the keys type nothing.
    EXPECT_TRUE(again->RemoveShortcut(1));
    EXPECT_FALSE(again->RemoveShortcut(1));
    TempRef<CStr> none(service->FavoriteByShortcut(kept[1].shortcut));
    EXPECT_FALSE(none);
}

// The favourites' tree-list node: made once, on the first request; its rows are the
// favourites with their character and description, the shortcut column the keys as text; a
// favourite added shows as a new row.
TEST_F(SymbolFavoritesTest, TheFavouritesNodeListsTheFavouritesWithTheirShortcuts) {
    TempRef<CFavoriteCharControl> favorites(new CFavoriteCharControl);
    ASSERT_TRUE(favorites->AddFavorite(0xE9));
    ASSERT_TRUE(favorites->AddFavorite(0x20AC));
    TFavoriteShortcut euro;
    euro.modifiers = kFavoriteControl | kFavoriteAlt;
    euro.keyCode = 0x45;
    ASSERT_TRUE(favorites->AssignShortcut(1, euro, 'e'));
    EXPECT_EQ(favorites->Node(), nullptr);
    TValue answer;
    ASSERT_EQ(favorites->GetProperty(kPropFavoritesNode, &answer, nullptr, false), 0);
    CObject* made = answer.ObjectPayload();
    ASSERT_TRUE(CObject::IsA(made, kCFavoriteShortcutActaNodeClassTag));
    EXPECT_EQ(made, favorites->Node());
    TValue again;
    favorites->GetProperty(kPropFavoritesNode, &again, nullptr, false);
    EXPECT_EQ(again.ObjectPayload(), made);
    CFavoriteShortcutActaNode* node = favorites->Node();
    const auto cell = [&](int32_t topic, uint32_t tag) {
        TValue value;
        if (node->GetTopicProperty(topic, tag, &value) < 0 || value.IsEmpty())
            return std::u16string(u"-");
        TempRef<CStr> text(value.AcquireStr());
        return text ? text->ToUTF16() : std::u16string(u"?");
    };
    EXPECT_EQ(cell(1, kPropFavoriteCharacter), u"\u00E9");
    EXPECT_EQ(cell(2, kPropFavoriteCharacter), u"\u20AC");
    EXPECT_EQ(cell(1, kPropFavoriteShortcut), u"-");
    EXPECT_EQ(cell(2, kPropFavoriteShortcut), u"Ctrl+Alt+E");
    EXPECT_EQ(cell(3, kPropFavoriteShortcut), u"-");
    EXPECT_EQ(cell(3, kPropFavoriteCharacter), u"-");
    ASSERT_TRUE(favorites->AddFavorite(0xFC));
    EXPECT_EQ(cell(3, kPropFavoriteCharacter), u"\u00FC");
    EXPECT_EQ(cell(2, kPropFavoriteDescription).empty(), false);
}

// The character panel's favourite commands work on the favourite the palette's row shows
// chosen: a shortcut asked for (the key dialog's answer), taken away, the favourite deleted.
TEST_F(SymbolFavoritesTest, ThePanelsFavouriteCommandsWorkOnTheChosenFavourite) {
    static TCapturedKey sPressed;
    const auto before = gCaptureShortcutKey;
    gCaptureShortcutKey = [](TCapturedKey* out) {
        *out = sPressed;
        return sPressed.key != 0;
    };
    TempRef<CCharacterPanelControl> panel(new CCharacterPanelControl);
    CFavoriteCharControl* favorites = panel->Favorites();
    ASSERT_NE(favorites, nullptr);
    ASSERT_TRUE(favorites->AddFavorite(0xE9));
    ASSERT_TRUE(favorites->AddFavorite(0xFC));
    const TRect frame(0, 0, IntToFixed(160), IntToFixed(30));
    TempRef<CSymbolSelectView> row(
        new CSymbolSelectView(nullptr, nullptr, &frame, nullptr, 0, 8, 0, 0));
    row->TakeCharacters({0xE9, 0xFC});
    panel->AttachFavoritesView(row.Get());
    row->SelectCell(1, 2);
    panel->ViewChanged(row.Get());
    EXPECT_EQ(panel->ChosenFavorite(), 0xFC);
    const auto send = [&](uint32_t tag) {
        TMessage command(tag, nullptr);
        return panel->FavoriteCommand(&command);
    };
    // A query only asks.
    EXPECT_EQ(send(kMsgAssignFavoriteShortcut | 0x8), 0);
    EXPECT_FALSE(favorites->ShortcutOf(1, nullptr));
    // The dialog closed without a key: nothing.
    sPressed = TCapturedKey{};
    EXPECT_EQ(send(kMsgAssignFavoriteShortcut), 0);
    EXPECT_FALSE(favorites->ShortcutOf(1, nullptr));
    sPressed.modifiers = kFavoriteControl;
    sPressed.key = 0x55; // U
    sPressed.character = u'u';
    EXPECT_EQ(send(kMsgAssignFavoriteShortcut), 0);
    TFavoriteShortcut keys;
    ASSERT_TRUE(favorites->ShortcutOf(1, &keys));
    EXPECT_EQ(keys.keyCode, 0x55);
    EXPECT_EQ(send(kMsgRemoveFavoriteShortcut), 0);
    EXPECT_FALSE(favorites->ShortcutOf(1, nullptr));
    // The message may name the favourite by its text.
    TMessage named(kMsgDeleteFavorite, nullptr);
    TempRef<CStr> text(new CStr(u"\u00E9"));
    TValue value(text.Get(), kCStrClassTag);
    named.SetElement(kElemFavoriteNamed, &value, true);
    EXPECT_EQ(panel->FavoriteCommand(&named), 0);
    ASSERT_EQ(favorites->Favorites().size(), 1u);
    EXPECT_EQ(favorites->Favorites()[0].text, u"\u00FC");
    EXPECT_EQ(send(kMsgDeleteFavorite), 0);
    EXPECT_TRUE(favorites->Favorites().empty());
    EXPECT_EQ(send(kMsgDeleteFavorite), static_cast<int32_t>(0x8003B038));
    panel->AttachFavoritesView(nullptr);
    gCaptureShortcutKey = before;
}

TEST_F(SymbolFavoritesTest, ThePanelKeepsItsCharacterAndFontSwitchFromOneRunToTheNext) {
    {
        TempRef<CCharacterPanelControl> panel(new CCharacterPanelControl);
        const TRect frame(0, 0, IntToFixed(160), IntToFixed(100));
        TempRef<CSymbolSelectView> view(
            new CSymbolSelectView(nullptr, nullptr, &frame, panel.Get(), 0, 8, 0, 0));
        view->TakeCharacters({0x41, 0x0D, 0xE9});
        panel->AttachSymbolView(view.Get());
        view->SelectCell(1, 3);
        panel->ViewChanged(view.Get());
        EXPECT_EQ(panel->CurrentChar(), 0xE9);
        panel->SetUseSpecificFont(true);
        panel->AttachSymbolView(nullptr);
    }
    {
        TempRef<CCharacterPanelControl> panel(new CCharacterPanelControl);
        EXPECT_EQ(panel->CurrentChar(), 0xE9);
        EXPECT_TRUE(panel->UseSpecificFont());
        // A carriage return left selected comes back as no character.
        const TRect frame(0, 0, IntToFixed(160), IntToFixed(100));
        TempRef<CSymbolSelectView> view(
            new CSymbolSelectView(nullptr, nullptr, &frame, panel.Get(), 0, 8, 0, 0));
        view->TakeCharacters({0x41, 0x0D});
        panel->AttachSymbolView(view.Get());
        view->SelectCell(1, 2);
        panel->ViewChanged(view.Get());
        EXPECT_EQ(panel->CurrentChar(), 0x0D);
        EXPECT_FALSE(panel->Showable());
        panel->AttachSymbolView(nullptr);
    }
    TempRef<CCharacterPanelControl> panel(new CCharacterPanelControl);
    EXPECT_EQ(panel->CurrentChar(), kNoSymbol);
}

TEST_F(SymbolFavoritesTest, ADescriptionGivesTheCodeTheKeyboardCodeAndTheName) {
    TempRef<IUnicodeService> unicode(AcquireUnicodeInterface<IUnicodeService>());
    if (!unicode) GTEST_SKIP() << "no Unicode service";
    EXPECT_EQ(SymbolKeyboardCode(0x41), u"065");
    EXPECT_EQ(SymbolKeyboardCode(0xE9), u"0233");
    EXPECT_EQ(SymbolKeyboardCode(0x20AC), u"0128");
    EXPECT_EQ(SymbolKeyboardCode(0x2603), u"");
}

// ---- the palette as the palette service floats and docks it ----

TEST_F(SymbolFavoritesTest, ThePaletteServiceMakesThePalettesContentAndLetsItGo) {
    const TPaletteDescription* description = FindPaletteDescription(kSymbolPaletteTemplate);
    ASSERT_NE(description, nullptr);
    ASSERT_NE(description->makeContent, nullptr);
    ASSERT_NE(description->gone, nullptr);
    EXPECT_GT(description->width, 0);
    EXPECT_GT(description->height, 0);
    // Not docked by default, and kept in the palette list.
    EXPECT_EQ(description->flags & 0x0808, 0);
    EXPECT_EQ(SymbolPalettePanel(), nullptr);

    CView* first = description->makeContent(description->width);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Size().x, IntToFixed(description->width));
    EXPECT_EQ(first->Size().y, IntToFixed(description->height));
    EXPECT_NE(first->FindSubViewWithTag(kSymbolGridViewTag, nullptr, 0), nullptr);
    EXPECT_NE(first->FindSubViewWithTag(kSymbolFavoritesViewTag, nullptr, 0), nullptr);
    CCharacterPanelControl* panel = SymbolPalettePanel();
    ASSERT_NE(panel, nullptr);

    // Moved from a bar into a window: the old content goes, the new one is the palette's; a
    // late notice for the old content leaves the new one alone.
    description->gone(first);
    EXPECT_EQ(SymbolPalettePanel(), nullptr);
    CView* second = description->makeContent(description->width);
    ASSERT_NE(second, nullptr);
    first->Release();
    CCharacterPanelControl* again = SymbolPalettePanel();
    ASSERT_NE(again, nullptr);
    description->gone(first);
    EXPECT_EQ(SymbolPalettePanel(), again);

    // Docked (its superview no window), a double click types without closing the frame; a
    // floating palette closes as the preferences ask.
    const TRect barFrame(0, 0, IntToFixed(700), IntToFixed(400));
    TempRef<CContainer> bar(new CContainer(nullptr, nullptr, &barFrame, 0));
    bar->AddSubView(second, nullptr, 0);
    ASSERT_NE(description->placed, nullptr);
    description->placed(second);
    auto* grid =
        static_cast<CSymbolSelectView*>(second->FindSubViewWithTag(kSymbolGridViewTag, nullptr, 0));
    auto* favorites = static_cast<CSymbolSelectView*>(
        second->FindSubViewWithTag(kSymbolFavoritesViewTag, nullptr, 0));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(favorites, nullptr);
    EXPECT_FALSE(grid->ClosesItsWindow());
    EXPECT_FALSE(favorites->ClosesItsWindow());
    bar->RemoveSubView(second, 0);
    description->placed(second);
    EXPECT_TRUE(grid->ClosesItsWindow());
    EXPECT_TRUE(favorites->ClosesItsWindow());

    description->gone(second);
    second->Release();
    EXPECT_EQ(SymbolPalettePanel(), nullptr);
}

} // namespace
