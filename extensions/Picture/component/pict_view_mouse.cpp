// The picture view under the mouse: hit tests for tools and cursors, clicks, and the move and
// size tool that shifts the picture inside its container frame or scales it by its handles.
#include "extensions/Picture/component/pict_view.h"

#include "components/commands/mouse_command.h"
#include "core/kernel/exception.h"
#include "components/kernel/mivo_component.h"
#include "extensions/Picture/component/pict_records.h"
#include "extensions/Picture/component/pict_types.h"
#include "components/styles/draw_style_list.h"
#include "core/kernel/types_array.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "components/kernel/containers.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_geometry.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/component/pict_move_tool.h"
#include "extensions/Picture/component/pict_selection.h"
#include "extensions/Picture/module_entry.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "graphics/focus/focus_interfaces.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "runtime/application/modification_values.h"
#include "storage/documents/mivo_document.h"
#include "storage/sections/section_list.h"
#include "ui/desktop/desktop.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/window_target_hold.h"

#include <algorithm>
#include <vector>

namespace {

// The change a picture announces before its rectangle moves.
constexpr uint32_t kPictChangeGeometry = 0x014548A7;
// The tool commits its rectangle as a recorded, applied change.
constexpr uint16_t kPictValidateTool = 0x0007;
// The window that makes a picture for a contents without one.
constexpr uint32_t kPictNewPictureWindow = 0x0145D1B7;
// The hit-test flags that make a mouse-down hit.
constexpr uint32_t kPictHitButtons = 0x07;
// The click-kind bits that ask for the context menu.
constexpr int32_t kClickContextMenu = 0x06;
// One of the two bits in kClickContextMenu (0x02 and 0x04). Without a tool, 0x04 opens the menu at
// once, while 0x02 first starts a tracker that may turn into a drag.
constexpr int32_t kClickSecondButton = 0x04;
// The auto-scroll kind of the tool's tracker, and its threshold in pixels.
constexpr int16_t kPictTrackThreshold = 4;
// What a hit test reports when a drawn outline was hit.
constexpr int32_t kHitOnOutline = 0x02;
// A drag over a picture: the component flag of pictures hidden where they are not in use, the
// frame view of a drawing, the global point a drop there takes, and the flag of a drop type
// that comes as a component of its own.
constexpr uint16_t kCompHiddenUnused = kCompFlag20;
constexpr uint32_t kDrawFrameViewClassTag = 0x014E7842;
constexpr uint32_t kTypeGlobalPoint = 0x00074040;
constexpr uint16_t kDropTypeAsComponent = 0x02;
// A view's container index in its hit selector carries this bit.
constexpr uint32_t kPictSelectorBit = 0x80000000u;
// A hit without a type has no token.
constexpr int32_t kStatusPictNoHit = static_cast<int32_t>(0x8003B018);
// The sparse dots of the hit hilite.
constexpr T8Pattern kPictHitPattern = {{0x80, 0, 0, 0, 0x08, 0, 0, 0}};

// The component flag alone is not enough: the document must exist and have its master locked.
// DoHitTest is stricter and goes by the flag alone.
bool OnLockedMaster(CPictContents* picture) {
    CMivoDocument* document = picture->MivoDocument();
    return (picture->ComponentFlags() & kCompOnMasterPage) && document && document->MasterLock();
}

bool PositionLocked(CPictContents* picture) {
    return (picture->PictInfo().contentFlags & kPictContentPositionLocked) != 0;
}

// The tracker form of the buttons.
uint8_t TrackerButton(int32_t button) {
    // The right button wins when several are down: 0x03 gives the right one. HandleMouseDown has
    // already returned for 0x04, and for tool clicks also for 0x02.
    if (button & 0x02) return kTrackRightButton;
    return kTrackLeftButton;
}

// The tracker's changes as a tool input.
class TTrackerInput final : public CPictView::IToolInput {
public:
    // The tracker is borrowed, so the caller has to keep it alive as long as this input is used.
    explicit TTrackerInput(CMouseTracker* t) : tracker(t) {}
    uint16_t NextChange(TPoint* point, uint8_t* modifiers) override {
        // The wait comes first because the point and the modifiers are read as the tracker's
        // current values; read earlier, they would belong to the previous change.
        const uint16_t change = tracker->WaitForChange();
        *point = tracker->CurrentPoint();
        *modifiers = tracker->CurrentModifiers();
        return change;
    }

private:
    CMouseTracker* tracker;
};

// The grid correction of a moved rectangle's two corners.
bool GridCorrection(void* context, const TRect& rect, TPoint* out) {
    auto* view = static_cast<CPictView*>(context);
    TPoint corners[2] = {TPoint(rect.left, rect.top), TPoint(rect.right, rect.bottom)};
    TPoint forced;
    view->ForcePointsTo(&forced, 2, corners, false, false);
    if (forced.x == 0 && forced.y == 0) return false;
    *out = forced;
    return true;
}

} // namespace

