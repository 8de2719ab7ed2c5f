/*
 * Builds the font palette: a tree of font lists, shown as rows, whose clicked family or typeface
 * is sent as a font name to the selected characters. A walk flattens the open part of the tree
 * into rows and holds the lists behind them. An observer on those lists marks the rows stale and
 * asks for a redraw; the next draw, click or scroll reads the tree again before it uses the rows.
 * The scroll buttons reach the panel through one uncounted pointer, which is set when the content
 * is made and cleared when it goes. A static initialiser registers the palette.
 */
#include "ui/palettes/fonts/font_panel.h"

#include "components/commands/prop_command.h"
#include "core/kernel/exception.h"
#include "core/kernel/identifier.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/numeric/platform_wrappers.h"
#include "core/services/atoms.h"
#include "core/services/list_provider.h"
#include "core/strings/str.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/text_style_data.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/loom.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/ui_text_styles.h"
#include "ui/palettes/fonts/font_panel_top_level_list.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/palettes/palette_content.h"
#include "ui/views/container.h"
#include "ui/views/controls/controls.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint32_t kCFontPanelViewClassTag = ClassId(12352);
constexpr uint32_t kFontPanelViewTag = 0x145D7D2;

// The palette's size and place, and the tree's rows.
constexpr int32_t kPanelWidth = 240;
constexpr int32_t kPanelHeight = 420;
constexpr int32_t kPanelLeft = 760;
constexpr int32_t kPanelTop = 120;
constexpr int32_t kMargin = 4;
constexpr int32_t kScrollWidth = 20;
constexpr int32_t kButtonHeight = 20;
constexpr int32_t kRowHeight = 16;
constexpr int32_t kLevelIndent = 14;
constexpr int32_t kTriangleWidth = 12;
constexpr int32_t kListUIStyle = 1;
constexpr uint16_t kHiliteGrey = 0xD8D8;
// The deepest level the tree opens: families' typefaces.
constexpr int32_t kDeepestLevel = 2;

// One row with the list it comes from (held by the walk) and its index there.
struct TRowPlace {
    TFontPanelRow row;
    // Borrowed from the walk's held references: the pointer is good only until the walk is cleared
    // or read again.
    Sorvex::IListProvider* list = nullptr;
    // Null marks a row from a plain list, which Choose takes as a typeface; a row with a tree
    // below the top level is taken as a family.
    Sorvex::IHierachicalListProvider* tree = nullptr; // the list as a tree, or null
    int32_t index = 0;
};

// Walks the tree from its top list, holding every list it shows (so that the lists made for
// it stay alive) and telling `observer` of each one's changes.
class TFontTreeWalk {
public:
    explicit TFontTreeWalk(Sorvex::IListObserver* observer) : observer(observer) {}
    TFontTreeWalk(const TFontTreeWalk&) = delete;
    TFontTreeWalk& operator=(const TFontTreeWalk&) = delete;
    ~TFontTreeWalk() { Clear(); }

    // The observer is removed before the release, since that release may be the last one and end
    // the list. The places go too, because they point at the lists just let go.
    void Clear() {
        for (Sorvex::IListProvider* list : held) {
            if (observer) list->RemoveObserver(observer);
            list->Release();
        }
        held.clear();
        places.clear();
    }

    void Read(Sorvex::IHierachicalListProvider* top) {
        Clear();
        if (!top) return;
        // Clear releases each held list once, so the top list needs a reference of its own here;
        // the sublists arrive with one from AcquireSubList.
        top->AddRef();
        Add(top, top, 0);
    }

    const std::vector<TRowPlace>& Places() const { return places; }

private:
    // Adds one list's rows and, straight after an open row, the rows of its sublist. A parent
    // therefore stands above its children: an open heading at level 0, its families at 1, an open
    // family's typefaces at 2, then the next family at 1. Choose depends on this order when it
    // looks upwards for a typeface's family.
    void Add(Sorvex::IListProvider* list, Sorvex::IHierachicalListProvider* tree, int32_t level) {
        held.push_back(list); // the reference the caller gave
        if (observer) list->AddObserver(observer);
        const int32_t count = list->Count();
        for (int32_t i = 0; i < count; ++i) {
            TRowPlace place;
            place.list = list;
            place.tree = tree;
            place.index = i;
            place.row.level = level;
            place.row.text = TPX::FontListElementTextAt(list, i, &place.row.inUse);
            // Levels 0 and 1 ask the tree for their state; a row at level 2 gets 0, which means no
            // triangle and no descent.
            place.row.subTree = tree && level < kDeepestLevel ? tree->SubTreeState(i) : 0;
            places.push_back(place);
            // State 2 is an open row. A closed row's sublist is not even acquired, so it costs
            // nothing until the user opens it.
            if (place.row.subTree != 2) continue;
            // The sublist is asked for as a tree first. One that is only a plain list is taken by
            // the second request and added with a null tree, which ends the descent there.
            IVLUnknown* sub = tree->AcquireSubList(i, Sorvex::IID_IHierachicalListProvider);
            if (sub) {
                auto* subTree = static_cast<Sorvex::IHierachicalListProvider*>(sub);
                Add(subTree, subTree, level + 1);
                continue;
            }
            sub = tree->AcquireSubList(i, Sorvex::IID_IListProvider);
            if (sub) Add(static_cast<Sorvex::IListProvider*>(sub), nullptr, level + 1);
        }
    }

