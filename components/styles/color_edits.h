// The user's changes to a document's colours, each one step of the document's undo: a new
// process or spot colour or colour group, a colour changed (its name, kind, value, overprint and
// the group a spot colour belongs to) or a group renamed, a colour or group deleted. A colour the
// user makes is held by the list itself (one use), so that it stays in the document when nothing
// paints with it yet; deleting it gives that hold back.
#pragma once

#include "core/kernel/identifier.h"
#include "graphics/values/colour.h"
#include "runtime/application/undo/undoer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CColorList;
class CDocuColor;

// What a colour is to the user.
struct TColorDraft {
    std::u16string name;
    int16_t kind = 0; // kDocuColorProcess, kDocuColorSpot or kDocuColorGroup
    TDirectColor color{kColorCMYK, 0, 0, 0, 0xFFFF}; // CMYK, RGB or Lab; none for a group
    bool overprint = false;
    int32_t group = 0; // the group a spot colour belongs to (its index), 0 for none
    // The colour has no name of its own: `name` is the textual form of its value, which
    // follows the value (a colour changed without being renamed stays unnamed).
    bool unnamed = false;
};

// Undo kinds (the steps' titles) of the three changes.
constexpr uint32_t kColorEditCreate = 0x17D4884;
constexpr uint32_t kColorEditChange = 0x17D4894;
constexpr uint32_t kColorEditDelete = 0x17D48A4;

// The colour's draft; false without a colour at the index.
bool ReadColorDraft(CColorList* colors, int32_t index, TColorDraft* out);
// Makes the colour (or group); answers its index. A draft without a name, or of a kind other
// than process, spot and group, or a colour that is not CMYK, RGB or Lab, or a spot colour's group
// that is no group of the list, is refused (kStatusBadParameter). Only a spot colour belongs to
// a group.
int32_t CreateUserColor(CColorList* colors, const TColorDraft& draft);
// Changes the colour to the draft (refused as CreateUserColor refuses, and a colour does not
// become a group nor a group a colour; a standard or locked colour answers the status the colour
// gives). Answers 0, or the refusal.
int32_t ChangeUserColor(CColorList* colors, int32_t index, const TColorDraft& draft);
// Deletes the colour as the list's DeleteStyle does; answers its status.
int32_t DeleteUserColor(CColorList* colors, int32_t index);
// The drawings and fills of the document show the colours as they are now.
void ColorsChanged(CColorList* colors);

constexpr uint32_t kCColorEditUndoerClassTag = ClassId(12347);

// One change of a colour: the colour as it was and as it is since (either may be missing: a
// creation, a deletion). Undoing brings the one before back, redoing the one after. A colour
// that comes back takes the list's hold again (one deleted while still painted with is restored
// in its place); one that goes gives it back. The records of one colour share where it stands,
// so that one made again at another index is found by the others, and a record never touches a
// colour that is not its own. Lives in the document's run-time home.
class CColorEditUndoer final : public CUndoer {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    // Where a colour stands: its index and the colour there (compared, never used).
    struct TPlace {
        int32_t index = 0;
        const CDocuColor* colour = nullptr;
    };

    CColorEditUndoer(CColorList* colors, uint32_t kind, int32_t index, const TColorDraft* before,
                     const TColorDraft* after);
    ~CColorEditUndoer() override;
    CColorEditUndoer(const CColorEditUndoer&) = delete;
    CColorEditUndoer& operator=(const CColorEditUndoer&) = delete;

    void UndoRedo() override;
    // The colour's index now (a colour made again may stand at another).
    int32_t Index() const { return place->index; }
    // The colour the change was made to (for a deletion, the colour as it was before), and
    // the records of the step so far: one of the same colour shares its place with this one, and
    // so does one that names this colour as its group or as a member. A spot colour's group is
    // kept as a place too, so that a group made again at another index is still the one named.
    void KeepPlace(const CDocuColor* colour, const std::vector<CUndoer*>& earlier);
    // A group deleted: the spot colours it gathered then (indexes), to gather them again when
    // the group comes back. Call after KeepPlace.
    void KeepMembers(const std::vector<int32_t>& indexes, const std::vector<CUndoer*>& earlier);

    // Where the colour records of the list live: the document's run-time home.
    static const CObject* Owner(CColorList* colors);

private:
    // The colour at the place is still this record's colour.
    bool Holds() const;
    void Revive(const TColorDraft& draft);
    // The draft of the state with the group it names where that group stands now.
    TColorDraft DraftNow(int state) const;
    // The place of the colour at the index shared with the earlier records, or a new one.
    std::shared_ptr<TPlace> SharedPlace(int32_t index, const CDocuColor* colour,
                                        const std::vector<CUndoer*>& earlier) const;

    CColorList* colors; // one reference
    std::shared_ptr<TPlace> place;
    TColorDraft states[2];
    bool present[2] = {false, false};
    std::shared_ptr<TPlace> groups[2];            // each state's group (null for none)
    std::vector<std::shared_ptr<TPlace>> members; // a deleted group's spot colours
    bool inEffect = true;
};