// The stop position is passed on only if the module has one for this very view; otherwise null
// switches that test off.
uint32_t CPictView::FindHit(const TPoint& point, const TRect& bounds, const TRect& picture,
                            uint16_t* sides) {
    TPoint stop;
    const bool stopped =
        CPictModule::sPictModule && CPictModule::sPictModule->MoveToolStopPosition(this, &stop);
    return PictFindHit(point, bounds, picture, sides, stopped ? &stop : nullptr);
}

// Two points are mapped and subtracted, so the view's position cancels out and only the direction
// of its horizontal axis is left. Unrotated that is (1000, 0); after a quarter turn the length
// lies in y. The long distance of 1000 keeps rounding from disturbing the direction.
uint32_t CPictView::FindRotatedCursor(uint32_t zone) {
    constexpr Fixed kReach = 1000 << 16;
    TPoint axis[2] = {TPoint(0, kReach), TPoint(kReach, kReach)};
    LocalToGlobal(axis, nullptr, 2);
    return PictZoneCursor(
        PictRotateZone(zone, TPoint(axis[1].x - axis[0].x, axis[1].y - axis[0].y)));
}

void CPictView::MapAPointToGrid(TPoint* point) {
    TPoint forced;
    ForcePointsTo(&forced, 1, point, false, false);
    point->x += forced.x;
    point->y += forced.y;
}

// Refuses by throwing, and tests the master page before the position lock. HandleMouseDown calls
// it after it has updated the selection, so a refused click still selects the container.
void CPictView::CheckToolClick() {
    CPictContents* picture = Contents();
    if (!picture) return;
    if (OnLockedMaster(picture)) ThrowError(kStatusPictMasterPage);
    if (PositionLocked(picture)) ThrowError(kStatusPictPositionLocked);
}

