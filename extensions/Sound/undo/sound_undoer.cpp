/*
 * Undoes and redoes one change of a sound's data. When both the saved item and the sound hold
 * bytes, the two versions change places with their types; otherwise only the sound's cleared mark
 * is turned over. Undo and redo are the same call, told apart by a flag that flips each time. A
 * replacement hands over the old data through SetSoundData before the first UndoRedo, and dropping
 * the record makes a clear that still stands final.
 */
#include "extensions/Sound/undo/sound_undoer.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "extensions/Sound/contents/sound_bytes.h"
#include "extensions/Sound/contents/sound_contents.h"

TClass CSoundUndoer::sClass(kCSoundUndoerClassTag, kCUndoerClassTag, 0,
                            &CSoundUndoer::RegisterClass);

namespace {

constexpr uint32_t kTypeItemReference = 0x1F4000;

CObject* MakeStoredUndoer(const RItem& item, TClassInstanceSize size) {
    return new CSoundUndoer(item, size);
}

} // namespace

void CSoundUndoer::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CSoundUndoer), &MakeStoredUndoer);
    gClassList->AddField(c, kFieldSndUndoSound, kTypeObjectPtr, kFieldNotOwned,
                         VL_FIELD_OFFSET(CSoundUndoer, sound));
    gClassList->AddField(c, kFieldSndUndoKind, kTypeTag, 0,
                         VL_FIELD_OFFSET(CSoundUndoer, changeKind));
    gClassList->AddField(c, kFieldSndUndoState, kTypeBoolean, 0,
                         VL_FIELD_OFFSET(CSoundUndoer, state));
    gClassList->AddField(c, kFieldSndUndoData, kTypeItemReference, 0,
                         VL_FIELD_OFFSET(CSoundUndoer, savedData));
    gClassList->AddField(c, kFieldSndUndoDataType, kTypeTag, 0,
                         VL_FIELD_OFFSET(CSoundUndoer, savedType));
}

CSoundUndoer::CSoundUndoer(CSoundContents* sound_, uint32_t tag, uint32_t kind, bool clear)
    : CUndoer(sound_, tag, true, nullptr, kFrameworkUndoerNumber), sound(sound_), changeKind(kind) {
    if (clear && sound) sound->SetCleared(true);
}

CSoundUndoer::CSoundUndoer(const RItem& item, TClassInstanceSize size) : CUndoer(item, size) {
    savedData = RItem();
}

CSoundUndoer::~CSoundUndoer() = default;

void CSoundUndoer::SetSoundData(const RItem& saved, uint32_t type) {
    savedType = type;
    if (saved.IsEmpty()) {
        savedData = RItem();
        return;
    }
    // The copy is made in the container of the sound's own item; without a sound, no container is
    // given.
    saved.CloneInto(&savedData, sound ? sound->ItemContainer() : nullptr);
}

void CSoundUndoer::UndoRedo() {
    if (!sound) return;
    // The state starts true, so the first call is an undo and takes one dirty count back; the
    // second finds false and, as a redo, adds it again.
    if (state)
        sound->DecDirty();
    else
        sound->IncDirty();
    if (!savedData.IsEmpty() && !sound->Data().IsEmpty()) {
        // The two versions change places byte for byte: each item stays with its holder.
        RItem aside;
        CopySoundBytes(savedData, &aside, nullptr);
        CopySoundBytes(sound->Data(), &savedData, sound->ItemContainer());
        CopySoundBytes(aside, &sound->Data(), sound->ItemContainer());
        const uint32_t type = savedType;
        savedType = sound->DataType();
        sound->SetDataType(type);
        sound->MarkTempFileStale();
    } else {
        // A record with nothing saved comes here too: after an import into an empty sound, undo
        // marks the sound cleared but keeps the new bytes, and redo only lifts the mark.
        sound->SetCleared((sound->Flags() & kSndFlagCleared) == 0);
    }
    sound->InvalidateViews();
    state = !state;
    SetDone(!Done());
}

void CSoundUndoer::FlattenExtra(int16_t phase, void* parameter) {
    if (phase == kFlattenTakenOut && sound) {
        // The mark is set only while the clear is in force; after an undo it is off and the
        // sound's bytes stay.
        if (sound->Flags() & kSndFlagCleared) {
            sound->SetCleared(false);
            sound->ClearNow();
        }
        if (!savedData.IsEmpty()) savedData.SetSize(0, 0);
        savedType = 0;
        sound->SetCleared(false);
    }
    CObject::FlattenExtra(phase, parameter);
}
