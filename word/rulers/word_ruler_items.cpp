// The markers of a text ruler: computed from the selected paragraphs, found under the mouse,
// dragged, and turned into paragraph changes.
#include "word/rulers/word_ruler.h"

#include "components/styles/style_index_list.h"
#include "components/styles/unit_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/collections/default_value.h"
#include "core/collections/property_dict.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "runtime/application/modification_values.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/hooks/application_files.h"
#include "storage/documents/measure_kind_units.h"
#include "text/editing/text_sel_list.h"
#include "text/styles/para_style.h"
#include "text/styles/tab_list.h"
#include "text/styles/text_styles.h"
#include "ui/measure_units/measure_units.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/icon_interfaces.h"
#include "ui/views/view_overlay_interfaces.h"
#include "word/rulers/ruler_objects_feedback.h"
#include "word/word_contents.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Turns the settings of the selected paragraphs into a flat list of markers and turns mouse drags
// on those markers back into paragraph settings. ComputeItems fills the list, and markers refer to
// each other by index in it. A click found by ItemAt goes through MouseDownOnItem to DragItem,
// whose TRulerDragGeometry decides each mouse point, and the outcome is written by
// ApplyItemChange. A new tab takes the same drag but is applied by ApplyNewTab. Values are text
// points in 16.16, while positions are zoomed strip coordinates. Pointers into the list must not
// be kept across a paragraph change.
constexpr Fixed kPoint = 0x10000;
// The zone a drag stays in: the strip widened along and across.
constexpr Fixed kZoneAlong = 20 * kPoint;
constexpr Fixed kZoneAcross = 5 * kPoint;
// The catch area of a marker beyond its icon on each side.
constexpr Fixed kCatchMargin = 5 * kPoint;
// A tab counted from the right stays at least this far left of the right indent.
constexpr Fixed kLeastRightTab = -kPoint;
// The most default tabs a paragraph shows, and the most links a walk follows.
constexpr int kMostDefaultTabs = 2000;
constexpr int kMostLinks = 4000;
// The leader of a new tab when it is not a space.
constexpr int16_t kDefaultLeader = u'.';
constexpr int16_t kSpaceLeader = u' ';

// The icon bases of tabs by alignment (1 left, 2 right, 3 centred, 4 decimal, 5 justified).
constexpr int16_t kLeftTabIcons[] = {0, 5230, 5238, 5234, 5242, 5246};
// Used for a tab whose value is negative, that is, counted from the right indent. Slot 0 of both
// tables is a filler, because TabIconId replaces an alignment outside 1 to 5 before it indexes.
constexpr int16_t kRightTabIcons[] = {0, 5248, 5252, 5250, 5254, 5256};

// 16.16 multiplication, rounded.
Fixed Mul16(Fixed a, Fixed b) {
    // The product of two 16.16 numbers has 32 fraction bits and needs 64 bits. Adding 0x8000
    // before the shift rounds to nearest: 1.5 times 2.0 is 0x18000 * 0x20000 = 0x300000000, which
    // shifts down to 0x30000, or 3.0.
    const int64_t p = static_cast<int64_t>(a) * b;
    return static_cast<Fixed>((p + 0x8000) >> 16);
}

Fixed Round16(double value) {
    return static_cast<Fixed>(std::lround(value * 65536.0));
}

// A distance along the strip in text points (16.16), for the zoom.
Fixed Unzoom(Fixed along, double zoom) {
    // The inverse of placing with Mul16: 150 points along the strip at zoom 1.5 are 100 text
    // points. A zoom of zero counts as 1, so the division is always defined.
    return Round16(static_cast<double>(along) / 65536.0 / (zoom != 0 ? zoom : 1.0));
}

// Decides whether a tab's icon shows a leader. Zero and negative values mean no leader and count
// as white; without a script manager only space and tab do.
bool IsWhiteLeader(int16_t leader) {
    if (leader <= 0) return true;
    const auto unit = static_cast<char16_t>(leader);
    return gScriptMngr ? gScriptMngr->IsWhiteSpace(unit) : unit == u' ' || unit == u'\t';
}

// Answers null when the registry, the service or the icon cannot be had, so callers must accept a
// marker without an icon.
Sorvex::ISorvexIconModel* MakeIcon(int16_t id) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    TempRef<Sorvex::ISorvexIconService> service(static_cast<Sorvex::ISorvexIconService*>(
        registry->AcquireService(Sorvex::kIconServiceId, Sorvex::IID_ISorvexIconService)));
    if (!service) return nullptr;
    TResSpec spec;
    spec.id = id;
    spec.domain = gOwnDomain;
    try {
        return static_cast<Sorvex::ISorvexIconModel*>(service->CreateIconModel(
            Sorvex::kSingleIconModel, &spec, nullptr, 0, Sorvex::IID_ISorvexIconModel));
    } catch (CException* e) {
        e->Release(); // a marker without its picture is still placed and hit
        return nullptr;
    }
}

// A missing icon measures zero by zero. ItemAt then still has the catch margin on both sides, a
// zone 10 points wide, so the marker can be grabbed.
TPoint IconSize(Sorvex::ISorvexIconModel* icon) {
    TPoint size(0, 0);
    if (icon) icon->GetSize(&size);
    return size;
}

