#include "extensions/Chartwork/views/sel_objects_view.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/list.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/sel_objects_ind.h"
#include "extensions/Chartwork/module_entry.h"
#include "extensions/Chartwork/types/xyz_type.h"
#include "extensions/Chartwork/views/gallery_command.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "runtime/application/application.h"
#include "ui/desktop/desktop.h"
#include "ui/palettes/palette_content.h"
#include "ui/views/container.h"
#include "ui/views/controls/static_text_wrap.h"
#include "ui/views/windows/window.h"

#include <algorithm>

TClass CGSelObjectsView::sClass(kCGSelObjectsViewClassTag, kCControlClassTag, 0,
                                &CGSelObjectsView::RegisterClass);

namespace {

// The view clips to its bounds and takes mouse hits; it draws itself.
constexpr uint16_t kPaletteViewFlags = 0xC100;
constexpr uint16_t kPaletteOwnViewFlag = 0x4000;
constexpr uint16_t kPaletteControlFlag = 0x0200;
// In a window of its own the list draws in the pass before its subviews, without double
// buffering.
constexpr uint16_t kPaletteDrawNeeds = 0x44;
constexpr int32_t kPaletteMouseTaken = 1;
// The texts of list 231.
constexpr int32_t kStrObjectsHead = 2;
constexpr int32_t kStrPartsHead = 3;
constexpr int32_t kStrEveryPart = 4;
constexpr int32_t kStrTitle = 5;
constexpr int32_t kStrUnit = 6;
// The line, major grid and minor grid of an axis position follow one another.
constexpr int32_t kStrLine = 7;
constexpr int32_t kStrAtPosition = 10;
constexpr int32_t kStrAllWalls = 11;
constexpr int32_t kStrFirstWall = 12;
// Positions of a 3D axis.
constexpr int32_t kPositions3D = 4;
// Room left of a row's text, in points.
constexpr int32_t kTextInset = 4;

Fixed PalettePoints(int32_t p) {
    return static_cast<Fixed>(p) << 16;
}

CStr* PaletteString(int32_t item) {
    CStr* text = CgNewModuleString(kCgPaletteStrings, item);
    return text ? text : new CStr;
}

CObject* MakeObjectsView(uintptr_t argument) {
    TMessage* record = ConstructionRecord(reinterpret_cast<TMessage*>(argument));
    TempRef<CGSelObjectsView> view(new CGSelObjectsView(nullptr));
    if (record) view->TakeTemplateValues(record);
    return view.Forget();
}

uintptr_t PaletteChangedHandler(CObject* self, uintptr_t sender, uintptr_t change) {
    return static_cast<uint32_t>(static_cast<CGSelObjectsView*>(self)->Noticed(
        reinterpret_cast<CObject*>(sender), static_cast<uint32_t>(change)));
}

uintptr_t PaletteListHandler(CObject* self, uintptr_t sender, uintptr_t) {
    return static_cast<uint32_t>(
        static_cast<CGSelObjectsView*>(self)->Noticed(reinterpret_cast<CObject*>(sender), 0));
}

constexpr uint32_t kTypeObjectPointer = 0x3C052;
constexpr uint32_t kTypeChangeCode = 0x3E800;

std::vector<int32_t> PaletteCodes(const TValue& list) {
    std::vector<int32_t> codes;
    const int32_t n = TValueList::CountOf(&list);
    for (int32_t i = 1; i <= n; ++i)
        if (TempRef<TValue> one{
                static_cast<const TValueList*>(static_cast<const TSimpleValue*>(&list))
                    ->NthElement(i)})
            codes.push_back(one->GetInt32());
    if (codes.empty() && !list.IsEmpty() && list.Kind() != kKindList)
        codes.push_back(list.GetInt32());
    return codes;
}

void PaletteFill(IFocus* focus, TRect area, const RInk& ink) {
    RShape shape(kShapeRect, &area, kShapeCopy);
    shape.SetInk(ink.Record());
    shape.SetFill(kFillPaint);
    focus->DrawShape(shape);
}

// One line of text with its top left corner at the point.
void PaletteLine(IFocus* focus, TStyleData* style, const CStr& text, Fixed x, Fixed y,
                 Fixed width) {
    Sorvex::TStaticTextWrap wrap(text, style, true, 0);
    wrap.Wrap(0, Sorvex::kWrapOneLine, width);
    wrap.CreateShape(width, 1);
    RShape shape = wrap.Shape();
    if (!shape.Record()) return;
    shape.SetInk(kBlackInk.Record());
    focus->SaveState();
    focus->Translate(x, y);
    focus->DrawShape(shape);
    focus->RestoreState();
}

} // namespace