    Sorvex::IListObserver* observer;          // not counted
    std::vector<Sorvex::IListProvider*> held; // counted
    std::vector<TRowPlace> places;
};

class CFontPanelView;

// Hears every list of the tree: any change has the panel read the tree again.
class XFontPanelObserver final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IListObserver>> {
public:
    explicit XFontPanelObserver(CFontPanelView* panel) : panel(panel) {}
    // Once the panel has gone, a list that still holds this observer can tell that it is dead, and
    // a late call to Tell does nothing.
    bool IsZombie() override { return panel == nullptr; }
    void InsertBefore(int32_t) override { Tell(); }
    void DeleteAt(int32_t) override { Tell(); }
    void Exchange(int32_t, int32_t) override { Tell(); }
    void AllChanged() override { Tell(); }
    void ChangeAt(int32_t, uint32_t) override { Tell(); }
    CFontPanelView* panel; // cleared when the panel goes

private:
    void Tell();
};

// Hands the exception to the message dispatcher when there is one. Without it nobody else takes
// the exception, so its reference is released here.
void Report(CException* e) {
    if (gApplication && gApplication->MsgDispatcher())
        gApplication->MsgDispatcher()->PostException(e, nullptr);
    else
        e->Release();
}

// Takes whole pixels and gives a rectangle in 16.16 fixed point, with right and bottom as sums:
// left 4 and width 208 give a right edge of 212.
TRect Frame(int32_t left, int32_t top, int32_t width, int32_t height) {
    return TRect(IntToFixed(left), IntToFixed(top), IntToFixed(left + width),
                 IntToFixed(top + height));
}

// The font's full name, which finds it again, of a typeface element; empty for none.
std::u16string FullNameAt(Sorvex::IListProvider* list, int32_t index) {
    TValue element;
    if (!list->GetAt(index, &element)) return {};
    TempRef<TPX::IFontAccess> face(
        static_cast<TPX::IFontAccess*>(element.AcquireInterface(TPX::IID_IFontAccess)));
    // The element is disposed of before the checks, so that no early return leaves it behind; the
    // face has its own reference by then.
    element.Dispose();
    if (!face || !face->FullNameAtom()) return {};
    CStr name;
    return AcquireStringAtoms()->GetString(face->FullNameAtom(), &name) ? name.ToUTF16()
                                                                        : std::u16string();
}

// The list's text style in bold: the bold face of the style's family (made up where the family
// has none), for the elements the document uses.
RStyle BoldOf(const RStyle& plain) {
    RStyle bold(plain, true);
    bold.SetStdStyles(kStyleBold);
    try {
        TempRef<TPX::IFontAccess> own(
            static_cast<TPX::IFontAccess*>(bold.AcquireFontInstance(TPX::IID_IFontAccess)));
        TempRef<TPX::IFontService> service(TPX::AcquireFontService());
        CStr family;
        if (!own || !service || !AcquireStringAtoms()->GetString(own->FamilyAtom(), &family))
            return bold;
        TempRef<TPX::IFontInstanceCollection> fonts(static_cast<TPX::IFontInstanceCollection*>(
            service->AcquireDefaultCollection(TPX::IID_IFontInstanceCollection)));
        TempRef<CStr> name(new CStr(family));
        const TValue named(name.Get(), kTypeCStr);
        TempRef<TPX::IFontInstance> regular(
            fonts ? static_cast<TPX::IFontInstance*>(
                        fonts->AcquireFontInstance(&named, nullptr, TPX::IID_IFontInstance))
                  : nullptr);
        TempRef<IVLUnknown> face(regular ? regular->AcquireFaceForStyle(kStyleBold,
                                                                        TPX::kStyledFontSynthesize,
                                                                        TPX::IID_IFontAccess)
                                         : nullptr);
        if (!face) return bold;
        // The size is read before the font instance is replaced and set again afterwards, so that
        // bold rows keep the size of the plain ones.
        const Fixed size = bold.GetSize();
        bold.SetFontInstance(face.Get());
        bold.SetSize(size);
    } catch (CException* e) {
        e->Release(); // the plain face with the bold bit
    }
    return bold;
}