// Adds an indent: counted when the same kind and value lie at the same place.
int AddIndent(std::vector<TWordRulerItem>* items, int16_t kind, Fixed value, Fixed position) {
    // Answers an index and not a pointer, because a later push_back may move the items. Three
    // paragraphs with the same left indent give one marker with a count of 3, and ConvertTab
    // relies on that count to see whether all paragraphs agree.
    int earlier = -1;
    for (size_t i = 0; i < items->size(); ++i) {
        TWordRulerItem& it = (*items)[i];
        if (it.kind != kind || it.value != value) continue;
        if (it.position == position) {
            ++it.count;
            return static_cast<int>(i);
        }
        earlier = static_cast<int>(i);
    }
    TWordRulerItem item(kind);
    item.count = 1;
    item.value = value;
    item.position = position;
    item.link = static_cast<int16_t>(earlier);
    items->push_back(item);
    return static_cast<int>(items->size() - 1);
}

// Adds a tab; equal tabs at other places form a ring that moves together.
void AddTab(std::vector<TWordRulerItem>* items, const TRTabInfo& tab, Fixed position) {
    // Equal tabs can lie at different places when they are counted from the right: a tab at -36
    // points follows the right indent of its own paragraph. After the loop this is the newest
    // equal tab, the point where the ring is opened.
    int last = -1;
    for (size_t i = 0; i < items->size(); ++i) {
        TWordRulerItem& it = (*items)[i];
        if (it.kind != kRulerItemTab || it.value != tab.position || it.alignment != tab.kind ||
            it.leader != tab.character)
            continue;
        if (it.position == position) {
            ++it.count;
            return;
        }
        last = static_cast<int>(i);
    }
    TWordRulerItem item(kRulerItemTab);
    item.count = 1;
    item.value = tab.position;
    item.position = position;
    item.alignment = tab.kind;
    item.leader = tab.character;
    const auto index = static_cast<int16_t>(items->size());
    if (last >= 0) {
        TWordRulerItem& equal = (*items)[static_cast<size_t>(last)];
        // The new tab points to the ring's first member and the former last one points to the new
        // tab. With equal tabs at indexes 2, 5 and 7, the second gives 2→5→2 and the third
        // 2→5→7→2.
        item.link = equal.link >= 0 ? equal.link : static_cast<int16_t>(last);
        equal.link = index;
    }
    // Appended only after the link is set, since growing the vector would invalidate the reference
    // to the equal tab.
    items->push_back(item);
}

// Position is not compared, because a default tab is measured from the strip's left edge and so
// its value already fixes its place. No links are made either: ItemAt passes over default tabs, so
// they are not dragged.
void AddDefaultTab(std::vector<TWordRulerItem>* items, const TRTabInfo& tab, Fixed position) {
    for (TWordRulerItem& it : *items)
        if (it.kind == kRulerItemDefaultTab && it.value == tab.position &&
            it.alignment == tab.kind && it.leader == tab.character) {
            ++it.count;
            return;
        }
    TWordRulerItem item(kRulerItemDefaultTab);
    item.count = 1;
    item.value = tab.position;
    item.position = position;
    item.alignment = tab.kind;
    item.leader = tab.character;
    items->push_back(item);
}

// A new tab is a left tab, its leader a space, unless the preferences say otherwise.
const TDefaultValue sNewTabKind(kPrefNewTabKind, kTypeEnumeration, kTabCodeLeft, 0,
                                &gGlobalDefaults);
const TDefaultValue sNewTabSpaceLeader(kPrefNewTabSpaceLeader, kTypeBoolean, 1, 0,
                                       &gGlobalDefaults);

} // namespace

// Presents two stored preferences, the kind of a new tab and whether its leader is a space, as one
// value. The type of that value carries the leader: kTypeNewTabKindWithLeader stands for a leader
// that is not a space, another type for a space. Setting splits the value into both entries and
// getting joins them again.
int32_t NewTabKindPrefFilter(CPropertyDict* dict, int operation, uint32_t tag, TValue* value,
                             const TValue* parameter, bool, uint32_t key, uint32_t) {
    const bool named = parameter && parameter->typeId == kTypeNewTabKindElement &&
                       static_cast<uint32_t>(parameter->payload) == key;
    // The property is reached either directly by its own tag or through a parameter that names it;
    // other requests are refused.
    if (tag != key && !named) return kStatusRefused;
    if (operation != kFilterGet && operation != kFilterSet) return kStatusBadParameter;
    if (!dict) return kStatusRefused;
    if (operation == kFilterSet) {
        const bool withLeader = value && value->typeId == kTypeNewTabKindWithLeader;
        int32_t answer = 0;
        if (withLeader) {
            // The kind is stored as a plain enumeration, so the special type does not reach the
            // dictionary and is rebuilt from the second entry when read.
            const TValue code(kTypeEnumeration, value->payload);
            answer = dict->SetDictProperty(key, &code);
        } else {
            answer = dict->SetDictProperty(key, value);
        }
        const TValue space(kTypeBoolean, withLeader ? 0u : 1u);
        dict->SetDictProperty(kPrefNewTabSpaceLeader, &space);
        return answer;
    }
    const int32_t status = dict->GetDictProperty(key, value);
    if (status != 0 || !value) return status;
    // If the leader entry cannot be read, the kind keeps its plain type, which means a space
    // leader.
    TValue space;
    if (dict->GetDictProperty(kPrefNewTabSpaceLeader, &space) == 0 && space.payload == 0)
        value->typeId = kTypeNewTabKindWithLeader;
    return status;
}

