/*
 * Plays a metafile shape into a focus through an installed player, under the shape's mapping.
 * Without a stream, player or focus it draws nothing.
 */
#include "core/kernel/stream.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/focus/metafile_player.h"
#include "graphics/values/matrix.h"

TMetaFilePlayer gMetaFilePlayer = nullptr;

void PlayMetaFileShape(IFocus* focus, const RShape& shape) {
    auto* info = static_cast<TMetaFileInfo*>(shape.Geometry(kShapeMetaFile));
    TStream* stream = info ? dynamic_cast<TStream*>(info->metaFile) : nullptr;
    if (!stream || !gMetaFilePlayer || !focus) return;
    // Playing moves the stream, so its position is put back on both paths and the shape can be
    // played again.
    const int32_t position = stream->GetPos();
    TMatrix mapping;
    shape.GetMapping(&mapping);
    focus->SaveState();
    try {
        focus->ConcatMatrix(mapping);
        gMetaFilePlayer(info, focus);
    } catch (...) {
        focus->RestoreState();
        stream->SetPos(position);
        throw;
    }
    focus->RestoreState();
    stream->SetPos(position);
}
