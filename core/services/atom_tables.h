// The atom tables behind IStringAtoms and INameAtoms. XStringAtoms may be a member of an
// aggregate; XNameAtoms stands alone. Both are published through class factories, so code
// outside the tests reaches them through the service registry rather than this header.
#pragma once

#include "core/services/atoms.h"
#include "core/kernel/interface_impl.h"

namespace Sorvex {

// The string table. Standing alone it is made with one reference and freed when the last goes;
// as a member of an aggregate it counts on the aggregate.
class XStringAtoms final : public XAggregatable<TInterfaceList<IStringAtoms>> {
public:
    explicit XStringAtoms(IVLUnknown* outerObject = nullptr);

    uint32_t Atomize(const CStr* text) override;
    CStr* GetString(uint32_t atom, CStr* out) override;
    uint32_t Lookup(const CStr* text) override;
    bool Equal(uint32_t a, uint32_t b, uint16_t flags) override;
    int16_t Compare(uint32_t a, uint32_t b) override;

    uint32_t Count() const;

private:
    ~XStringAtoms() override;
    struct TTable;
    // The stored text of an atom from 1 to Count(); others throw.
    const CStr& Stored(uint32_t atom) const;

    TTable* table;
};

// The name table. Made with one reference; freed when the last goes.
class XNameAtoms final : public XBase<TInterfaceList<INameAtoms>> {
public:
    XNameAtoms();

    uint32_t Atomize(const std::string& name) override;
    std::string* GetName(std::string* out, uint32_t atom) override;
    uint32_t Lookup(const std::string& name) override;

    uint32_t Count() const;

private:
    ~XNameAtoms() override;
    struct TTable;

    TTable* table;
};

} // namespace Sorvex