// Tries the meanings of a drag in a fixed order: a picture selection, then a draw style, then
// offered data. The first that applies decides. Refusals return the base's answer without touching
// the hit flags.
bool CPictView::DropTest(TViewHitTest* test, bool* hit, bool answer) {
    // Both interfaces come from the same dragger and either may be missing. Without the first
    // nothing can be accepted; without the second only a picture selection can be.
    auto* drag = dynamic_cast<IDropAcceptance*>(test->dragger);
    auto* types = dynamic_cast<IDropTypes*>(test->dragger);
    CPictContents* picture = Contents();
    if (!drag || !picture) return answer;
    const bool inContainer = ContainerIndex() != 0;
    // A picture that is hidden where unused takes a drop only in a container that is currently
    // selected.
    if (inContainer && (picture->ComponentFlags() & kCompHiddenUnused)) {
        uint16_t flags = 0;
        CContextTarget* target = DispatchTargetObject(&flags);
        auto* shown =
            target ? dynamic_cast<CPictSelection*>(target->GetSelection(picture)) : nullptr;
        if (!shown || !shown->IsSelected(ContainerIndex())) return answer;
    }
    const auto take = [&] {
        *hit = true;
        test->dropHit = true;
    };
    // Worked out here but tested separately in the branches below, because a picture's drag within
    // itself is not refused for a locked master.
    const bool lockedMaster = OnLockedMaster(picture);
    if (CObject::IsA(test->source, kCPictSelectionClassTag)) {
        auto* source = static_cast<CPictSelection*>(test->source);
        if (source->Picture() == picture) {
            // Into the drawing around it the picture's own drag drops where the mouse is.
            CView* around = SuperView();
            if (around && around->IsA(kDrawFrameViewClassTag)) {
                TPoint global = test->point;
                LocalToGlobal(&global, nullptr, 1);
                const TValue place(kTypeGlobalPoint, &global, sizeof global, false);
                drag->SetCurrentDropData(&place);
                // Answers false and leaves dropHit alone: the drop is left to the drawing, which
                // gets the global point set above.
                return false;
            }
            // Within one picture a drag moves by default. From another picture the move is ruled
            // out, so the source keeps its content.
            drag->SetDefaultIsCopy(false);
        } else {
            if (lockedMaster) return answer;
            drag->SetCantMove(true);
        }
        UpdateHitSelector(test);
        drag->AcceptSourceSel();
        take();
        return answer;
    }
    if (lockedMaster) return answer;
    // A property the document's style list knows is settled in this block, accepted or refused. An
    // unknown one falls through to the offered data types.
    if (const uint32_t property = types ? types->DropProperty() : 0) {
        CMivoDocument* document = picture->MivoDocument();
        CDrawStyleList* styles = document ? document->DrawStyleList() : nullptr;
        if (styles && styles->PropertyInfo(property) != 0) {
            if (!(picture->PictInfo().infoFlags & kPictInfoTakesStyles)) return answer;
            if (inContainer) {
                TRect rect;
                picture->GetPictDefRect(ContainerIndex(), &rect);
                // In a container the style counts only over the picture itself, not over the empty
                // part of the frame. The rectangle is handed back to the test when it has room for
                // one.
                if (!rect.Contains(test->point)) return answer;
                if (test->rect) *test->rect = rect;
            }
            drag->AcceptProperty();
            take();
            return answer;
        }
    }
    // The last picture kind the drag offers, a metafile only when nothing else is offered.
    const TTypesArray* offered = types ? types->DropTypes() : nullptr;
    int32_t chosen = -1;
    bool other = false;
    // With a WMF, another known kind and an EMF on offer, chosen goes to 0, then to 1 with other
    // set, and the EMF no longer replaces it: entry 1 is taken. With only the WMF and the EMF, the
    // later one wins.
    for (int32_t k = 0; offered && k < offered->Count(); ++k) {
        const uint32_t type = (*offered)[k].type;
        const uint16_t flags = (*offered)[k].flags;
        if (type == kCMivoComponentClassTag) {
            // A general component that lacks the flag ends the whole test, even if an earlier
            // entry had been chosen.
            if (!(flags & kDropTypeAsComponent)) return answer;
            continue;
        }
        if (type == kCPictContentsClassTag) {
            // Picture contents are taken only while nothing is chosen and do not set other, so any
            // known picture kind after them, a metafile included, still replaces them.
            if ((flags & kDropTypeAsComponent) && chosen < 0) chosen = k;
            continue;
        }
        if (PictTypeByTag(type).type == 0) continue;
        if (type != kPictTypeWMF && type != kPictTypeEMF) {
            chosen = k;
            other = true;
        } else if (!other) {
            chosen = k;
        }
    }
    if (chosen < 0) return answer;
    // The dragger is told the index in its own list, so the loop must count skipped entries too.
    drag->AcceptDropType(chosen, false);
    drag->SetCantMove(true);
    UpdateHitSelector(test);
    take();
    return answer;
}

