// CSoundUndoer: the undo record of a change of a sound's data. A replacement (an import, a
// recording, a paste) keeps the other version of the data and swaps it with the sound's on
// each undo and redo. A clear removes nothing at first: it marks the sound cleared, so that
// undo only takes the mark away; the bytes go for good when the record is dropped while the
// mark is still set.
#pragma once

#include "core/kernel/storage_item.h"
#include "runtime/application/undo/undoer.h"

#include <cstdint>

class CSoundContents;

constexpr uint32_t kCSoundUndoerClassTag = 0x1D82842;

// Stored fields.
constexpr uint32_t kFieldSndUndoSound = 0x1D82815;
constexpr uint32_t kFieldSndUndoKind = 0x1D82825;
constexpr uint32_t kFieldSndUndoState = 0x1D82835;
constexpr uint32_t kFieldSndUndoData = 0x1D82845;
constexpr uint32_t kFieldSndUndoDataType = 0x1D82855;

class CSoundUndoer : public CUndoer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A record of the sound's change named by `tag`; `kind` is 0x7D064 for a clear, 0 for a
    // replacement. A clear marks the sound cleared at once.
    CSoundUndoer(CSoundContents* sound, uint32_t tag, uint32_t kind, bool clear);
    CSoundUndoer(const RItem& item, TClassInstanceSize size);
    ~CSoundUndoer() override;

    // Keeps a copy of the data (the sound's before it is replaced) and its type.
    void SetSoundData(const RItem& saved, uint32_t type);
    void UndoRedo() override;
    // Dropped from the document (code 11): a clear still in force removes the bytes now.
    void FlattenExtra(int16_t phase, void* parameter) override;

    CSoundContents* Sound() const { return sound; }
    uint32_t ChangeKind() const { return changeKind; }
    bool State() const { return state; }
    const RItem& SavedData() const { return savedData; }
    uint32_t SavedDataType() const { return savedType; }

private:
    CSoundContents* sound = nullptr; // not counted: the record belongs to the sound's document
    uint32_t changeKind = 0;
    bool state = true;
    RItem savedData;
    uint32_t savedType = 0;
};
