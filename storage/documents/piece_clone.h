// The parameter block of a piece clone: an object of one document cloned into another as one
// piece, so that an address of it there names the clone. The object reads the address it is
// asked for and answers the address of the piece in its clone.
#pragma once

#include "core/kernel/object.h"

#include <algorithm>
#include <vector>

class TAddress;

// Clone kind of a piece clone.
constexpr int16_t kCloneKindPiece = 11;

struct TPieceClonePB : TClonePB {
    TAddress* inAddress = nullptr;  // the address of the piece in the cloned object
    TValue* reply = nullptr;        // what the object answers besides, when asked
    TAddress* outAddress = nullptr; // set by the object: the piece's address in the clone

    TPieceClonePB() {
        kind = kCloneKindPiece;
        Live().push_back(this);
    }
    ~TPieceClonePB() { std::erase(Live(), this); }
    TPieceClonePB(const TPieceClonePB&) = delete;
    TPieceClonePB& operator=(const TPieceClonePB&) = delete;

    // The block of a clone of kind kCloneKindPiece, or null for any other. A plain block that
    // merely carries the kind (a nested clone passing its kind on) is none: only a block made
    // as a piece block has the addresses behind it.
    static TPieceClonePB* Of(TClonePB* pb) {
        if (!pb || pb->kind != kCloneKindPiece) return nullptr;
        const std::vector<TPieceClonePB*>& live = Live();
        const auto at = std::find(live.begin(), live.end(), pb);
        return at == live.end() ? nullptr : *at;
    }

private:
    // The piece blocks in use, innermost last (a clone nests in another's, never beside it).
    // One list in the program, which the extension modules share.
    static std::vector<TPieceClonePB*>& Live();
};