class CFontPanelView final : public CControl {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CFontPanelView(CView* parent, const TRect& frame)
        : CControl(nullptr, nullptr, &frame, kFontPanelViewTag, 0, nullptr, nullptr, 0, 0, 0),
          observer(new XFontPanelObserver(this)), walk(observer) {
        // Goes with Draw, which paints its rows only in the pass that has kPassAfter set.
        SetStateA(kStateDrawsAfter, true);
        SetMouseMask(1); // it takes the clicks on its rows
        // The characters of the selection take the font chosen.
        font.Attach(
            new CPropCommand(kUIKindChoice, 0, &gModelessSelTargeteer, nullptr, kCharPropFont, 0));
        top.Attach(new CFontPanelTopLevelList);
        parent->AddSubView(this, nullptr, 0);
    }
    ~CFontPanelView() override {
        // The order matters: the walk first takes the observer off every list while it is still
        // alive, then the observer forgets the panel, and only then is the panel's reference to it
        // given up.
        walk.Clear();
        observer->panel = nullptr;
        observer->Release();
    }

    // The lists may change on the font service's rescan thread: the screen is marked from the
    // main thread, which alone reaches the window system.
    void ListsChanged() {
        // Only a mark is set here. Reading the tree at once would release lists while one of them
        // is still inside the call that tells of its change.
        stale = true;
        RunOnMainThread([this] { InvalidateView(nullptr); });
    }

    void Scroll(int32_t pages) {
        Reread();
        const int32_t rows = VisibleRows();
        const int32_t most = std::max(0, int32_t(walk.Places().size()) - rows);
        // Moves by half the visible rows. With 25 rows visible of 100, the step is 12 and the last
        // top row is 75, so a press at 70 stops at 75 and the next one changes nothing.
        const int32_t now = std::clamp(topRow + pages * std::max(1, rows / 2), 0, most);
        if (now == topRow) return;
        topRow = now;
        InvalidateView(nullptr);
    }

    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t, uint8_t, int16_t,
                            int32_t, CMouseCommand*, TEventData*) override {
        if (!(button & (1 | kTrackLeftButton))) return 1;
        try {
            Reread();
            // The click's height is fixed point: the shift gives pixels and the division a row on
            // screen. A click 40 pixels down with topRow 5 is row 5 + 2 = 7.
            const int32_t at = topRow + (where.y >> 16) / kRowHeight;
            if (where.y < 0 || at >= int32_t(walk.Places().size())) return 1;
            // A copy, so that the row stays whole whatever happens to the walk's places while the
            // click is handled.
            const TRowPlace place = walk.Places()[size_t(at)];
            const int32_t x = where.x >> 16;
            const int32_t triangle = kMargin + place.row.level * kLevelIndent;
            // A heading at level 0 opens or closes wherever it is clicked. A family at level 1
            // does so only left of its text: its triangle starts at 4 + 14 = 18, so x below 30
            // toggles it and x from 30 on chooses it.
            if (place.row.subTree != 0 && place.tree &&
                (x < triangle + kTriangleWidth || place.row.level == 0)) {
                place.tree->SetSubTreeExpanded(place.index, place.row.subTree != 2);
                chosen = at;
                // Called directly as well, so that the new state is read even if the list tells
                // its observers nothing.
                ListsChanged();
                return 1;
            }
            chosen = at;
            InvalidateView(nullptr);
            Choose(place, at);
        } catch (CException* e) {
            Report(e);
        }
        return 1;
    }

    void Draw(IFocus* focus, uint16_t pass) override {
        CControl::Draw(focus, pass);
        if (!focus || !(pass & kPassAfter)) return;
        try {
            // A failed read is reported and drawing goes on with the rows the walk holds, so the
            // palette still gets its background and frame.
            Reread();
        } catch (CException* e) {
            Report(e);
        }
        const Fixed w = Size().x;
        const Fixed h = Size().y;
        Fill(focus, TRect(0, 0, w, h), kWhiteInk);
        RStyle plain(RStyle(UITextStyle(kListUIStyle)), true);
        RStyle bold = BoldOf(plain);
        const auto& places = walk.Places();
        const int32_t rows = VisibleRows();
        for (int32_t i = 0; i < rows; ++i) {
            const auto at = size_t(topRow + i);
            if (at >= places.size()) break;
            const TFontPanelRow& row = places[at].row;
            const Fixed rowTop = IntToFixed(i * kRowHeight);
            if (int32_t(at) == chosen)
                Fill(focus, TRect(0, rowTop, w, rowTop + IntToFixed(kRowHeight)),
                     RInk(TDirectColor(kColorRGB, kHiliteGrey, kHiliteGrey, 0xFFFF, 0)));
            const int32_t left = kMargin + row.level * kLevelIndent;
            if (row.subTree != 0)
                DrawText(focus, row.subTree == 2 ? u"\u25BE" : u"\u25B8", left, rowTop, plain);
            // An empty text is the separator's mark in the rows: a line one pixel thick, 8 pixels
            // below the row's top, takes the place of text.
            if (row.text.empty()) {
                // The line between the document's families and all families.
                const Fixed middle = rowTop + IntToFixed(kRowHeight / 2);
                Fill(focus,
                     TRect(IntToFixed(left), middle, w - IntToFixed(kMargin),
                           middle + IntToFixed(1)),
                     kBlackInk);
                continue;
            }
            DrawText(focus, row.text, left + kTriangleWidth, rowTop, row.inUse ? bold : plain);
        }
        // The frame is drawn last, so that the highlight and the rows do not cover it.
        TRect frame(0, 0, w, h);
        RShape edge(kShapeRect, &frame, kShapeCopy);
        edge.SetFill(kFillOpenFrame);
        edge.SetInk(kBlackInk.Record());
        focus->DrawShape(edge);
    }

