// A page's drawing following the drawing of a master-page part: the page copies of the master's
// objects, and which object of the page stands for an object of the master.
#pragma once

#include <cstdint>

class CDrawContents;
class TClass;
class TMessage;
class TToken;
class TValue;

// The page's drawing follows another master drawing (new and old, either may be null).
constexpr uint32_t kMsgMasterContentsUpdate = 0x014518A4;
// Which object of the page stands for an object of the master drawing.
constexpr uint32_t kMsgFindMatchForMasterPiece = 0x014518F4;
constexpr uint32_t kMsgTestMasterPieceMatch = 0x01451904;
// The clone reason of the copies a page makes of its master's objects.
constexpr int kCloneSinglePieceReason = 17;

// The page gets a copy of every object of `master` it has no copy of yet (behind the copies
// before it, in the master's order), and every copy takes its master's state again; with a
// `previous` master other than `master` the copies of that one go first (a copy showing a
// component stays as an ordinary object). Copies deleted on the page stay deleted.
void MasterUpdate(CDrawContents* page, CDrawContents* master, CDrawContents* previous,
                  TMessage* message);
// The object of the page that stands for the master object the token names: its map entry, else
// the first object whose master link names it. False when there is none.
bool FindMatchForMasterPiece(CDrawContents* page, const TValue* piece, TToken* result);
// Whether the page object the candidate token names stands for the master object of `piece`.
bool TestMasterPieceMatch(CDrawContents* page, const TValue* piece, const TValue* candidate);

void RegisterDrawContentsMasterMessages(TClass* cls);
