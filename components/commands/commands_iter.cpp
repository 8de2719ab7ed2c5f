/*
 * Walks the template resources and picks out those that match a group and a constructor kind,
 * reading only the fixed header and the first word of the constructor record. The header check is
 * a static function of its own, so a template can also be tested without a walk.
 */
#include "components/commands/commands_iter.h"

#include "core/kernel/handle.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "runtime/application/shortcuts/shortcuts.h"

namespace {

// The header: the template class, d, the command tag and its group.
constexpr int32_t kDescriptorAt = 4;
constexpr int32_t kTagAt = 8;
constexpr int32_t kGroupAt = 12;
// The constructor record begins this far past d.
constexpr int32_t kConstructorRecordOffset = 6;

// Built byte by byte, so neither the host's byte order nor the alignment of `p` matters.
uint32_t Word(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

} // namespace

TCommandsIter::TCommandsIter(uint32_t group, uint32_t kind, uint16_t flags)
    : TResourceIterator(kResTypeTemplate, false), group(group), kind(kind), flags(flags) {}

// Writes `out` only after every check has passed.
bool TCommandsIter::ReadTemplate(const uint8_t* bytes, int32_t size, TCommandsIterData* out) {
    if (!bytes || size < kCommandTemplateHeader) return false;
    if ((Word(bytes) & kCommandTemplateClassMask) != kCommandTemplateClass) return false;
    const int32_t d = bytes[kDescriptorAt] | bytes[kDescriptorAt + 1] << 8;
    // With d = 10 the record starts at byte 16, and its four-byte kind needs a size of at least
    // 20.
    const int32_t record = d + kConstructorRecordOffset;
    if (record + 4 > size) return false;
    out->tag = Word(bytes + kTagAt);
    out->group = Word(bytes + kGroupAt);
    out->kind = Word(bytes + record);
    return true;
}

bool TCommandsIter::PlusPlus(TCommandsIterData* data) {
    RItem item;
    while (TResourceIterator::PlusPlus(item)) {
        TCommandsIterData found;
        bool read = false;
        if (!item.IsEmpty()) {
            THandle h;
            const int32_t size = item.Size();
            item.Lock(&h, false);
            const auto* bytes = static_cast<const uint8_t*>(h.Lock());
            read = bytes && ReadTemplate(bytes, size, &found);
            item.Unlock(&h, false);
        }
        item = RItem();
        // Unreadable templates are skipped, not reported; a group of 0 accepts every group, as a
        // kind of 0 does below.
        if (!read || (group != 0 && found.group != group)) continue;
        if (data) *data = found;
        // Only a true result means that `data` describes a match.
        if (kind == 0 || found.kind == kind) return true;
    }
    return false;
}
