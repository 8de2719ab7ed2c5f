// The playing of PICT shapes. The drawing layer does not read PICTs itself: the picture formats
// install their player at start-up, and a focus hands it each PICT shape it draws.
#pragma once

class IFocus;
class RShape;
class TStream;

// Plays the PICT at the stream's position onto the focus. Errors pass on.
using TPICTPlayer = void (*)(TStream* picture, IFocus* focus);
extern TPICTPlayer gPICTPlayer;

// Plays a PICT shape (a stream or a storage item) onto the focus in the shape's own mapping, in
// a state of its own; a stream is put back where it was (also when the play fails). Nothing
// without a player.
void PlayPICTShape(IFocus* focus, const RShape& shape);