namespace {

TPropDictFilterReg sNewTabKindFilter(&NewTabKindPrefFilter, kPrefNewTabKind, 0, &gPropPrefFilters);

} // namespace

// ---- computing ----

CWordContents* CWordRuler::Contents() const {
    // Null without a selection and also when the selected text is not a CWordContents.
    // SelectedParaStyles then answers an empty list, and no markers are computed.
    CTextSelList* selection = TextSelection();
    return selection ? dynamic_cast<CWordContents*>(selection->Text()) : nullptr;
}

std::vector<CParaStyle*> CWordRuler::SelectedParaStyles() const {
    std::vector<CParaStyle*> out;
    CTextSelList* selection = TextSelection();
    CWordContents* text = Contents();
    CTextStyles* sheet = text ? text->TextStyles() : nullptr;
    if (!selection || !sheet) return out;
    TStyleIndexList indexes;
    // Selection records are counted from 1, so the loop includes Count() itself.
    for (int32_t i = 1; i <= selection->Count(); ++i) {
        const TTextSelection record = selection->RecordAt(i);
        const TTextRange range{record.range.start, record.range.end, 0};
        text->StyleIndexesOfRange(&range, kCParaStyleClassTag, nullptr, nullptr, &indexes);
    }
    for (int16_t index : indexes.indexes) {
        // The class is checked before the cast, and an index that does not lead to a paragraph
        // style is left out. The result can therefore be shorter than the list of indexes.
        CStyle* style = sheet->TextStyleAt(index, kCParaStyleClassTag);
        if (CObject::IsA(style, kCParaStyleClassTag))
            out.push_back(static_cast<CParaStyle*>(style));
    }
    return out;
}

// Each style adds its three indents, its own tabs and then its default tabs. The Add functions
// merge equal ones, so the list grows with the number of different markers and not with the number
// of paragraphs.
void CWordRuler::ComputeItems(std::vector<TWordRulerItem>* out) {
    if (!out) return;
    out->clear();
    CalcGeometry();
    const Fixed z = ItemsZoom16();
    const Fixed origin = itemRect.left;
    const Fixed right = itemRect.right;
    if (Vertical()) {
        // The turned strip: positions run along its x before the mapping.
    }
    const std::vector<CParaStyle*> styles = SelectedParaStyles();
    // The two lists are filled in step, so the same index in both belongs to the same style. A
    // style without settings enters neither.
    shownStyles.clear();
    shownSettings.clear();
    for (CParaStyle* style : styles) {
        const TRParaProp* prop = style->GetStyleInfo(0);
        if (!prop) continue;
        shownStyles.push_back(style);
        shownSettings.push_back(*prop);
        // The first indent is measured from the column's edge and not from the left indent. With
        // the edge at 10 points and zoom 2, an indent of 36 points lies at 82.
        const Fixed firstAt = origin + Mul16(prop->firstIndent, z);
        const int first = AddIndent(out, kRulerItemFirstIndent, prop->firstIndent, firstAt);
        const Fixed leftAt = origin + Mul16(prop->leftIndent, z);
        const int left = AddIndent(out, kRulerItemLeftIndent, prop->leftIndent, leftAt);
        {
            // References are taken only now, after both AddIndent calls, because each call may
            // move the vector's storage.
            TWordRulerItem& f = (*out)[static_cast<size_t>(first)];
            const TWordRulerItem& l = (*out)[static_cast<size_t>(left)];
            // A first indent is tied to a left indent only while it stands for one paragraph and
            // so does the left indent. Take a first indent of 18 with a left indent of 36: they
            // are linked, and a second paragraph with the same pair keeps the link. A third with
            // 18 and 54 cuts it, since the first indent would no longer have one left indent to
            // carry along.
            if (f.link < 0 && f.count == 1 && l.count == 1)
                f.link = static_cast<int16_t>(left);
            else if (f.link >= 0 && f.link != left &&
                     (*out)[static_cast<size_t>(f.link)].kind == kRulerItemLeftIndent)
                f.link = -1;
        }
        // The right indent is measured inwards from the right edge, so a larger value lies further
        // left.
        const Fixed rightAt = right - Mul16(prop->rightIndent, z);
        AddIndent(out, kRulerItemRightIndent, prop->rightIndent, rightAt);
        // Default tabs start to the right of this place, which the paragraph's own tabs push
        // further along.
        Fixed rightmost = std::max(firstAt, leftAt);
        for (const TRTabInfo& tab : prop->tabs) {
            // A negative tab position counts back from the right indent. With the right edge at
            // 500 points, a right indent of 50 and zoom 1, a tab at -20 lies at 430.
            const Fixed at = Mul16(tab.position, z) + (tab.position < 0 ? rightAt : origin);
            if (at < 0) continue;
            AddTab(out, tab, at);
            rightmost = std::max(rightmost, at);
        }
        const Fixed d = prop->defaultTab.position;
        // The distance must be positive or the loop below would not advance. The running value has
        // 64 bits, so the last step past the largest Fixed ends the loop instead of overflowing.
        if (prop->defaultTab.kind != kTabNone && d > 0) {
            int shown = 0;
            for (int64_t v = d; v < INT32_MAX && shown < kMostDefaultTabs; v += d) {
                const Fixed at = origin + Mul16(static_cast<Fixed>(v), z);
                if (at >= rightAt) break;
                // Skipped steps do not count towards the limit. With tabs every 36 points, the
                // last own tab at 80 and the right indent at 200, the steps 36 and 72 are skipped,
                // 108, 144 and 180 are shown, and 216 ends the loop.
                if (at <= rightmost) continue;
                TRTabInfo tab = prop->defaultTab;
                tab.position = static_cast<Fixed>(v);
                AddDefaultTab(out, tab, at);
                ++shown;
            }
        }
    }
    // Icons are made after merging, so each marker gets one icon however many paragraphs share it.
    for (TWordRulerItem& item : *out) {
        TPoint hotSpot;
        item.SetIcon(ItemIcon(item, &hotSpot));
        item.hotSpot = hotSpot;
    }
    // Counts all styles found, including those without settings. ConvertTab compares a marker's
    // count with this number, so such a style also makes it refuse.
    stylesRead = static_cast<int32_t>(styles.size());
    itemsZoom = zoom;
}

