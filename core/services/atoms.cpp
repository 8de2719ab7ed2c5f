#include "core/services/atoms.h"

#include "core/services/atom_tables.h"
#include "core/services/class_factory.h"
#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "core/kernel/temp_ref.h"

#include <unordered_map>
#include <vector>

namespace Sorvex {

namespace {

constexpr int32_t kWholeString = 0x7FFFFFFF;

// Room for one more atom before a text is entered, so that a failed growth leaves the table's
// indexes alike; the room doubles, since growing by one each time made n new texts cost n^2.
template <class T>
void ReserveOneMore(std::vector<T>& atoms) {
    if (atoms.size() == atoms.capacity()) atoms.reserve(atoms.size() * 2 + 16);
}

// CStr hashes characters, not stored bytes: a text in any encoding hashes as its UTF-16 copy.
// The whole text counts: the short hash stops at the first space and combines the units by
// exclusive or, so names that differ in their order or after a space (a thousand faces of
// the same family) would all share one bucket and every new text would be compared with all.
uint32_t HashOf(const CStr& text) {
    return text.HashWholeText(0);
}

} // namespace

// ---- string atoms ----

struct XStringAtoms::TTable {
    // Atoms by the hash of their text; the texts themselves in the atom vector.
    std::unordered_multimap<uint32_t, uint32_t> byHash;
    std::vector<CStr*> atoms; // atom n at n - 1; the table's own copies

    uint32_t Find(const CStr& text) const {
        auto [first, last] = byHash.equal_range(HashOf(text));
        for (auto it = first; it != last; ++it)
            if (atoms[it->second - 1]->Equal(text, 0)) return it->second;
        return 0;
    }
};

XStringAtoms::XStringAtoms(IVLUnknown* outerObject)
    : XAggregatable(outerObject), table(new TTable) {}

XStringAtoms::~XStringAtoms() {
    for (CStr* s : table->atoms)
        s->Release();
    delete table;
}

uint32_t XStringAtoms::Count() const {
    return static_cast<uint32_t>(table->atoms.size());
}

const CStr& XStringAtoms::Stored(uint32_t atom) const {
    if (atom == 0 || atom > Count()) ThrowError(kStatusUnknownAtom);
    return *table->atoms[atom - 1];
}

uint32_t XStringAtoms::Atomize(const CStr* text) {
    if (!text) ThrowError(kStatusMissing);
    if (const uint32_t found = table->Find(*text)) return found;
    CStr* copy = CStr::Create(*text);
    try {
        if (copy->Encoding() != kStrEncodingUTF16) copy->ConvertToUnicode();
        ReserveOneMore(table->atoms);
        table->byHash.emplace(HashOf(*copy), Count() + 1);
    } catch (...) {
        copy->Release();
        throw;
    }
    table->atoms.push_back(copy);
    return Count();
}

CStr* XStringAtoms::GetString(uint32_t atom, CStr* out) {
    if (atom == 0) {
        if (out) out->Delete(1, kWholeString);
        return nullptr;
    }
    const CStr& stored = Stored(atom);
    if (!out) return CStr::Create(stored);
    *out = stored;
    return out;
}

uint32_t XStringAtoms::Lookup(const CStr* text) {
    return text ? table->Find(*text) : 0;
}

bool XStringAtoms::Equal(uint32_t a, uint32_t b, uint16_t flags) {
    if (a == 0 || b == 0) return a == b;
    return Stored(a).Equal(Stored(b), flags);
}

int16_t XStringAtoms::Compare(uint32_t a, uint32_t b) {
    if (a == 0) return b == 0 ? 1 : 2;
    if (b == 0) return 4;
    return static_cast<int16_t>(Stored(a).Compare(Stored(b)));
}

// ---- name atoms ----

struct XNameAtoms::TTable {
    // The map's keys are the stored names; its nodes never move, so the atom vector may point
    // at them.
    std::unordered_map<std::string, uint32_t> byName;
    std::vector<const std::string*> atoms;
};

XNameAtoms::XNameAtoms() : table(new TTable) {}

XNameAtoms::~XNameAtoms() {
    delete table;
}

uint32_t XNameAtoms::Count() const {
    return static_cast<uint32_t>(table->atoms.size());
}

uint32_t XNameAtoms::Atomize(const std::string& name) {
    auto found = table->byName.find(name);
    if (found != table->byName.end()) return found->second;
    ReserveOneMore(table->atoms);
    auto made = table->byName.emplace(name, Count() + 1).first;
    table->atoms.push_back(&made->first);
    return Count();
}

std::string* XNameAtoms::GetName(std::string* out, uint32_t atom) {
    if (!out) ThrowError(kStatusMissing);
    if (atom > Count()) ThrowError(kStatusUnknownAtom);
    if (atom == 0)
        out->clear();
    else
        *out = *table->atoms[atom - 1];
    return out;
}

uint32_t XNameAtoms::Lookup(const std::string& name) {
    auto found = table->byName.find(name);
    return found == table->byName.end() ? 0 : found->second;
}

// ---- the program's tables ----

namespace {

// The class factories of both tables; the string table's may make aggregate members. The
// registry makes the program's name table from the last one when it is first asked for.
TSorvexAggregatableClassFactoryCreater<XStringAtoms> sStringAtomsCreater(CLSID_XStringAtoms);
TSorvexClassFactoryCreater<XNameAtoms> sNameAtomsCreater(CLSID_XNameAtoms);
TSorvexClassFactoryCreater<XNameAtoms> sNameAtomsServiceCreater(kNameAtomsServiceId);

ISorvexServiceRegistry* AcquireRegistry() {
    return static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
}

} // namespace

IVLUnknown* AcquireProgramNameAtoms(const TGUID& iid) {
    TempRef<ISorvexServiceRegistry> registry(AcquireRegistry());
    if (!registry) return nullptr;
    return registry->AcquireService(kNameAtomsServiceId, iid);
}

} // namespace Sorvex

namespace {

// The program's string table, kept with one reference until it is let go or the process ends.
struct TStringAtomsHolder {
    Sorvex::IStringAtoms* table = nullptr;
    void Clear() {
        if (Sorvex::IStringAtoms* old = table) {
            table = nullptr;
            old->Release();
        }
    }
    ~TStringAtomsHolder() { Clear(); }
} sStringAtoms;

} // namespace

Sorvex::IStringAtoms* AcquireStringAtoms() {
    if (sStringAtoms.table) return sStringAtoms.table;
    TempRef<ISorvexServiceRegistry> registry(Sorvex::AcquireRegistry());
    if (!registry) ThrowError(kStatusMissing);
    auto* table = static_cast<Sorvex::IStringAtoms*>(
        registry->AcquireService(Sorvex::CLSID_XStringAtoms, Sorvex::IID_IStringAtoms));
    if (!table) ThrowError(kStatusMissing);
    sStringAtoms.table = table;
    return table;
}

void ReleaseStringAtoms() {
    sStringAtoms.Clear();
}