// Finds a hit by drawing the border while the focus is in hit-test mode, so the clickable area is
// exactly what DrawSectBorder draws. If it draws nothing, as for a picture whose component flag
// forbids the border, nothing can be hit. A focus without the hit-test interface throws.
bool CPictView::SectBorderClick(IFocus* focus, const TPoint& where, uint8_t clicks) {
    CPictContents* picture = Contents();
    if (!focus || !picture || !(picture->PictInfo().contentFlags & kPictContentLinked))
        return false;
    CMivoDocument* document = picture->MivoDocument();
    if (!document || document->SectBorderState() < 1) return false;
    TempRef<Sorvex::IFocusHitTest> hits;
    if (!hits.AcquireFrom(focus, Sorvex::kIID_IFocusHitTest))
        ThrowMissingInterface(Sorvex::kIID_IFocusHitTest);
    THitDescription found;
    TPoint at = where;
    hits->BeginHitTest(&at, nullptr, 0, 0);
    try {
        DrawSectBorder(SectBorderStyle(), true, focus);
    } catch (...) {
        // The hit test has to be ended even when the drawing throws, or the focus would stay in
        // hit-test mode for whoever uses it next.
        hits->EndHitTest(&found, nullptr, nullptr);
        throw;
    }
    hits->EndHitTest(&found, nullptr, nullptr);
    if (!(found.part & kHitOnOutline)) return false;
    document->SectionList()->BorderClick(picture->SectionIndex(), clicks, nullptr);
    return true;
}

// The base test runs first and its answer is returned, apart from drags, where DropTest may turn
// it into false. What is added here goes into the test record and the hit flag. Messages other
// than the three handled keep the base's result.
bool CPictView::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    const bool answer = CMivoView::DoHitTest(test, hit, goOn);
    if (!test) return answer;
    CPictContents* picture = Contents();
    const uint32_t tool = test->tool ? test->tool->identity : 0;
    const bool isTool = tool == kPictToolMove || tool == kPictToolPicture;
    if (test->message == kHitTestMouseDown) {
        if (test->buttons & kPictHitButtons) *hit = true;
        // The tool is accepted only over a picture that it could really change: one in a
        // container, with content, not on a master page and not position-locked. Otherwise the
        // click still counts as a hit but not for the tool.
        if (isTool && ContainerIndex() != 0 && picture && picture->HasPicture() &&
            !(picture->ComponentFlags() & kCompOnMasterPage) && !PositionLocked(picture))
            test->tool->accepted = true;
        return answer;
    }
    if (test->message == kHitTestDrag) return DropTest(test, hit, answer);
    if (test->message != kHitTestEveryView) return answer;
    *hit = true;
    // Stays 0 in the picture's own window, over an empty container and for other tools. The order
    // of the tests below decides which cursor shows when several apply: master page before
    // position lock before tool.
    uint32_t cursor = 0;
    if (ContainerIndex() != 0 && picture && picture->HasPicture()) {
        if (picture->ComponentFlags() & kCompOnMasterPage) {
            cursor = kPictCursorMasterPage;
        } else if (PositionLocked(picture)) {
            cursor = kPictCursorLocked;
        } else if (isTool) {
            test->tool->accepted = true;
            if (tool == kPictToolPicture) {
                TRect rect;
                picture->GetPictDefRect(ContainerIndex(), &rect);
                const TPoint size = Size();
                const TRect bounds(0, 0, size.x, size.y);
                // Handles are looked for on the part of the picture inside the view, since a
                // corner outside the frame cannot be reached with the mouse.
                const TRect clipped = rect & bounds;
                const uint32_t zone = FindHit(test->point, bounds, clipped, nullptr);
                cursor =
                    (zone && zone != kPictZoneCentre) ? FindRotatedCursor(zone) : kPictCursorCentre;
            }
        }
    }
    // If the previous result already held this cursor, only the unchanged flag is set and the
    // result is not written again.
    if (test->result) {
        TValue value;
        value.Set(kTypeCursorTag, cursor);
        if (test->previous && test->previous->Type() == kTypeCursorTag &&
            test->previous->GetTag() == cursor)
            test->unchanged = 1;
        else
            *test->result = value;
    }
    // The area reported is just the point, because another handle zone, with another cursor, may
    // begin right beside it.
    if (test->rect) test->rect->Set(test->point, test->point);
    return answer;
}