void CGSelObjectsView::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGSelObjectsView), nullptr);
    EnterControlMaker(kCGSelObjectsViewClassTag, &MakeObjectsView);
    const int32_t changed = RegisterMethod(&sClass, kMsgChanged, &PaletteChangedHandler);
    AddParameter(&sClass, changed, kParamSender, kTypeObjectPointer, 0, sizeof(void*), 0);
    AddParameter(&sClass, changed, kElemDirectObject, kTypeChangeCode, kParamOptional, 4, 0);
    const int32_t list = RegisterMethod(&sClass, kMsgListChange, &PaletteListHandler);
    AddParameter(&sClass, list, kParamSender, kTypeObjectPointer, 0, sizeof(void*), 0);
    AddParameter(&sClass, list, kElemListChange, kTypeListChangePtr, 0, sizeof(void*), 0);
}

CGSelObjectsView::CGSelObjectsView(const CObject* owner) : CControl(owner) {
    SetViewFlags(kPaletteViewFlags | kPaletteOwnViewFlag, true);
    SetControlFlags(static_cast<uint16_t>(ControlFlags() | kPaletteControlFlag));
    DeclareHINeeds(kPaletteDrawNeeds, 0);
}

CGSelObjectsView::~CGSelObjectsView() {
    Unbind();
    ClearRows();
}

// ---- the chart ----

void CGSelObjectsView::Unbind() {
    if (watched) watched->RemoveObserver(this);
    watched = nullptr;
    if (index) {
        index->RemoveObserver(this);
        index->Release();
    }
    index = nullptr;
    bound = nullptr;
}

void CGSelObjectsView::Bind(CGContents* chart) {
    Unbind();
    if (!chart) return;
    bound = chart;
    index = chart->SelObjectsInd();
    index->AddRef();
    index->AddObserver(this);
    watched = chart->GetSelection(1, nullptr);
    if (watched) watched->AddObserver(this);
}

CGContents* CGSelObjectsView::Chart() {
    // A chart that went has deinstalled its index.
    if (index && !index->Contents()) Unbind();
    CGContents* chart = nullptr;
    try {
        // The document window the user works in, behind the palette.
        CWindow* front = CObject::IsA(gDesktop, kCDesktopClassTag)
                             ? static_cast<CDesktop*>(gDesktop)->FrontDocumentWindow()
                             : nullptr;
        chart = GalleryChartOf(front);
        if (!chart) chart = GalleryChartOf(nullptr);
    } catch (CException* e) {
        e->Release();
    }
    // While the palette is in front the chart stays the one it showed.
    if (!chart) return bound;
    if (chart != bound) Bind(chart);
    return bound;
}

int32_t CGSelObjectsView::Noticed(CObject* sender, uint32_t change) {
    if (sender && sender == watched && change == kNoticeDeleted) {
        // The selection goes, and its chart with it: it has let go of its observers already.
        watched = nullptr;
        Unbind();
    }
    Invalidate(nullptr, nullptr, 0);
    return 0;
}

// ---- the rows ----

void CGSelObjectsView::ClearRows() {
    for (std::vector<TRow>* rows : {&entries, &parts})
        for (TRow& row : *rows)
            if (row.name) row.name->Release();
    entries.clear();
    parts.clear();
}