// ---- icons ----

int16_t CWordRuler::TabIconId(int16_t kind, int16_t alignment, int16_t leader, bool fromRight) {
    // An unknown alignment becomes a left tab, which also keeps the table index in range.
    if (alignment < 1 || alignment > kTabJustified) alignment = kTabLeft;
    const auto base = static_cast<size_t>(alignment);
    const bool leadered = alignment != kTabJustified && !IsWhiteLeader(leader);
    // From each left base the icons run plain, default, leadered, default with leader. A default
    // left tab with a dot leader is 5230 + 1 + 2 = 5233. The right table has no default icons, so
    // there the leadered one follows its base directly.
    if (kind == kRulerItemDefaultTab)
        return static_cast<int16_t>(kLeftTabIcons[base] + 1 + (leadered ? 2 : 0));
    if (fromRight) return static_cast<int16_t>(kRightTabIcons[base] + (leadered ? 1 : 0));
    return static_cast<int16_t>(kLeftTabIcons[base] + (leadered ? 2 : 0));
}

Sorvex::ISorvexIconModel* CWordRuler::TabIcon(int16_t kind, int16_t alignment, int16_t leader,
                                              bool fromRight, TPoint* hotSpot) {
    Sorvex::ISorvexIconModel* icon = MakeIcon(TabIconId(kind, alignment, leader, fromRight));
    // The hot spot's x is 0, so a tab's icon is centred on the tab's position; the indents below
    // are shifted by half an icon.
    if (hotSpot) *hotSpot = TPoint(0, IconSize(icon).y / 2);
    return icon;
}

Sorvex::ISorvexIconModel* CWordRuler::ItemIcon(const TWordRulerItem& item, TPoint* hotSpot) {
    Sorvex::ISorvexIconModel* icon = nullptr;
    TPoint spot(0, 0);
    switch (item.kind) {
    case kRulerItemFirstIndent:
    case kRulerItemLeftIndent:
    case kRulerItemRightIndent: {
        icon = MakeIcon(item.kind == kRulerItemFirstIndent  ? kIconFirstIndent
                        : item.kind == kRulerItemLeftIndent ? kIconLeftIndent
                                                            : kIconRightIndent);
        const TPoint size = IconSize(icon);
        // The icons of the first and left indents lie to the right of their position and that of
        // the right indent to the left, so each lies on the text's side of its edge.
        spot = TPoint(item.kind == kRulerItemRightIndent ? -size.x / 2 : size.x / 2,
                      size.y / 2 + kPoint);
        break;
    }
    case kRulerItemTab:
    case kRulerItemDefaultTab:
        icon = TabIcon(item.kind, item.alignment, item.leader, item.value < 0, &spot);
        break;
    default:
        icon = MakeIcon(kIconOtherItem);
        break;
    }
    if (hotSpot) *hotSpot = spot;
    return icon;
}

// ---- finding ----

TWordRulerItem* CWordRuler::ItemAt(const TPoint& point) {
    Items();
    // A turned ruler receives points in its own coordinates. Dividing by the mapping undoes the
    // turn, so that x runs along the strip as the item positions do.
    const TPoint p = hasMapping ? point / mapping : point;
    TWordRulerItem* best = nullptr;
    double bestDistance = 0;
    for (TWordRulerItem& item : items) {
        if (item.kind == kRulerItemDefaultTab) continue;
        const TPoint size = IconSize(item.icon);
        // The left end of the catch area, which is centred on the icon. For a tab at 100 points
        // with an icon 8 wide it runs from 91 to 109.
        const Fixed g = item.position + item.hotSpot.x - size.x / 2 - kCatchMargin;
        if (p.x < g || p.x > g + size.x + 2 * kCatchMargin) continue;
        Fixed refY = item.hotSpot.y;
        // The first and left indents often share one x, so only the height can tell them apart.
        // With icons 8 points high the hot spot is at 5, and the first indent is then judged at 7
        // and the left indent at 3. A click at 6 takes the first indent.
        if (item.kind == kRulerItemFirstIndent) refY += size.y / 4;
        if (item.kind == kRulerItemLeftIndent) refY -= size.y / 4;
        const double dx = static_cast<double>(p.x - (item.position + item.hotSpot.x));
        const double dy = static_cast<double>(p.y - refY);
        const double distance = std::hypot(dx, dy);
        // Of two markers at the same distance the earlier one in the list wins.
        if (!best || distance < bestDistance) {
            best = &item;
            bestDistance = distance;
        }
    }
    return best;
}