// Container 3 is named 0x80000003 and index 0 becomes 0x80000000, so a real selector is never 0.
// The cast through uint16_t keeps a negative index from spreading into the upper bits.
void CPictView::UpdateHitSelector(TViewHitTest* test) {
    if (!test || !test->result) return;
    const uint32_t mine = uint32_t(uint16_t(ContainerIndex())) | kPictSelectorBit;
    // The previous view has to be compared too, since views of different pictures can carry the
    // same container number.
    if (test->previousView == this && test->previous &&
        test->previous->Type() == kTypePictHitSelector &&
        static_cast<uint32_t>(test->previous->payload) == mine) {
        test->unchanged = 1;
        return;
    }
    test->result->Set(kTypePictHitSelector, mine);
}

void CPictView::DoHitHilite(const TValue& selector, int, IFocus* focus) {
    CPictContents* picture = Contents();
    if (!focus || !picture || selector.Type() != kTypePictHitSelector) return;
    const auto named = static_cast<uint32_t>(selector.payload);
    // A selector of 0 is accepted by any picture view; any other value must be exactly the one
    // UpdateHitSelector builds for this container.
    if (named != 0 && named != (uint32_t(uint16_t(ContainerIndex())) | kPictSelectorBit)) return;
    TRect rect;
    picture->GetPictDefRect(ContainerIndex(), &rect);
    RShape shape(kShapeRect, &rect, kShapeCopy);
    RStyle style;
    style.Set8Pattern(&kPictHitPattern);
    shape.SetStyle(style.Record());
    shape.SetInk(kXOrInk.Record());
    shape.SetFill(kFillPaint);
    focus->DrawShape(shape);
}

// The token may be null when only the status is wanted; 0 means that the hit has a token.
int32_t CPictView::HitToToken(const TValue* hit, TToken* token) {
    if (!hit || hit->Type() == 0) return kStatusPictNoHit;
    if (token) token->SetToken(Contents(), nullptr);
    return 0;
}

// The returned code does not depend on whether a cursor could be set: without a desktop of the
// expected class, the move cursor is still answered.
uint32_t CPictView::ShowDragCursor(uint32_t handle) {
    if (handle) {
        const uint32_t cursor = FindRotatedCursor(handle);
        LookupCursor(cursor);
        return cursor;
    }
    if (gDesktop && gDesktop->IsA(kCDesktopClassTag))
        static_cast<CDesktop*>(gDesktop)->SetCursor(kPictMoveCursor, PictModuleDomain(), 0);
    return uint32_t(kPictMoveCursor);
}

// The caller owns one reference to the result in both cases. An existing selection is returned as
// it is, and the caller must adjust its containers. Null means that there is no picture, that the
// window is no longer open or that the selection was not accepted; made is then false.
CPictSelection* CPictView::AcquirePictSelection(bool* made) {
    *made = false;
    CPictContents* picture = Contents();
    TWindowTargetHold target(this);
    if (!picture) return nullptr;
    auto* existing = dynamic_cast<CPictSelection*>(target.Find(picture));
    // A window that closed meanwhile keeps no selection: the click selects nothing.
    if (!target.Open()) return nullptr;
    if (existing) {
        existing->AddRef();
        return existing;
    }
    TempRef<CPictSelection> selection(
        new CPictSelection(picture, target.Get(), ContainerIndex(), this));
    if (!target.Set(selection.Get(), 0)) return nullptr;
    *made = true;
    // The TempRef gives up its own reference at the end of the function, so without this one the
    // caller could be left with a destroyed selection.
    selection->AddRef(); // the caller's
    return selection.Get();
}

