/*
 * Creates, copies, changes and destroys the character-style records and offers these operations to
 * the drawing values through a table of functions. The table is installed by a static object when
 * the program starts, so the hook is set without an explicit call. A record owns one reference to
 * its layout rules and one to each cached metric table; copying adds references and destroying
 * drops them. Changing the resolution flag also discards the runtime tables and the key records.
 */
#include "text/char_style_data.h"

#include "core/kernel/script_services.h"
#include "graphics/values/char_style_hooks.h"
#include "graphics/values/font_metric_table.h"
#include "text/text_layout_rules.h"

#include <algorithm>
#include <iterator>

namespace {

// The encodings the script manager translates, for a style without its own record.
constexpr int16_t kTranslatedEncodings[] = {static_cast<int16_t>(kEncodingUnicode),
                                            static_cast<int16_t>(kEncodingWinLatin1),
                                            static_cast<int16_t>(kEncodingUTF8)};

TCharStyleData* CreateRecord() {
    return TCharStyleData::Init();
}

TCharStyleData* CopyRecord(const TCharStyleData* source) {
    return source ? TCharStyleData::Copy(*source) : nullptr;
}

// A missing record counts as not allowed, the same as a new record's default.
bool AllowedOf(const TCharStyleData* record) {
    return record && record->resolutionDependentAllowed;
}

bool SetAllowed(TCharStyleData* record, bool allowed) {
    return record && record->SetResolutionDependentAllowed(allowed);
}

void SetRules(TCharStyleData* record, CTextLayoutRules* rules) {
    if (record) record->SetLayoutRules(rules);
}

// The entries are matched by position, so their order must follow the members of TCharStyleOps.
constexpr TCharStyleOps kCharStyleOps = {&CreateRecord,
                                         &CopyRecord,
                                         &TCharStyleData::Destroy,
                                         &TCharStyleData::MayUseSameWidths,
                                         &TCharStyleData::GetEncodings,
                                         &AllowedOf,
                                         &SetAllowed,
                                         &SetRules};

// The styles reach their character-style records through the drawing values' hook.
struct TInstallCharStyleOps {
    TInstallCharStyleOps() { gCharStyleOps = &kCharStyleOps; }
} sInstallCharStyleOps;

} // namespace

TCharStyleData* TCharStyleData::Init() {
    return new TCharStyleData;
}

TCharStyleData* TCharStyleData::Copy(const TCharStyleData& source) {
    // The member-wise copy duplicates the pointers without counting them, so each one kept must
    // gain a reference below.
    auto* copy = new TCharStyleData(source);
    if (copy->layoutRules) copy->layoutRules->AddRef();
    // Tables made from the installed font stay with the style that made them.
    for (TFMTable*& t : copy->cachedTables) {
        // Only the copy's slot is cleared. No Release belongs here, because the copy has not yet
        // taken a reference.
        if (t && (t->Flags() & kMetricFlagRuntime)) t = nullptr;
        if (t) t->AddRef();
    }
    copy->keyRecords.clear();
    return copy;
}

void TCharStyleData::Destroy(TCharStyleData* record) {
    if (!record) return;
    record->ReleaseCachedTables(false);
    if (record->layoutRules) record->layoutRules->Release();
    delete record;
}

bool TCharStyleData::MayUseSameWidths(const TCharStyleData* a, const TCharStyleData* b) {
    // The rules are compared by identity, not by content. A missing record and a new one match:
    // both have null rules and a false flag.
    const CTextLayoutRules* rulesA = a ? a->layoutRules : nullptr;
    const CTextLayoutRules* rulesB = b ? b->layoutRules : nullptr;
    return rulesA == rulesB && AllowedOf(a) == AllowedOf(b);
}

int32_t TCharStyleData::GetEncodings(const TCharStyleData* record, int16_t* out, int32_t room) {
    const int16_t* list = record ? record->encodings : kTranslatedEncodings;
    const int32_t count =
        record ? record->encodingCount : static_cast<int32_t>(std::size(kTranslatedEncodings));
    // The answer is the full count even when less is written: with 3 encodings and room for 2, two
    // are copied and 3 is returned. A negative room copies none, and a null out only asks for the
    // count.
    if (out) std::copy_n(list, std::clamp(room, 0, count), out);
    return count;
}

bool TCharStyleData::SetResolutionDependentAllowed(bool allowed) {
    if (resolutionDependentAllowed == allowed) return false;
    resolutionDependentAllowed = allowed;
    ReleaseCachedTables(true);
    keyRecords.clear();
    return true;
}

void TCharStyleData::SetLayoutRules(CTextLayoutRules* rules) {
    // The new reference is taken before the old one is dropped, so setting the same rules again
    // cannot free them in between.
    if (rules) rules->AddRef();
    if (layoutRules) layoutRules->Release();
    layoutRules = rules;
}

void TCharStyleData::ReleaseCachedTables(bool runtimeOnly) {
    for (TFMTable*& t : cachedTables)
        if (TFMTable* old = t; old && (!runtimeOnly || (old->Flags() & kMetricFlagRuntime))) {
            // The slot is emptied before the release, so the record never points at a table it no
            // longer holds.
            t = nullptr;
            old->Release();
        }
}

// Without make, an unknown key answers null; with it, a record for the key is added with its other
// value at 0.
TCharStyleKeyRecord* TCharStyleData::KeyRecord(int16_t key, bool make) {
    for (TCharStyleKeyRecord& r : keyRecords)
        if (r.key == key) return &r;
    if (!make) return nullptr;
    // The first record is taken again while no key was given to it.
    if (!keyRecords.empty() && keyRecords.front().key == 0) {
        keyRecords.front() = TCharStyleKeyRecord{key, 0};
        return &keyRecords.front();
    }
    keyRecords.push_back(TCharStyleKeyRecord{key, 0});
    return &keyRecords.back();
}
