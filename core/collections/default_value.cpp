// Default values and their groups.
#include "core/collections/default_value.h"
#include "core/kernel/value.h"

namespace {

constexpr uint32_t kKindNibbleMask = 0xF0;
constexpr uint32_t kKindByReference = 0x40;

// Constant-initialised, so that setting it while the program loads needs no order.
TDefaultGroup::TInstaller sPendingInstaller = nullptr;

} // namespace

TDefaultGroup::TDefaultGroup() : TDoubleLinked(true) {}

void TDefaultGroup::SetPendingInstaller(TInstaller installer) {
    sPendingInstaller = installer;
}

void TDefaultGroup::RunPendingInstaller() {
    // Taken first: the installer reads the groups itself.
    if (TInstaller installer = sPendingInstaller) {
        sPendingInstaller = nullptr;
        installer();
    }
}

TDefaultValue* TDefaultGroup::First() const {
    RunPendingInstaller();
    if (IsAlone()) return nullptr;
    return static_cast<TDefaultValue*>(next);
}

TDefaultValue* TDefaultGroup::Next(const TDefaultValue* current) const {
    TDoubleLinked* n = current->next;
    if (!n || n == static_cast<const TDoubleLinked*>(this)) return nullptr;
    return static_cast<TDefaultValue*>(n);
}

TDefaultValue* TDefaultGroup::FindDefault(uint32_t property) const {
    for (TDefaultValue* d = First(); d; d = Next(d))
        if (d->Property() == property) return d;
    return nullptr;
}

bool TDefaultGroup::GetDefault(uint32_t property, TValue* into) const {
    const TDefaultValue* d = FindDefault(property);
    if (!d) return false;
    if (into) d->Get(into);
    return true;
}

TDefaultValue::TDefaultValue(uint32_t property, uint32_t type, uintptr_t value, int16_t size,
                             TDefaultGroup* group)
    : property(property), type(type), value(value), size(size) {
    if (group) AddBehindWithInit(group);
}

bool TDefaultValue::HeldByReference(uint32_t type) {
    return (type & kKindNibbleMask) == kKindByReference;
}

void TDefaultValue::Get(TValue* into) const {
    if (!HeldByReference()) {
        into->Set(type, static_cast<uint32_t>(value));
        return;
    }
    if (!value) {
        into->Set(kTypeEmpty, 0);
        return;
    }
    into->Set(type, reinterpret_cast<const void*>(value), size, false);
}
