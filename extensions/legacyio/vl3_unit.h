// CVL3Unit: the base of the four readers of a version-3 document's contents (texts, sheets,
// pictures, charts). The translator makes one reader of each kind before it converts the pages;
// for each container it sets the reader's flags, calls Read with the container's data, then
// Build, and Finish at the end. The base reads nothing: a reader of a kind whose contents are not
// converted yet leaves the container empty.
#pragma once

#include "core/kernel/object.h"
#include "core/kernel/token.h"

#include <cstdint>

class CVL3Translator;
class CVL3Managers;
class CVL3ListItemHandler;
class TStream;
struct TVL3SlotRecord;

constexpr uint32_t kCVL3UnitClassTag = 0x1A46042;
// The key of the directory item that lists the file's fonts.
constexpr uint32_t kVL3FontListKey = 0x464C696E; // 'FLin'
// The message reported when a reader's accepted flag is clear and it set no other.
constexpr int16_t kVL3DefaultWarning = 5;
// The kinds of a version-3 document's slots.
constexpr uint8_t kVL3KindText = 2;
constexpr uint8_t kVL3KindSheet = 3;
constexpr uint8_t kVL3KindPicture = 4;
constexpr uint8_t kVL3KindFrame = 5;
constexpr uint8_t kVL3KindChart = 6;
constexpr uint8_t kVL3KindGroup = 15;

class CVL3Unit : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The document token is copied; the item id names the reader's document-wide record and is
    // the derived reader's to use.
    CVL3Unit(CVL3Translator* translator, int32_t itemId, const TToken* document, int16_t version);
    ~CVL3Unit() override;
    CVL3Unit(const CVL3Unit&) = delete;

    // Reads a container's data (the stream stands at its start); the natural size of the
    // contents (height, then width, 16.16) or null.
    virtual const int32_t* Read(TStream* stream, int32_t length, const TVL3SlotRecord& slot,
                                int32_t slotNumber);
    virtual void Build(bool newPhase);
    // Tops the progress up to the container's share and clears the per-container state.
    virtual void Finish();
    virtual void SetContents(TToken* token);
    virtual TToken* Contents();

    void AdvanceProgress(int32_t delta);

    int32_t ItemId() const { return itemId; }
    int16_t Version() const { return version; }
    const TToken& DocumentToken() const { return document; }
    CVL3Translator* Translator() const { return translator; }
    int32_t FontListItem() const { return fontListItem; }

    bool complete = true;
    bool accepted = true;
    int16_t warningCode = kVL3DefaultWarning;

protected:
    TToken* contents = nullptr; // owned
    CVL3Translator* translator;
    CVL3Managers* managers = nullptr;
    CVL3ListItemHandler* itemHandler = nullptr;
    TToken document;
    int32_t itemId;
    int32_t fontListItem = 0;
    int32_t progressShare = 0;
    int32_t progressDone = 0;
    int16_t version;
    int16_t readerState = 0;
    bool contentsFlag = false;
};