private:
    // Counts whole rows only: a height of 412 pixels gives 412 / 16 = 25, and the 12 pixels left
    // over show no row. It is at least 1, so that a very low view still has a row to draw and
    // scroll by.
    int32_t VisibleRows() const { return std::max(1, int32_t(Size().y >> 16) / kRowHeight); }

    // Reads the tree again when one of its lists changed (not while they tell of the change).
    void Reread() {
        if (!stale) return;
        // Cleared before the read, so that a change told during the read sets it again and leads
        // to another one.
        stale = false;
        // The row chosen stays chosen where the rows before it came or went.
        TFontPanelRow was;
        // The row is copied because the read below empties the places it stands in.
        if (chosen >= 0 && size_t(chosen) < walk.Places().size())
            was = walk.Places()[size_t(chosen)].row;
        walk.Read(static_cast<Sorvex::IHierachicalListProvider*>(top.Get()));
        const int32_t count = int32_t(walk.Places().size());
        const int32_t before = chosen;
        // No row is chosen unless one with the same level and text turns up again, as when its
        // parent was closed.
        chosen = -1;
        for (int32_t i = 0; before >= 0 && i < count; ++i) {
            const TFontPanelRow& row = walk.Places()[size_t(i)].row;
            if (row.level != was.level || row.text != was.text) continue;
            // Of rows alike (a family in both nodes), the one nearest to where it was.
            if (chosen < 0 || std::abs(i - before) < std::abs(chosen - before)) chosen = i;
        }
        // A shorter tree may end above the old top row: at top row 75 with 40 rows left and 25
        // visible, it goes back to 15.
        topRow = std::clamp(topRow, 0, std::max(0, count - VisibleRows()));
    }

    // A family gives its name to the selection's characters, a typeface its full name.
    void Choose(const TRowPlace& place, int32_t at) {
        // Headings and the separator name no font, so a click on them sends nothing to the
        // selection.
        if (place.row.level == 0 || place.row.text.empty()) return;
        std::u16string name = place.row.text;
        if (!place.tree) {
            name = FullNameAt(place.list, place.index);
            // A typeface without a font of its own: its family with the typeface's name.
            if (name.empty())
                for (int32_t up = at - 1; up >= 0; --up)
                    if (walk.Places()[size_t(up)].row.level < place.row.level) {
                        name = walk.Places()[size_t(up)].row.text + u" " + place.row.text;
                        break;
                    }
        }
        // Nothing is sent when the command is not available for the current target.
        if (name.empty() || !font->Available(this)) return;
        TempRef<CStr> text(new CStr(name.c_str()));
        const TValue value(text.Get(), kTypeCStr);
        font->SendValue(this, &value, true, false);
    }

    static void DrawText(IFocus* focus, const std::u16string& text, int32_t left, Fixed rowTop,
                         RStyle& style) {
        const CStr shown(text.c_str());
        // The text is anchored 12 pixels below the row's top, which leaves 4 pixels of the row
        // beneath the anchor.
        const TPoint anchor{IntToFixed(left), rowTop + IntToFixed(kRowHeight - 4)};
        RShape shape(&shown, &anchor);
        shape.SetStyle(style.Record());
        shape.SetInk(kBlackInk.Record());
        focus->DrawShape(shape);
    }

    static void Fill(IFocus* focus, const TRect& rect, const RInk& ink) {
        TRect r = rect;
        RShape shape(kShapeRect, &r, kShapeCopy);
        shape.SetFill(kFillPaint);
        shape.SetInk(ink.Record());
        focus->DrawShape(shape);
    }

    XFontPanelObserver* observer; // counted
    TFontTreeWalk walk;
    TempRef<CPropCommand> font;
    TempRef<CFontPanelTopLevelList> top;
    // Starts true, so the tree is first read when the panel is first drawn, clicked or scrolled,
    // not while it is being built.
    bool stale = true;
    int32_t topRow = 0;
    int32_t chosen = -1;
};