// ---- dragging ----

std::vector<int> CWordRuler::Group(int index, bool alone) const {
    // The grabbed item comes first and then those that move with it, found along the links. In the
    // ring 2→5→7→2, starting at 5 gives 5, 7, 2. An index outside the list gives an empty group.
    std::vector<int> out;
    if (index < 0 || index >= static_cast<int>(items.size())) return out;
    out.push_back(index);
    if (alone) return out;
    int guard = 0;
    for (int next = items[static_cast<size_t>(index)].link;
         next >= 0 && next < static_cast<int>(items.size()) && next != index && guard < kMostLinks;
         next = items[static_cast<size_t>(next)].link, ++guard) {
        // The loop condition only notices a return to the start. This check also ends a walk that
        // enters a ring the start is not part of.
        if (std::find(out.begin(), out.end(), next) != out.end()) break;
        out.push_back(next);
    }
    return out;
}

// Freezes all that Move needs, so a drag is judged by the layout it began with even if the ruler's
// items change meanwhile.
TRulerDragGeometry CWordRuler::DragGeometry(const TWordRulerItem& item, bool alone, Fixed startX) {
    TRulerDragGeometry g;
    g.origin = itemRect.left;
    g.right = itemRect.right;
    g.top = itemRect.top;
    g.zoom = std::fabs(static_cast<double>(zoom));
    if (g.zoom == 0) g.zoom = 1.0;
    g.zone = TRect(itemRect.left - kZoneAlong, itemRect.top - kZoneAcross,
                   itemRect.right + kZoneAlong, itemRect.bottom + kZoneAcross);
    g.minimum = g.maximum = item.position;
    const int index = static_cast<int>(&item - items.data());
    if (!alone && index >= 0 && index < static_cast<int>(items.size()))
        for (int i : Group(index, false)) {
            // The outermost positions of the group let Move stop the drag when its first or last
            // member reaches the end of the strip.
            g.minimum = std::min(g.minimum, items[static_cast<size_t>(i)].position);
            g.maximum = std::max(g.maximum, items[static_cast<size_t>(i)].position);
        }
    g.startX = startX;
    g.startOffset = Unzoom(startX - g.origin, g.zoom);
    g.largest = Unzoom(g.right - g.origin, g.zoom);
    return g;
}

// Works in unturned strip coordinates and changes nothing but the delta, which is in text points
// without zoom. Outside the zone the delta is 0.
int TRulerDragGeometry::Move(const TWordRulerItem& item, bool removable, const TPoint& point,
                             Fixed* delta) const {
    const bool inside = point.x >= zone.left && point.x <= zone.right && point.y >= zone.top &&
                        point.y <= zone.bottom;
    if (!inside) {
        if (delta) *delta = 0;
        // Leaving above or past either end removes a removable item; leaving straight below just
        // suspends the drag.
        return removable && (point.y < top || point.x < zone.left || point.x > zone.right)
                   ? kRulerDragRemoved
                   : kRulerDragNothing;
    }
    // The mouse range in which the whole group stays on the strip. With a strip from 0 to 400,
    // members at 100 and 150 and a grab at 102, it is 2 to 352. A group wider than the strip would
    // swap the bounds, which std::clamp does not allow, so they are put in order.
    const int64_t low = static_cast<int64_t>(origin) + startX - minimum;
    const int64_t high = static_cast<int64_t>(startX) + right - maximum;
    const int64_t x = std::clamp<int64_t>(point.x, std::min(low, high), std::max(low, high));
    const Fixed moved = Unzoom(static_cast<Fixed>(x - origin), zoom) - startOffset;
    // A right indent grows towards the left, so moving the mouse right makes it smaller.
    Fixed value = item.kind == kRulerItemRightIndent ? item.value - moved : item.value + moved;
    // A tab counted from the right must stay negative, as its sign is what marks it. The others
    // stay between the left edge and the strip's width.
    if (item.kind == kRulerItemTab && item.value < 0)
        value = std::min(value, kLeastRightTab);
    else
        value = std::clamp(value, 0, std::max(largest, 0));
    // Taken from the limited value and not from the mouse movement, so adding it to the old value
    // cannot leave the allowed range.
    if (delta) *delta = value - item.value;
    return kRulerDragMoved;
}

// Sets the item itself first, since a new tab is not in the list and has no group there.
void CWordRuler::SetDragState(TWordRulerItem* item, int16_t state, bool alone) {
    if (!item) return;
    item->dragState = state;
    const int index = static_cast<int>(item - items.data());
    if (index >= 0 && index < static_cast<int>(items.size()))
        for (int i : Group(index, alone))
            items[static_cast<size_t>(i)].dragState = state;
    InvalidateView(nullptr);
}

