// The chart takes the kind of a gallery entry: the message that the gallery dialog's choice
// arrives with.
#include "extensions/Chartwork/model/contents.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "storage/documents/document.h"

#include <algorithm>

namespace {

// A query may come without an entry, as it asks whether the command is available; a real request
// without one is refused before the chart is touched.
uintptr_t ApplyGalleryHandler(CObject* self, TMessage* message) {
    TempRef<TValue> name(message->LookupElement(kElemCgGalleryGroupName));
    TempRef<TValue> entry(message->LookupElement(kElemCgGalleryEntry));
    TempRef<TValue> typeFlag(message->LookupElement(kElemCgGalleryTypeFlag));
    if (!message->IsQuery() && (!entry || entry->IsEmpty()))
        return static_cast<uint32_t>(kStatusBadParameter);
    // Limits the number before it is narrowed: 40000 becomes 32767, where a bare cast would wrap
    // to -25536.
    const int16_t number =
        entry && !entry->IsEmpty()
            ? static_cast<int16_t>(std::clamp<int32_t>(entry->GetInt32(), INT16_MIN, INT16_MAX))
            : 0;
    return static_cast<uint32_t>(static_cast<CGContents*>(self)->ApplyGallery(
        message, name.Get(), number, typeFlag && !typeFlag->IsEmpty() ? typeFlag.Get() : nullptr));
}

// The chart type's flag that tells series and categories apart by their fill.
bool TypeFlag(CGType* type, bool* out) {
    // Returns whether the flag could be read, apart from its value in out. On false, out keeps
    // what the caller put there.
    TValue value;
    if (!type || type->GetProperty(kPropCgTypeFillsApart, &value, nullptr, true) < 0 ||
        value.IsEmpty())
        return false;
    *out = value.GetBoolean();
    return true;
}

void SetTypeFlag(CGType* type, bool on) {
    TValue value(kTypeBoolean, on ? 1u : 0u);
    type->SetProperty(kPropCgTypeFillsApart, &value, nullptr);
}

} // namespace

void CGContents::RegisterGalleryMessages() {
    for (uint32_t tag : {kMsgCgApplyGallery, kMsgCgApplyGallery | kMsgQueryBit})
        RegisterMessageMethod(&sClass, tag, &ApplyGalleryHandler);
}

int32_t CGContents::ApplyGallery(TMessage* message, const TValue* groupName, int16_t entry,
                                 const TValue* typeFlag) {
    // A query is answered with 0 before anything is built or changed.
    if (message && message->IsQuery()) return 0;
    CGModule* module = CGModule::sCGModule;
    if (!module) return kStatusCgNoDocument;
    module->BuildLists();
    WantChange();
    // A change of kind cannot be taken back step by step.
    if (CDocument* document = Document()) document->KillUndo();
    bool flag = false;
    // Read before the entry runs, because that may put another type object in place; the member is
    // fetched again afterwards.
    const bool hadFlag = TypeFlag(type, &flag);
    uint32_t group = galleryGroup;
    // A name without a group tag leaves the chart's current group in force.
    if (groupName && !groupName->IsEmpty())
        if (const uint32_t named = module->GetGalleryGroupTagForName(groupName)) group = named;
    module->ExecuteGalleryEntry(this, group, entry);
    if (CGType* now = type) {
        // The order decides: the old flag is carried over first, then an explicit one overrides
        // it. An old true with a typeFlag of false ends as false.
        if (hadFlag) SetTypeFlag(now, flag);
        if (typeFlag) SetTypeFlag(now, typeFlag->GetBoolean());
    }
    SetGalleryChoice(group, entry);
    SetSeriesAllDirty();
    // With relayout set, each chart view drops its valid cache state, is laid out again and has a
    // recalculation scheduled.
    InvalidateCache(true, true);
    Changed(0, true);
    return 0;
}