TClass CFontPanelView::sClass(kCFontPanelViewClassTag, kCControlClassTag, 0,
                              &CFontPanelView::RegisterClass);

// Defined down here because it calls into CFontPanelView, which is only declared where the
// observer class stands.
void XFontPanelObserver::Tell() {
    if (panel) panel->ListsChanged();
}

CFontPanelView* sPanel = nullptr; // not counted: the content holds it

// Scrolls the tree half a page up or down.
class CFontPanelScrollButton final : public CPushButton {
public:
    CFontPanelScrollButton(CView* parent, const TRect& frame, const CStr& title, int32_t pages)
        : CPushButton(nullptr, parent, &frame, 0, nullptr, 0, &title, 0, 0, 0), pages(pages) {}
    void Press(bool) override {
        // The pointer is null when no panel exists, and the press is then ignored.
        if (sPanel) sPanel->Scroll(pages);
    }

private:
    int32_t pages;
};

CView* MakeContent(int32_t) {
    const TRect all = Frame(0, 0, kPanelWidth, kPanelHeight);
    auto* content = new CContainer(nullptr, nullptr, &all, 0);
    try {
        // Three margins and the buttons' column come off the width: 240 - 12 - 20 = 208. The
        // buttons then start at 4 + 208 + 4 = 216 and end at 236, one margin short of the edge.
        const int32_t listWidth = kPanelWidth - 3 * kMargin - kScrollWidth;
        const int32_t listHeight = kPanelHeight - 2 * kMargin;
        sPanel = new CFontPanelView(content, Frame(kMargin, kMargin, listWidth, listHeight));
        sPanel->Release(); // the content holds it
        const int32_t scrollLeft = kMargin + listWidth + kMargin;
        (new CFontPanelScrollButton(
             content, Frame(scrollLeft, kMargin, kScrollWidth, kButtonHeight), CStr(u"\u25B2"), -1))
            ->Release();
        (new CFontPanelScrollButton(
             content,
             Frame(scrollLeft, kMargin + listHeight - kButtonHeight, kScrollWidth, kButtonHeight),
             CStr(u"\u25BC"), 1))
            ->Release();
    } catch (...) {
        // Releasing the content takes the panel with it, so the uncounted pointer is cleared first
        // and cannot outlive what it points at.
        sPanel = nullptr;
        content->Release();
        throw;
    }
    return content; // the creation reference is the caller's
}

void ContentGone(CView*) {
    sPanel = nullptr;
}

// The constant exists for its initialiser, which registers the palette during static
// initialisation, without a call from elsewhere.
const bool sDescribed = [] {
    TPaletteDescription description;
    description.tag = kFontPanelPalette;
    // Its flags and its place in the palette list come from its palette resource.
    description.left = kPanelLeft;
    description.top = kPanelTop;
    description.width = kPanelWidth;
    description.height = kPanelHeight;
    description.makeContent = &MakeContent;
    description.gone = &ContentGone;
    RegisterPaletteDescription(description);
    return true;
}();

} // namespace

std::vector<TFontPanelRow> FontPanelRows(Sorvex::IHierachicalListProvider* top) {
    // Without an observer the walk neither adds nor removes one, so this reads the rows once and
    // leaves no trace on the lists. A null top gives no rows.
    TFontTreeWalk walk(nullptr);
    walk.Read(top);
    std::vector<TFontPanelRow> rows;
    for (const TRowPlace& place : walk.Places())
        rows.push_back(place.row);
    return rows;
}
