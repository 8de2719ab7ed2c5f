#include "extensions/legacyio/vl3_unit.h"

#include "extensions/legacyio/vl3_list_item_handler.h"
#include "extensions/legacyio/vl3_managers.h"
#include "extensions/legacyio/vl3_translator.h"

TClass CVL3Unit::sClass(kCVL3UnitClassTag, kCObjectClassTag, 0, &CVL3Unit::RegisterClass);

CVL3Unit::CVL3Unit(CVL3Translator* owner, int32_t item, const TToken* documentToken,
                   int16_t fileVersion)
    : translator(owner), itemId(item), version(fileVersion) {
    if (documentToken) document = *documentToken;
    managers = translator ? translator->Managers() : nullptr;
    itemHandler = managers ? managers->ItemHandler() : nullptr;
    if (itemHandler) fontListItem = itemHandler->FindItem(kVL3FontListKey, 0);
}

CVL3Unit::~CVL3Unit() {
    SetContents(nullptr);
}

const int32_t* CVL3Unit::Read(TStream*, int32_t, const TVL3SlotRecord&, int32_t) {
    return nullptr;
}

void CVL3Unit::Build(bool) {}

void CVL3Unit::Finish() {
    if (progressShare > 0 && progressDone < progressShare && translator)
        translator->AdvanceProgress(progressShare - progressDone);
    progressShare = 0;
    progressDone = 0;
    readerState = 0;
    contentsFlag = false;
}

void CVL3Unit::SetContents(TToken* token) {
    if (token == contents) return;
    if (contents) contents->Release();
    contents = token;
}

TToken* CVL3Unit::Contents() {
    return contents;
}

void CVL3Unit::AdvanceProgress(int32_t delta) {
    progressDone += delta;
    if (translator) translator->AdvanceProgress(delta);
}

void CVL3Translator::ConvertContents() {
    // The containers of the pages are made through the unit readers, which read no contents
    // yet: each page keeps only what its page setup gave it.
}
