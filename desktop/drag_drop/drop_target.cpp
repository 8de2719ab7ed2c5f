/*
 * Answers the platform's enter, over, leave and drop calls with a drop effect, keeping one counted
 * dragger between them. Enter picks the dragger; over and drop work with it and answer none when
 * there is none. Each position goes through ComputeEffect, which hit-tests first and then turns
 * the dragger's decisions into an effect. Leave and drop let the dragger go, so the next drag has
 * to enter again. Hit tests and the drop run inside Guarded, which turns a throw into a plain
 * false.
 */
#include "desktop/drag_drop/drop_target.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "desktop/drag_drop/win_dragger.h"
#include "host/messages/message_numbers.h"

namespace {

// No exception reaches the platform's drag loop: a failure means no drop. A failure of the drop
// itself is told to the user (`tell`), who let go and sees nothing come.
constexpr bool kTellTheUser = true;
// True means only that the call did not throw; a lambda that returns early counts as done too, so
// results travel through captured variables.
template <typename TCall>
bool Guarded(TCall call, bool tell = false) {
    try {
        call();
        return true;
    } catch (CException* failure) {
        if (tell) CWinDragger::TellDropFailure(failure);
        failure->Release();
    } catch (...) {
    }
    return false;
}

} // namespace

TSorvexDropTarget::~TSorvexDropTarget() {
    SetDragger(nullptr);
}

void TSorvexDropTarget::SetDragger(CWinDragger* made) {
    // Counting the new one first keeps the object alive when it is the one already held.
    if (made) made->AddRef();
    if (dragger) dragger->Release();
    dragger = made;
}

uint32_t TSorvexDropTarget::EffectFor(bool canDrop, bool defaultCopy, bool cantMove, uint32_t keys,
                                      uint32_t allowed) {
    if (!canDrop) return kDropEffectNone;
    uint32_t effect = kDropEffectMove;
    if (defaultCopy) {
        // With both effects allowed, Shift turns the default copy into a move, but cantMove keeps
        // it a copy. If only a move is allowed, the default falls to move without Shift.
        if ((!(keys & kMKShift) && (allowed & kDropEffectCopy)) || cantMove)
            effect = kDropEffectCopy;
    } else if ((keys & kMKControl) || !(allowed & kDropEffectMove)) {
        effect = kDropEffectCopy;
    }
    return (effect & allowed) ? effect : kDropEffectNone;
}

uint32_t TSorvexDropTarget::ComputeEffect(uint32_t keys, POINT point, uint32_t allowed) {
    // Must come first: the hit test sets what CanDrop and the other two answer below.
    const uint16_t scrolls = dragger->TrackDropPosition(view, point, keys);
    const uint32_t effect =
        EffectFor(dragger->CanDrop(), dragger->DefaultIsCopy(), dragger->CantMove(), keys, allowed);
    return effect | (scrolls ? kDropEffectScroll : 0);
}

void TSorvexDropTarget::RemoveFeedback() {
    if (!dragger) return;
    dragger->DoDragHilite(0);
    dragger->TrackStateChange(kTrackStateEnds, 0);
}

uint32_t TSorvexDropTarget::DragEnter(IHostClipboardSource& data, uint32_t keys, POINT point,
                                      uint32_t allowed) {
    uint32_t effect = kDropEffectNone;
    Guarded([&] {
        // Every early return below then leaves no dragger, so DragOver and Drop answer none.
        SetDragger(nullptr);
        if (!view) return;
        // A drag that began in the program has a current dragger; another program's drag
        // gets one of its own, which takes the files it carries.
        if (CWinDragger* current = CWinDragger::Current()) {
            SetDragger(current);
        } else {
            TempRef<CWinDragger> made(new CWinDragger(nullptr));
            if (!made->SetupForeignDrag(data)) return;
            SetDragger(made.Get());
        }
        dragger->TrackStateChange(kTrackStateBegins, 0);
        effect = ComputeEffect(keys, point, allowed);
    });
    return effect;
}

uint32_t TSorvexDropTarget::DragOver(uint32_t keys, POINT point, uint32_t allowed) {
    uint32_t effect = kDropEffectNone;
    if (dragger) Guarded([&] { effect = ComputeEffect(keys, point, allowed); });
    return effect;
}

void TSorvexDropTarget::DragLeave() {
    Guarded([&] { RemoveFeedback(); });
    SetDragger(nullptr);
}

uint32_t TSorvexDropTarget::Drop(IHostClipboardSource& data, uint32_t keys, POINT point,
                                 uint32_t allowed) {
    if (!dragger) return kDropEffectNone;
    uint32_t effect = kDropEffectNone;
    const auto drop = [&] {
        // Another program's files may be delivered only now, at the drop.
        if (dragger->Foreign() && !dragger->TakeDroppedFiles(data)) return;
        // The scroll bit is stripped so that the test of effect below sees only a real copy or
        // move.
        effect = ComputeEffect(keys, point, allowed) & ~kDropEffectScroll;
        RemoveFeedback();
        if (effect && !dragger->DropForeignData(effect & kDropEffectCopy, point)) effect = 0;
    };
    const bool done = Guarded(drop, kTellTheUser);
    if (!done) {
        // The throw may have come before the feedback was removed, and removing it may throw
        // again, hence a guard of its own.
        Guarded([&] { RemoveFeedback(); });
        effect = kDropEffectNone;
    }
    if (dragger->Foreign()) CWinDragger::EndForeignDrag();
    SetDragger(nullptr);
    return effect;
}
