/*
 * Makes, copies, compares and destroys the record that a character style owns, together with its
 * counted references to layout rules and cached metric tables. A static installer puts a table of
 * functions into gCharStyleOps, and the drawing code reaches the records through that hook. The
 * small functions in the unnamed namespace accept a null record and pass the rest on to the
 * members. References are balanced by hand with AddRef and Release, because the record has no
 * destructor that drops them.
 */
#include "text/layout_rules/char_style_data.h"

#include "core/kernel/script_services.h"
#include "graphics/values/char_style_hooks.h"
#include "graphics/values/font_metric_table.h"
#include "text/encodings/script_manager.h"
#include "text/layout_rules/text_layout_rules.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

TCharStyleData* CreateRecord() {
    return TCharStyleData::Init();
}

TCharStyleData* CopyRecord(const TCharStyleData* source) {
    return source ? TCharStyleData::Copy(*source) : nullptr;
}

bool AllowedOf(const TCharStyleData* record) {
    return record && record->resolutionDependentAllowed;
}

bool SetAllowed(TCharStyleData* record, bool allowed) {
    return record && record->SetResolutionDependentAllowed(allowed);
}

void SetRules(TCharStyleData* record, CTextLayoutRules* rules) {
    if (record) record->SetLayoutRules(rules);
}

// The entries are matched to the fields of TCharStyleOps by position, so the order here must
// follow that type.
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
    // The member-wise copy duplicates the raw pointers without counting them, so a pointer that is
    // kept needs its own AddRef; otherwise destroying both records would release one reference
    // twice.
    auto* copy = new TCharStyleData(source);
    if (copy->layoutRules) copy->layoutRules->AddRef();
    // Tables made from the installed font stay with the style that made them.
    for (TFMTable*& t : copy->cachedTables) {
        // There is no Release here, because the reference behind this pointer belongs to the
        // source record.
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
    const CTextLayoutRules* rulesA = a ? a->layoutRules : nullptr;
    const CTextLayoutRules* rulesB = b ? b->layoutRules : nullptr;
    return rulesA == rulesB && AllowedOf(a) == AllowedOf(b);
}

// With supported encodings 1, 2, 5 and own encoding 2, the list is 2, 1, 5, 0 and the answer is 3;
// the closing 0 is not counted. A room of 2 writes 2, 1 and no 0, and a null out just asks for the
// count.
int32_t TCharStyleData::GetEncodings(const TCharStyleData* record, int16_t* out, int32_t room) {
    // The style's own encoding first, then every other one the program supports, then 0.
    std::vector<int16_t> codes;
    if (record && record->encodingCount > 0) codes.push_back(record->encodings[0]);
    int32_t count = 0;
    const uint16_t* supported = CScriptManager::SupportedEncodings(&count);
    // The stored code is compared as unsigned, since a code of 0x8000 or more is negative as
    // int16_t and would never equal its supported twin.
    for (int32_t i = 0; i < count; ++i)
        if (codes.empty() || static_cast<uint16_t>(codes.front()) != supported[i])
            codes.push_back(static_cast<int16_t>(supported[i]));
    const auto listed = static_cast<int32_t>(codes.size());
    codes.push_back(0);
    if (out) std::copy_n(codes.begin(), std::clamp(room, 0, listed + 1), out);
    return listed;
}

bool TCharStyleData::SetResolutionDependentAllowed(bool allowed) {
    if (resolutionDependentAllowed == allowed) return false;
    resolutionDependentAllowed = allowed;
    ReleaseCachedTables(true);
    keyRecords.clear();
    return true;
}

void TCharStyleData::SetLayoutRules(CTextLayoutRules* rules) {
    // The new rules are counted before the old ones are released, so setting the same object again
    // cannot drop its last reference.
    if (rules) rules->AddRef();
    if (layoutRules) layoutRules->Release();
    layoutRules = rules;
}

void TCharStyleData::ReleaseCachedTables(bool runtimeOnly) {
    for (TFMTable*& t : cachedTables)
        if (TFMTable* old = t; old && (!runtimeOnly || (old->Flags() & kMetricFlagRuntime))) {
            t = nullptr;
            old->Release();
        }
}

// The pointer leads into the vector, so it holds until the next append or clear. A record made for
// key 0 is reused: a later call with key 7 and make turns that first record into key 7 with value
// 0.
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