// Follows the mouse until release or cancel and changes no paragraph itself; the caller applies
// the answer and the delta. It answers kRulerDragNothing at once without an item, a window or a
// focus view.
int CWordRuler::DragItem(TWordRulerItem* item, bool startMoved, bool markNow, bool alone,
                         bool removable, const TPoint& start, uint32_t* modifiers, Fixed* delta) {
    if (delta) *delta = 0;
    CTextSelList* selection = TextSelection();
    CView* focusView = selection ? selection->FocusView() : nullptr;
    if (!item || !GetWindow() || !focusView) return kRulerDragNothing;
    // The document's unit for horizontal lengths labels the value.
    TempRef<IVLMeasureKind2Unit> units(static_cast<IVLMeasureKind2Unit*>(
        VLAcquireMeasureKind2Unit(selection, kIID_IVLMeasureKind2Unit)));
    const int32_t unit = units ? units->LookupUnit(kMeasureHorizontal) : 0;
    TempRef<CUnitList> unitList(units ? units->AcquireUnitList() : nullptr);

    const TRulerDragGeometry geometry = DragGeometry(*item, alone, start.x);
    // Copies, because the list may be rebuilt while the tracker waits. Geometry, label and
    // feedback use these and not the items.
    const TWordRulerItem dragged = *item;
    std::vector<TWordRulerItem> group;
    {
        const int index = static_cast<int>(item - items.data());
        if (index >= 0 && index < static_cast<int>(items.size()))
            for (int i : Group(index, alone))
                group.push_back(items[static_cast<size_t>(i)]);
        else
            group.push_back(dragged);
    }
    // The item while it is still one of the items (they go when the paragraphs change); a new
    // tab, which is none of them, stays.
    const int startIndex = static_cast<int>(item - items.data());
    const bool listed = startIndex >= 0 && startIndex < static_cast<int>(items.size());
    // Checks the index and the address, as a rebuilt list may be shorter or lie elsewhere in
    // memory.
    const auto live = [&]() -> TWordRulerItem* {
        if (!listed) return item;
        return startIndex < static_cast<int>(items.size()) && &items[startIndex] == item ? item
                                                                                         : nullptr;
    };
    const auto mark = [&](int16_t state) {
        if (TWordRulerItem* it = live())
            SetDragState(it, state, alone);
        else
            InvalidateView(nullptr);
    };
    bool marked = markNow;
    if (markNow) mark(1);
    LookupCursor(kCursorRulerItemMove);
    CView* over = SuperView() ? SuperView() : this;
    TempRef<XRulerObjectsFeedback> feedback;
    TempRef<Sorvex::IViewOverlay> overlay;
    int answer = kRulerDragNothing;
    Fixed moved = 0;
    bool removing = false;
    const auto process = [&](TPoint p) {
        if (hasMapping) p = p / mapping;
        Fixed d = 0;
        answer = geometry.Move(dragged, removable, p, &d);
        if (answer == kRulerDragMoved) {
            moved = d;
            // The mark is cleared when the mouse is where nothing happens, so it must be set again
            // when the drag comes back. While removal is pending the mark stays.
            if (!marked) {
                mark(1);
                marked = true;
            }
            if (!feedback) feedback.Attach(new XRulerObjectsFeedback(this, over, group));
            CStr text;
            const bool labelled = static_cast<bool>(unitList);
            if (labelled) unitList->UIText(unit, dragged.value + d, 0, &text);
            // The label shows the value the item would get, in document units, while the picture
            // shifts by strip units, hence the zoom on the delta.
            feedback->SetDelta(Mul16(d, ItemsZoom16()), labelled ? &text : nullptr);
            if (!overlay)
                overlay = Sorvex::ShowViewOverlay(over, feedback.Get());
            else
                Sorvex::RefreshViewOverlay(overlay);
        } else {
            if (marked && answer == kRulerDragNothing) {
                mark(0);
                marked = false;
            }
            Sorvex::RemoveViewOverlay(overlay);
        }
        const bool remove = answer == kRulerDragRemoved;
        // The cursor is looked up only when the answer changes to or from removal, not at each
        // mouse move.
        if (remove != removing) {
            removing = remove;
            LookupCursor(remove ? kCursorRulerItemRemove : kCursorRulerItemMove);
        }
    };
    // Runs after a normal end and after an exception alike, so neither the overlay nor the drag
    // mark outlives the drag.
    const auto cleanUp = [&]() {
        Sorvex::RemoveViewOverlay(overlay);
        feedback = TempRef<XRulerObjectsFeedback>();
        mark(0);
    };
    try {
        TempRef<CMouseTracker> tracker(
            new CMouseTracker(this, kTrackLeftButton, start,
                              static_cast<uint8_t>(modifiers ? *modifiers : 0), 0, mouseEvent));
        if (!startMoved) process(start);
        for (;;) {
            const uint16_t change = tracker->WaitForChange();
            // A cancel overrides whatever the last point answered, so a drag that had already
            // moved is dropped.
            if (change & kTrackCancelled) {
                answer = kRulerDragNothing;
                break;
            }
            // The release point is processed too: it decides the answer, even when no move was
            // reported before it.
            if (change & (kTrackMoved | kTrackReleased)) process(tracker->CurrentPoint());
            if (change & kTrackReleased) break;
        }
        if (modifiers) *modifiers = tracker->CurrentModifiers();
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
    if (answer == kRulerDragMoved && delta) *delta = moved;
    return answer;
}

// ---- clicks and changes ----

void CWordRuler::ConvertTab(TWordRulerItem* item) {
    // Switches a tab between counting from the left edge and from the right indent while it stays
    // where it is shown. Only the item changes here; the paragraphs follow in ApplyItemChange.
    if (!item || item->kind != kRulerItemTab) return;
    const TWordRulerItem* rightIndent = nullptr;
    for (const TWordRulerItem& it : items)
        if (it.kind == kRulerItemRightIndent) {
            rightIndent = &it;
            break;
        }
    // The conversion needs one right indent that holds for all selected paragraphs. Equal indents
    // are merged, so a count below the number of styles means that they differ.
    if (!rightIndent || rightIndent->count < stylesRead) ThrowError(kStatusRulerRightIndentsDiffer);
    const double z = std::fabs(static_cast<double>(zoom)) > 0 ? std::fabs(zoom) : 1.0;
    // Where the right indent lies, counted from the column's left edge.
    const Fixed rightFromLeft = Unzoom(itemRect.right - itemRect.left, z) - rightIndent->value;
    // With a strip of 400 points and a right indent of 50, the right indent lies at 350. A tab at
    // 300 becomes -50, and converting it again gives 300.
    item->value = item->value < 0 ? item->value + rightFromLeft : item->value - rightFromLeft;
    if (item->value < 0) item->value = std::min(item->value, kLeastRightTab);
    TPoint hotSpot;
    // The sign of the value selects the icon set, so the icon must be made anew.
    item->SetIcon(ItemIcon(*item, &hotSpot));
    item->hotSpot = hotSpot;
    InvalidateView(nullptr);
}

void CWordRuler::MouseDownOnItem(TWordRulerItem* item, const TPoint& point, uint32_t modifiers) {
    if (!item) return;
    bool alone = false;
    bool converted = false;
    // Kept from before a conversion, because the paragraphs still hold the tab under this value
    // and its removal must name it.
    const Fixed storedValue = item->value;
    const std::vector<uint32_t> meanings =
        ModificationValues(kModKeyRulerItemClick, static_cast<uint8_t>(modifiers), 1);
    // The same modifier meaning converts a tab but lets a first indent move without its linked
    // left indent.
    if (!meanings.empty() && meanings.back() == kModRulerItemConvert) {
        if (item->kind == kRulerItemTab) {
            ConvertTab(item);
            converted = true;
        } else if (item->kind == kRulerItemFirstIndent) {
            alone = true;
        }
    }
    uint32_t mods = modifiers;
    Fixed delta = 0;
    int answer =
        DragItem(item, false, true, alone, item->kind == kRulerItemTab, point, &mods, &delta);
    // The conversion is a change of its own, so it is applied even when the drag came to nothing.
    if (converted && answer == kRulerDragNothing) {
        answer = kRulerDragMoved;
        delta = 0;
    }
    if (answer == kRulerDragNothing) return;
    // A click that moved nothing changes nothing (and leaves no undo step).
    if (answer == kRulerDragMoved && delta == 0 && !converted) return;
    TWordRulerItem changed = *item; // the items go when the paragraphs change
    // The delta is restated against the stored value. A tab at 300 converted to -50 and dragged by
    // -10 ends at -60, so the delta passed on is -360, and 300 - 360 gives -60 again.
    const Fixed newValue = changed.value + delta;
    changed.value = storedValue;
    ApplyItemChange(changed, answer, newValue - storedValue, alone);
}

// Changes a property of the selected paragraphs by sending the selection a set-data message. A
// message nobody handles is accepted quietly; another negative status is thrown.
void CWordRuler::SetParaProperty(uint32_t tag, const TValue* value) {
    CTextSelList* selection = TextSelection();
    if (!selection) return;
    TToken token(selection, tag, nullptr);
    TMessage message(kMsgSetData, this);
    message.SetElement(kElemDirectObject, &token, true);
    message.SetElement(kElemSetDataValue, const_cast<TValue*>(value), true);
    const auto status = static_cast<int32_t>(selection->Message(&message));
    if (status < 0 && status != kStatusNotHandled) ThrowError(status);
}

void CWordRuler::ApplyItemChange(const TWordRulerItem& item, int answer, Fixed delta, bool alone) {
    if (answer == kRulerDragNothing) return;
    // Holds all changes of one drag in one undo group, since a moved tab or a linked indent takes
    // two of them.
    TGroupUndo group(false);
    switch (item.kind) {
    case kRulerItemTab: {
        // A tab is moved in two steps: the one at the old position is taken away by setting its
        // kind to none, then one is added at the new position. A removal stops after the first
        // step.
        TRecord removal(kTypeRecord);
        // The detour through uint32_t keeps the upper half of a 64-bit payload zero for negative
        // positions: -1 point is passed as 0xFFFF0000.
        TValue old(kTypeParaSigned, static_cast<uintptr_t>(static_cast<uint32_t>(item.value)));
        TValue none(kTypeEnumeration, kTabCodeNone);
        removal.SetElement(kTabElementOldPosition, &old, true);
        removal.SetElement(kTabElementKind, &none, true);
        SetParaProperty(kParaPropTabChange, &removal);
        if (answer == kRulerDragRemoved) break;
        TRecord addition(kTypeRecord);
        TValue position(kTypeParaSigned,
                        static_cast<uintptr_t>(static_cast<uint32_t>(item.value + delta)));
        TValue kind(kTypeEnumeration, TabKindCode(item.alignment));
        TValue leader;
        TabCharacterValue(&leader, item.leader > 0 ? item.leader : 0);
        addition.SetElement(kTabElementPosition, &position, true);
        addition.SetElement(kTabElementKind, &kind, true);
        addition.SetElement(kTabElementCharacter, &leader, true);
        SetParaProperty(kParaPropTabChange, &addition);
        break;
    }
    case kRulerItemFirstIndent: {
        // The left indent linked to it moves with it, unless it moves alone.
        if (!alone && item.link >= 0 && item.link < static_cast<int16_t>(items.size())) {
            // Both indents shift by the same delta, which keeps their distance: 18 and 36 dragged
            // by 10 become 28 and 46. The linked value is read before the first property is set,
            // because items may change after that.
            const TWordRulerItem& linked = items[static_cast<size_t>(item.link)];
            if (linked.kind == kRulerItemLeftIndent) {
                TValue left(kTypeParaPoints,
                            static_cast<uintptr_t>(static_cast<uint32_t>(linked.value + delta)));
                SetParaProperty(kParaPropLeftIndent, &left);
            }
        }
        TValue first(kTypeParaPoints,
                     static_cast<uintptr_t>(static_cast<uint32_t>(item.value + delta)));
        SetParaProperty(kParaPropFirstIndent, &first);
        break;
    }
    case kRulerItemLeftIndent: {
        TValue left(kTypeParaPoints,
                    static_cast<uintptr_t>(static_cast<uint32_t>(item.value + delta)));
        SetParaProperty(kParaPropLeftIndent, &left);
        break;
    }
    case kRulerItemRightIndent: {
        TValue right(kTypeParaPoints,
                     static_cast<uintptr_t>(static_cast<uint32_t>(item.value + delta)));
        SetParaProperty(kParaPropRightIndent, &right);
        break;
    }
    default:
        break;
    }
    // Comes after all changes, as the links and values of the current items are still needed
    // above.
    ItemsChanged();
}

// Unlike a moved tab, a new one has no old position to clear, so a single addition is enough.
void CWordRuler::ApplyNewTab(uint32_t kindCode, int16_t leader, Fixed value) {
    TGroupUndo group(false);
    TRecord addition(kTypeRecord);
    TValue position(kTypeParaSigned, static_cast<uintptr_t>(static_cast<uint32_t>(value)));
    TValue kind(kTypeEnumeration, kindCode);
    TValue character;
    TabCharacterValue(&character, leader > 0 ? leader : 0);
    addition.SetElement(kTabElementPosition, &position, true);
    addition.SetElement(kTabElementKind, &kind, true);
    addition.SetElement(kTabElementCharacter, &character, true);
    SetParaProperty(kParaPropTabChange, &addition);
    ItemsChanged();
}

// A kind of 0 asks for the preferred kind. The tab lives only in this call until ApplyNewTab
// writes it to the paragraphs.
void CWordRuler::PlaceNewTab(uint32_t kind, const TPoint& start, uint32_t modifiers) {
    CalcGeometry();
    if (kind == 0) {
        kind = kTabCodeLeft;
        TValue preferred;
        // Both types are accepted because NewTabKindPrefFilter changes the type when the leader is
        // not a space; the payload is the kind in either case.
        if (gApplication && gApplication->GetPropertyPreference(kPrefNewTabKind, &preferred) >= 0 &&
            (preferred.Type() == kTypeEnumeration || preferred.Type() == kTypeNewTabKindWithLeader))
            kind = static_cast<uint32_t>(preferred.payload);
    }
    int16_t alignment = kTabLeft;
    try {
        // An unknown code throws and is replaced by a left tab. The code and the alignment must
        // change together: the alignment picks the icon, the code is what gets stored.
        alignment = TabKindOfCode(kind);
    } catch (CException* e) {
        e->Release();
        kind = kTabCodeLeft;
    }
    // A kind of none is how a tab is removed, so it cannot be used to add one.
    if (alignment == kTabNone) {
        alignment = kTabLeft;
        kind = kTabCodeLeft;
    }
    bool spaceLeader = true;
    TValue space;
    if (gApplication && gApplication->GetPropertyPreference(kPrefNewTabSpaceLeader, &space) >= 0 &&
        space.Type() == kTypeBoolean)
        spaceLeader = space.payload != 0;
    const int16_t leader = spaceLeader ? kSpaceLeader : kDefaultLeader;

    TWordRulerItem tab(kRulerItemTab);
    tab.alignment = alignment;
    tab.leader = leader;
    tab.count = 1;
    const double z = std::fabs(static_cast<double>(zoom)) > 0 ? std::fabs(zoom) : 1.0;
    // With the strip's left edge at 20 points and zoom 1.5, a click at 170 gives a tab at 100. A
    // click left of the edge gives 0.
    tab.value = std::max(0, Unzoom(start.x - itemRect.left, z));
    tab.position = start.x;
    TPoint hotSpot;
    tab.SetIcon(ItemIcon(tab, &hotSpot));
    tab.hotSpot = hotSpot;
    uint32_t mods = modifiers;
    Fixed delta = 0;
    // The tab is not removable, so letting go outside the zone answers kRulerDragNothing and no
    // tab is made.
    const int answer = DragItem(&tab, true, true, true, false, start, &mods, &delta);
    // A plain click is enough to place a tab: the release point is processed and answers
    // kRulerDragMoved, even with a delta of 0.
    if (answer != kRulerDragMoved) return;
    ApplyNewTab(kind, leader, tab.value + delta);
}
