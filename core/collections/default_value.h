// Default values of properties: static TDefaultValue records linked into static TDefaultGroup
// rings. A property that an object does not store answers the default of its group. Both are
// registrations built before the program runs, in any order.
#pragma once

#include "core/kernel/double_linked.h"

#include <cstdint>

class TValue;
class TDefaultValue;

class TDefaultGroup : public TDoubleLinked {
public:
    // The keep-links form: defaults linked before the group was constructed stay in it.
    TDefaultGroup();
    TDefaultGroup(const TDefaultGroup&) = delete;
    TDefaultGroup& operator=(const TDefaultGroup&) = delete;

    // The most recently linked default of the property into `into` (when given); false when
    // the group has none.
    bool GetDefault(uint32_t property, TValue* into) const;
    TDefaultValue* FindDefault(uint32_t property) const;

    // Walking the defaults, newest first: null at the end.
    TDefaultValue* First() const;
    TDefaultValue* Next(const TDefaultValue* current) const;

    // The program's own table of defaults is filled into its groups once every static
    // registration of the program is in place, so that a key a module registers itself keeps
    // the module's record: the program sets the installer while it loads, and it runs once,
    // at the first reading of any group or when RunPendingInstaller is called (before
    // extension modules add theirs), whichever comes first.
    using TInstaller = void (*)();
    static void SetPendingInstaller(TInstaller installer);
    static void RunPendingInstaller();
};

class TDefaultValue : public TDoubleLinked {
public:
    // For a type held by reference, `value` is the address of `size` bytes of constant data
    // (null: no value of its own); for any other type, the value itself.
    TDefaultValue(uint32_t property, uint32_t type, uintptr_t value, int16_t size,
                  TDefaultGroup* group);
    TDefaultValue(const TDefaultValue&) = delete;
    TDefaultValue& operator=(const TDefaultValue&) = delete;

    uint32_t Property() const { return property; }
    uint32_t Type() const { return type; }
    uintptr_t Data() const { return value; }
    int16_t Size() const { return size; }
    bool HeldByReference() const { return HeldByReference(type); }
    // Whether a default of the type records the address of its data rather than the value.
    static bool HeldByReference(uint32_t type);
    // Whether the default carries a value: data for a block type, a non-zero value otherwise.
    bool HasOwnValue() const { return value != 0; }
    // The default as a value.
    void Get(TValue* into) const;

private:
    uint32_t property;
    uint32_t type;
    uintptr_t value;
    int16_t size;
};
