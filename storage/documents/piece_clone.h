// The parameter block of a piece clone: an object of one document cloned into another as one
// piece, so that an address of it there names the clone. The object reads the address it is
// asked for and answers the address of the piece in its clone.
#pragma once

#include "core/kernel/object.h"

class TAddress;

// Clone kind of a piece clone.
constexpr int16_t kCloneKindPiece = 11;

struct TPieceClonePB : TClonePB {
    TAddress* inAddress = nullptr;  // the address of the piece in the cloned object
    TValue* reply = nullptr;        // what the object answers besides, when asked
    TAddress* outAddress = nullptr; // set by the object: the piece's address in the clone

    // The block of a clone of kind kCloneKindPiece, or null for any other.
    static TPieceClonePB* Of(TClonePB* pb) {
        return pb && pb->kind == kCloneKindPiece ? static_cast<TPieceClonePB*>(pb) : nullptr;
    }
};