int32_t CPictView::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                   uint8_t clicks, int16_t, int32_t extra, CMouseCommand*,
                                   TEventData* event) {
    // Menus, windows and tracking loops run inside this call and may drop the view. The extra
    // reference, released by hold, keeps it alive until the method returns.
    AddRef();
    TempRef<CPictView> hold(this);
    CPictContents* picture = Contents();
    if (!picture) return 1;
    const auto tool = static_cast<uint32_t>(extra);
    const bool toolClick = tool == kPictToolMove || tool == kPictToolPicture;
    const bool single = clicks < 2;
    const auto mods = static_cast<uint8_t>(modifiers);

    // The border is tried before any selection is made, so a click on it leaves the picture's
    // selection alone. Tool clicks skip it and always reach the picture.
    if (!toolClick && (picture->PictInfo().contentFlags & kPictContentLinked)) {
        TempRef<IFocus> focus;
        focus.Attach(Focus(0));
        if (SectBorderClick(focus.Get(), where, clicks)) {
            uint16_t flags = 0;
            CContextTarget* target = DispatchTargetObject(&flags);
            CSelection* current = target ? target->TopSelection() : nullptr;
            if ((button & kClickContextMenu) && current) current->DoContextMenu(this, &where, 0);
            return 1;
        }
    }
    bool made = false;
    TempRef<CPictSelection> selection(AcquirePictSelection(&made));
    // A new selection was created for this container and needs no change. An existing one is
    // switched to the container or toggled, depending on the modifiers, and a false answer ends
    // the click here.
    if (selection && !made) {
        const std::vector<uint32_t> actions = ModificationValues(kPictModsClick, mods, clicks);
        const bool toggle =
            std::find(actions.begin(), actions.end(), kPictActionToggle) != actions.end();
        if (!selection->ChangeSelected(ContainerIndex(), toggle)) return 1;
    }
    // Counts from 2 up land here. A container with a picture opens its information; an empty one
    // first announces the coming change and then opens the window for a new picture.
    if (!single) {
        if (picture->HasPicture()) {
            if (selection) selection->SendOpenGetInfo();
        } else {
            picture->WantChange(kPictChangeGeometry, 0, nullptr);
            if (gApplication) gApplication->OpenModelessWindow(kPictNewPictureWindow, picture);
        }
        return 1;
    }
    // With a tool, either menu bit opens the menu at once. Without one only 0x04 does, because
    // 0x02 may still become a drag.
    if ((button & kClickContextMenu) && (toolClick || (button & kClickSecondButton))) {
        if (selection) selection->DoContextMenu(this, &where, 0);
        return 1;
    }
    if (toolClick) {
        // Throws for a locked picture before any tracker exists, so nothing has to be undone.
        CheckToolClick();
        if (ContainerIndex() == 0 || !picture->HasPicture()) return 1;
        TempRef<CMouseTracker> tracker(new CMouseTracker(this, TrackerButton(button), where, mods,
                                                         kPictTrackThreshold, event));
        tracker->PinAutoScrolling();
        MoveAndSizeTool(mods, where, nullptr, tracker.Get(), selection.Get(),
                        tool == kPictToolPicture);
        if (Ants()) UpdateAnts(DesiredHilite());
        return 1;
    }
    if (!selection) return 1;
    TempRef<CMouseTracker> tracker(
        new CMouseTracker(this, TrackerButton(button), where, mods, kPictTrackThreshold, event));
    TValue selector;
    selector.Set(kTypePictHitSelector, uint32_t(ContainerIndex()) | kPictSelectorBit);
    tracker->DragSelection(selection.Get(), nullptr, &selector, false);
    uint16_t change = 0;
    // The tracker carries out the drag itself; this loop only has to wait until it is released or
    // cancelled.
    do {
        change = tracker->WaitForChange();
    } while (!(change & (kTrackCancelled | kTrackReleased)));
    // With bit 0x02 the menu was held back until now. It opens if tracking ended as cancelled and
    // stays away after a release.
    if ((change & kTrackCancelled) && (button & kClickContextMenu))
        selection->DoContextMenu(this, &where, 0);
    return 1;
}

