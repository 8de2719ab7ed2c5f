/*
 * Plays a shape's PICT data, from a stream or an item, into a focus through an installed player
 * function, and draws nothing while no player is set.
 */
#include "core/kernel/stream.h"
#include "core/streams/item_stream.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/focus/pict_player.h"
#include "graphics/values/matrix.h"

TPICTPlayer gPICTPlayer = nullptr;

void PlayPICTShape(IFocus* focus, const RShape& shape) {
    if (!gPICTPlayer || !focus) return;
    TMatrix mapping;
    shape.GetMapping(&mapping);
    // Saved before the mapping is concatenated, so that the restore on either way out removes it.
    focus->SaveState();
    auto play = [&](TStream* stream) {
        focus->ConcatMatrix(mapping);
        gPICTPlayer(stream, focus);
    };
    try {
        if (auto* stream = static_cast<TStream*>(shape.Geometry(kShapePICTStream))) {
            // The shape's stream plays from where it stands and is put back there, even after an
            // exception.
            const int32_t position = stream->GetPos();
            try {
                play(stream);
            } catch (...) {
                stream->SetPos(position);
                throw;
            }
            stream->SetPos(position);
        } else if (auto* item = static_cast<RItem*>(shape.Geometry(kShapePICTItem))) {
            TTempItemStream stream(item);
            stream->SetPos(0);
            play(stream.Get());
        }
    } catch (...) {
        focus->RestoreState();
        throw;
    }
    focus->RestoreState();
}