void CGSelObjectsView::Refresh() {
    ClearRows();
    CGContents* chart = Chart();
    if (!chart || !index || !watched) return;
    for (int32_t n = 1; n <= index->Count(); ++n) {
        TRow row;
        row.code = n;
        row.name = index->EntryName(n);
        if (!row.name) row.name = new CStr;
        entries.push_back(row);
    }
    // The question about parts comes first, then the main selection, then the parts chosen.
    TValue common;
    index->Parts(watched, kPropCgShown, &common);
    TValue main;
    index->GetMainSelection(watched, &main);
    for (int32_t n : PaletteCodes(main))
        if (n >= 1 && n <= static_cast<int32_t>(entries.size())) entries[n - 1].marked = true;
    TValue sub;
    if (index->GetSubSelection(watched, &sub) != 0) return;
    const std::vector<int32_t> chosen = PaletteCodes(sub);
    const auto add = [&](int32_t code, CStr* name) {
        TRow row;
        row.code = code;
        row.name = name;
        row.marked = std::find(chosen.begin(), chosen.end(), code) != chosen.end();
        parts.push_back(row);
    };
    const uint16_t state = index->State();
    if ((state & kSelIndAxes) && !(state & (kSelIndWalls | kSelIndAllSeries | kSelIndSeries))) {
        add(kSubSelAll, PaletteString(kStrEveryPart));
        add(kSubSelTitle, PaletteString(kStrTitle));
        add(kSubSelUnit, PaletteString(kStrUnit));
        const bool deep = (chart->DisplayFlags() & (kDisplay3DOneLayer | kDisplay3D)) != 0;
        const int32_t positions = deep ? kPositions3D : 1;
        for (int32_t p = 1; p <= positions; ++p)
            for (int32_t k = 0; k < 3; ++k) {
                CStr* name = PaletteString(kStrLine + k);
                if (deep) {
                    CStr* at = PaletteString(kStrAtPosition);
                    TempRef<CStr> number(new CStr(p));
                    at->ReplaceParam(name, 0);
                    at->ReplaceParam(number.Get(), 1);
                    name->Release();
                    name = at;
                }
                add(kSubSelFirstPosition + 3 * (p - 1) + k, name);
            }
    } else {
        add(kSubSelAll, PaletteString(kStrAllWalls));
        for (int32_t wall = 1; wall <= kCgWallCount; ++wall)
            add(wall + 1, PaletteString(kStrFirstWall + wall - 1));
    }
}

void CGSelObjectsView::AfterChoice() {
    if (watched) watched->CheckHilite();
    Invalidate(nullptr, nullptr, 0);
}

void CGSelObjectsView::ChooseEntry(int32_t n) {
    if (!Chart() || !index || !watched) return;
    TValue entry(kTypeInt32, static_cast<uint32_t>(n));
    index->SetMainSelection(watched, &entry);
    AfterChoice();
}

void CGSelObjectsView::ChoosePart(int32_t code) {
    Refresh();
    if (!index || !watched) return;
    TValue value(kTypeInt32, static_cast<uint32_t>(code));
    index->SetSubSelection(watched, &value);
    AfterChoice();
}

// ---- mouse and drawing ----

int32_t CGSelObjectsView::HandleMouseDown(int32_t, const TPoint& where, uint32_t, uint8_t, int16_t,
                                          int32_t, CMouseCommand*, TEventData*) {
    try {
        Refresh();
    } catch (CException* e) {
        e->Release();
        return kPaletteMouseTaken;
    }
    const Fixed top = PalettePoints(kCgPaletteHead);
    if (where.y < top) return kPaletteMouseTaken;
    const auto row = static_cast<size_t>((where.y - top) / PalettePoints(kCgPaletteRow));
    const bool left = where.x < Size().x / 2;
    const std::vector<TRow>& rows = left ? entries : parts;
    if (row >= rows.size()) return kPaletteMouseTaken;
    const int32_t code = rows[row].code;
    try {
        if (left)
            ChooseEntry(code);
        else
            ChoosePart(code);
    } catch (CException* e) {
        e->Release();
    }
    return kPaletteMouseTaken;
}