void CPictView::MoveAndSizeTool(uint8_t modifiers, const TPoint& point, IFocus* focus,
                                CMouseTracker* tracker, CPictSelection* selection, bool scaling) {
    // The adapter lives on the stack, which is enough because the call below returns only when the
    // drag is over.
    TTrackerInput input(tracker);
    MoveAndSizeTool(modifiers, point, focus, &input, selection, scaling);
}

// Works on a copy of the container's data and writes it back once at the end. During the drag only
// the view's drag rectangle changes, and Draw picks that up. A null focus is allowed and changes
// how the feedback is redrawn; a null selection is allowed too.
void CPictView::MoveAndSizeTool(uint8_t modifiers, const TPoint& point, IFocus* focus,
                                IToolInput* input, CPictSelection* selection, bool scaling) {
    CPictContents* picture = Contents();
    if (!picture || !input) return;
    TCompletePictContainerInfo info;
    info.index = ContainerIndex();
    picture->GetContInfo(&info, false);
    const TPoint size = Size();
    const TRect frame(0, 0, size.x, size.y);
    TRect clipped = info.info.rect & frame;
    // A picture moved wholly out of its frame has no visible part. Its full rectangle is used
    // then, so there is still something to measure the handles against.
    if (clipped.Empty()) clipped = info.info.rect;

    uint32_t handle = 0;
    if (scaling) {
        const uint32_t zone = FindHit(point, frame, clipped, nullptr);
        // Handle 0 stands for moving. Scaling that starts at the centre zone, or where no handle
        // is hit, therefore shifts the picture instead.
        if (zone && zone != kPictZoneCentre) handle = zone;
    }
    TPoint cropped;
    picture->GetPictureSize(true, &cropped);
    const bool keeps = (info.info.flags & kPictContKeepProportions) != 0;
    // When scaling, the point opposite the grabbed handle is given to the tool. The cropped size
    // is passed only if the container keeps proportions; null leaves width and height independent.
    TPictMoveTool tool(info.info.rect, frame, handle,
                       handle ? PictZonePoint(PictOppositeZone(handle), clipped) : TPoint(), point,
                       keeps ? &cropped : nullptr);
    TempRef<Sorvex::IDisplayFocus> display;
    if (focus && !display.AcquireFrom(focus, Sorvex::kIID_IDisplayFocus))
        ThrowMissingInterface(Sorvex::kIID_IDisplayFocus);
    // The feedback: the view's bounds in its background ink (white without one) paint over
    // the part of the view that the old and the new rectangle cover, which is then redrawn.
    RInk background = BackgroundInk();
    const bool ownBackground = background.Record() != nullptr;
    TRect bounds = frame;
    RShape feedback(kShapeRect, &bounds, kShapeCopy);
    feedback.SetInk(ownBackground ? background.Record() : kWhiteInk.Record());
    feedback.SetFill(kFillPaint);
    // Limits the repaint to the area the old and new rectangles cover within the frame. The focus
    // is used only when display is set, which implies a non-null focus; otherwise the area is
    // merely invalidated.
    const auto redraw = [&](const TRect& before, const TRect& after) {
        TRect area = PictFeedbackArea(before, after, frame);
        if (area.Empty()) return;
        if (!display) {
            Invalidate(nullptr, &area, 1);
            return;
        }
        focus->SaveState();
        try {
            focus->ClipShape(kClipIntersect, RShape(kShapeRect, &area, kShapeCopy), 0);
            focus->DrawShape(feedback);
        } catch (...) {
            // The clip must come off again even if the painting throws, or later drawing on this
            // focus would stay cut to this area.
            focus->RestoreState();
            throw;
        }
        focus->RestoreState();
        display->InvalidateRect(area);
    };
    ShowDragCursor(handle);

    CPictModule* module = CPictModule::sPictModule;
    if (module) module->SetMouseDownView(this);
    TRect shown = info.info.rect;
    // The view now points at a local variable that Draw reads, so later assignments to shown take
    // effect at once. The pointer has to be cleared on every way out before this function's frame
    // goes away.
    SetDragRect(&shown);
    TPoint last = point;
    bool first = true;
    bool changed = false;
    uint8_t lookedUp = 0;
    // Whatever ends the drag, the view and the module are left as they were before it.
    const auto restore = [&] {
        SetDragRect(nullptr);
        // Only a move leaves its end point with the module; a drag by a handle passes null.
        // FindHit later uses that point so that a click close by does not grab a handle.
        if (module) module->ResetMouseDownView(handle ? nullptr : &last);
        if (!ownBackground) InvalidateView(nullptr);
    };
    try {
        for (;;) {
            TPoint now;
            uint8_t mods = modifiers;
            const uint16_t change = input->NextChange(&now, &mods);
            // The original rectangle is put back into shown, so the comparison after the loop
            // finds no difference and nothing is committed.
            if (change & kTrackCancelled) {
                redraw(shown, info.info.rect);
                shown = info.info.rect;
                break;
            }
            if (change & (kTrackMoved | kTrackModifiersChanged)) {
                last = now;
                // lookedUp starts at 0, which is also a valid modifier state, so the first change
                // must force the lookup. Afterwards the table is consulted only when the modifiers
                // change.
                if (first || mods != lookedUp) {
                    const std::vector<uint32_t> actions =
                        ModificationValues(tool.ModifierTable(), mods, 0);
                    tool.SetActions(actions.data(), int32_t(actions.size()));
                    lookedUp = mods;
                }
                // The tool works on one container. At the first real change a selection of several
                // containers, or of another one, is reduced to this one; a click without movement
                // leaves it as it was.
                if (first && selection &&
                    (selection->Selected().size() > 1 || !selection->IsSelected(ContainerIndex())))
                    selection->ChangeSelected(ContainerIndex(), false);
                first = false;
                const TRect& working = tool.Step(now, &GridCorrection, this);
                if (!(working == shown)) {
                    // The change is announced once, before the rectangle differs for the first
                    // time, and the ants are taken down with it. A drag that never changes the
                    // rectangle announces nothing.
                    if (!changed) {
                        picture->WantChange(kPictChangeGeometry, 0, this);
                        if (Ants()) UpdateAnts(kPictAntsOff);
                        changed = true;
                    }
                    redraw(shown, working);
                    shown = working;
                }
            }
            // Tested after the movement, so a change that reports both a move and the release
            // still uses its last point.
            if (change & kTrackReleased) break;
        }
        // Compares with the start, not with changed: a picture dragged away and back to its old
        // place is not committed.
        if (!(shown == info.info.rect)) {
            // The selection is recorded before the change is committed, so a recording holds the
            // selection ahead of the step that acts on it.
            if (selection && selection->NeedsRecording() && gApplication)
                selection->RecordSelection(gApplication->Recorder());
            TCompletePictContainerInfo next = info;
            next.info.rect = shown;
            // Takes both the new and the old data. It runs inside the try block, so a refusal that
            // throws still restores the view and the module.
            picture->ValidateContInfo(&next, &info, selection, kPictValidateTool);
            if (CContainers* list = picture->Containers())
                list->SendChangedToContainer(ContainerIndex(), kChangeTenantInContainer);
        }
    } catch (...) {
        // Also covers exceptions that do not derive from CException. Each way out runs restore
        // just once, here or after the block.
        restore();
        throw;
    }
    restore();
}