void CGSelObjectsView::Draw(IFocus* focus, uint16_t pass) {
    if (!focus || pass != kPassBefore) return CControl::Draw(focus, pass);
    const TPoint size = Size();
    PaletteFill(focus, TRect(0, 0, size.x, size.y), kWhiteInk);
    try {
        Refresh();
    } catch (CException* e) {
        // A chart that cannot answer now shows no rows; the list is drawn anyway.
        e->Release();
        ClearRows();
    }
    TStyleData* style = TextStyle();
    const Fixed half = size.x / 2;
    const Fixed inset = PalettePoints(kTextInset);
    const Fixed columnWidth = half - 2 * inset;
    const RInk marked(TDirectColor(kColorRGB, 0xB4B4, 0xD5D5, 0xFFFF));
    const RInk rule(TDirectColor(kColorRGB, 0xA0A0, 0xA0A0, 0xA0A0));
    // The heads and the rule under them, and the line between the columns.
    for (const auto& [item, x] :
         {std::pair{kStrObjectsHead, Fixed(0)}, std::pair{kStrPartsHead, half}}) {
        TempRef<CStr> head(PaletteString(item));
        PaletteLine(focus, style, *head.Get(), x + inset, PalettePoints(2), columnWidth);
    }
    PaletteFill(
        focus,
        TRect(0, PalettePoints(kCgPaletteHead - 2), size.x, PalettePoints(kCgPaletteHead - 1)),
        rule);
    PaletteFill(focus, TRect(half, 0, half + PalettePoints(1), size.y), rule);
    for (const auto& [rows, x] :
         {std::pair{&entries, Fixed(0)}, std::pair{&parts, half + PalettePoints(1)}}) {
        Fixed y = PalettePoints(kCgPaletteHead);
        for (const TRow& row : *rows) {
            if (row.marked)
                PaletteFill(
                    focus,
                    TRect(x, y, x + half - PalettePoints(1), y + PalettePoints(kCgPaletteRow)),
                    marked);
            if (row.name)
                PaletteLine(focus, style, *row.name, x + inset, y + PalettePoints(1), columnWidth);
            y += PalettePoints(kCgPaletteRow);
        }
    }
    CControl::Draw(focus, pass);
}

bool CGSelObjectsView::HasFeature(uint32_t feature) {
    return feature == kFeatureDrawsOwnFace || CControl::HasFeature(feature);
}

// ---- the palette ----

void OpenChartObjectsPalette() {
    // The desktop's palette service floats or docks the palette where it was last.
    if (OpenPaletteOfTag(kCgObjectsPaletteWindow)) return;
    if (gApplication) gApplication->OpenModelessWindow(kCgObjectsPaletteWindow, nullptr);
}

namespace {

// The palette as the palette service floats and docks it: its list alone, at the size and
// first place of its window template, titled by string 1 of list 231; it docks on the right.
constexpr int32_t kStrPaletteTitle = 1;
constexpr int32_t kPaletteLeft = 880;
constexpr int32_t kPaletteTop = 120;
constexpr int32_t kPaletteWidth = 360;
constexpr int32_t kPaletteHeight = 400;
// The palette's flags (docks on the right) until the palette service has read the module's
// palette resource, which then wins; the two must say the same.
constexpr uint16_t kChartPaletteFlags = 0x0003;

CStr ServiceTitle() {
    TempRef<CStr> title(PaletteString(kStrPaletteTitle));
    return CStr(*title.Get());
}

// The list in a container of the palette's size, as the window template holds it.
CView* ServiceMakeContent(int32_t) {
    const TRect all(0, 0, PalettePoints(kPaletteWidth), PalettePoints(kPaletteHeight));
    auto* content = new CContainer(nullptr, nullptr, &all, 0);
    try {
        TempRef<CGSelObjectsView> list(new CGSelObjectsView(nullptr));
        list->SetTag(kCgObjectsListViewTag);
        list->Resize(all.left, all.top, all.right, all.bottom, 0);
        content->AddSubView(list.Get(), nullptr, 0);
    } catch (...) {
        content->Release();
        throw;
    }
    return content; // the creation reference is the caller's
}

// Described while the module is loaded; taken out again as it goes.
struct TChartPaletteDescription {
    TChartPaletteDescription() {
        TPaletteDescription description;
        description.tag = kCgObjectsPaletteWindow;
        description.flags = kChartPaletteFlags;
        description.left = kPaletteLeft;
        description.top = kPaletteTop;
        description.width = kPaletteWidth;
        description.height = kPaletteHeight;
        description.title = &ServiceTitle;
        description.makeContent = &ServiceMakeContent;
        RegisterPaletteDescription(description);
    }
    ~TChartPaletteDescription() { UnregisterPaletteDescription(kCgObjectsPaletteWindow); }
};

TChartPaletteDescription sChartPaletteDescription;

} // namespace

namespace {

void ObjectsPaletteHandler(TMessage* message, uint32_t) {
    // Available while a chart is selected or being edited.
    if (!GalleryChartOf(nullptr)) ThrowError(kStatusNotAvailable);
    if (message && message->IsQuery()) return;
    OpenChartObjectsPalette();
}

TMsgReg sPaletteMessage(kMsgCgObjectsPalette, &ObjectsPaletteHandler);
TMsgReg sPaletteQuery(kMsgCgObjectsPalette | kMsgQueryBit, &ObjectsPaletteHandler);

} // namespace
