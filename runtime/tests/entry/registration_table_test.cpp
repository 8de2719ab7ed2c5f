// The table of the program's registrations: that it gives no identifier to two things, that its
// identifiers follow the scheme, and that what the running program registers agrees with it.
#include "core/kernel/class_descriptor.h"
#include "core/kernel/identifier.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "runtime/entry/registration_table.h"
#include "core/number_text/scan_value_info.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Hex(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", id);
    return text;
}

std::string NameOf(const TRegDescriptor& d) {
    return d.name ? d.name : "struct " + Hex(d.id);
}

// The family blocks the main program gives out; a descriptor of the program outside them is
// not the program's (a test's own, or an extension's).
bool InProgramBlocks(uint32_t id) {
    static const std::pair<uint32_t, uint32_t> kBlocks[] = {
        {119, 590},     {700, 705},     {801, 930},     {1001, 1028},   {1104, 1198},
        {1506, 1507},   {1601, 1707},   {2100, 2103},   {10400, 10633}, {10700, 10770},
        {10900, 10959}, {11200, 11296}, {12201, 12290},
    };
    const uint32_t family = IdFamily(id);
    for (auto [first, last] : kBlocks)
        if (family >= first && family <= last) return true;
    return false;
}

// Keys that occur more than once, in the order of their second occurrence.
template <class Key>
std::vector<Key> Repeated(const std::vector<Key>& keys) {
    std::set<Key> seen;
    std::vector<Key> repeated;
    for (const Key& k : keys)
        if (!seen.insert(k).second) repeated.push_back(k);
    return repeated;
}

TEST(RegistrationTable, HoldsEveryKindInFull) {
    const std::pair<const char*, size_t> sizes[] = {
        {"descriptors", RegisteredDescriptors().size()},
        {"type managers", RegisteredTypeManagers().size()},
        {"converters", RegisteredConverters().size()},
        {"defaults", RegisteredDefaults().size()},
        {"property filters", RegisteredPropFilters().size()},
        {"file types", RegisteredFileTypes().size()},
        {"list filters", RegisteredListFilters().size()},
        {"style classes", RegisteredStyleClasses().size()},
        {"message handlers", RegisteredMessageHandlers().size()},
        {"text-to-value functions", RegisteredText2ValueOwners().size()},
        {"class factories", RegisteredFactoryClasses().size()},
        {"start-up actions", RegisteredStartupActions().size()},
    };
    const size_t expected[] = {673, 84, 38, 100, 18, 11, 7, 6, 4, 4, 36, 9};
    for (size_t i = 0; i < std::size(sizes); ++i)
        EXPECT_EQ(sizes[i].second, expected[i]) << sizes[i].first;

    std::map<TRegDefaultGroup, int> perGroup;
    for (const TRegDefault& d : RegisteredDefaults())
        ++perGroup[d.group];
    EXPECT_EQ(perGroup[TRegDefaultGroup::kDocument], 54);
    EXPECT_EQ(perGroup[TRegDefaultGroup::kGlobal], 22);
    EXPECT_EQ(perGroup[TRegDefaultGroup::kUI], 14);
    EXPECT_EQ(perGroup[TRegDefaultGroup::kPrint], 10);
    EXPECT_EQ(perGroup[TRegDefaultGroup::kSession], 0);
}

TEST(RegistrationTable, DescriptorIdsFollowTheScheme) {
    const auto irregular = IrregularDescriptorIds();
    std::set<uint32_t> irregularSeen;
    for (const TRegDescriptor& d : RegisteredDescriptors()) {
        const uint32_t own = d.isStruct ? StructId(IdFamily(d.id)) : ClassId(IdFamily(d.id));
        if (d.id == own) continue;
        EXPECT_NE(std::find(irregular.begin(), irregular.end(), d.id), irregular.end())
            << NameOf(d) << " " << Hex(d.id);
        irregularSeen.insert(d.id);
    }
    // Every exception the table announces is one that it uses.
    EXPECT_EQ(irregularSeen.size(), irregular.size());
}

TEST(RegistrationTable, EveryBaseIsADescriptorOfTheTable) {
    for (const TRegDescriptor& d : RegisteredDescriptors()) {
        if (d.baseId == 0 || d.baseId == kCObjectBaseTag) continue;
        const TRegDescriptor* base = FindRegisteredDescriptor(d.baseId);
        ASSERT_NE(base, nullptr) << NameOf(d) << " names base " << Hex(d.baseId);
        // A class derives from a class, a structure from a structure.
        EXPECT_EQ(base->isStruct, d.isStruct) << NameOf(d);
    }
    EXPECT_EQ(FindRegisteredDescriptor(kCObjectClassTag)->baseId, kCObjectBaseTag);
    EXPECT_EQ(FindRegisteredDescriptor(kCBaseClassTag)->baseId, 0u);
}

TEST(RegistrationTable, NoDescriptorIdIsGivenToTwoClassesButTheReportedClash) {
    std::vector<uint32_t> ids;
    for (const TRegDescriptor& d : RegisteredDescriptors())
        ids.push_back(d.id);
    std::vector<uint32_t> clashes;
    for (const TRegIdClash& c : RegisteredIdClashes()) {
        clashes.push_back(c.id);
        // The owner is the class the table lists first; the other one comes after it.
        std::vector<std::string> holders;
        for (const TRegDescriptor& d : RegisteredDescriptors())
            if (d.id == c.id) holders.push_back(NameOf(d));
        ASSERT_EQ(holders.size(), 2u) << Hex(c.id);
        EXPECT_EQ(holders[0], c.owner);
        EXPECT_EQ(holders[1], c.other);
        EXPECT_EQ(NameOf(*FindRegisteredDescriptor(c.id)), c.owner);
    }
    EXPECT_EQ(Repeated(ids), clashes);

    std::vector<std::string> names;
    for (const TRegDescriptor& d : RegisteredDescriptors())
        if (d.name) names.push_back(d.name);
    EXPECT_TRUE(Repeated(names).empty());
}

TEST(RegistrationTable, NoOtherIdentifierIsGivenToTwoThings) {
    std::vector<uint32_t> types;
    for (const TRegTypeManager& t : RegisteredTypeManagers())
        types.push_back(t.typeId);
    EXPECT_TRUE(Repeated(types).empty());

    // One converter pair stands twice, both times the same conversion of the kernel: the
    // second registration only hides the first.
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (const TRegConverter& c : RegisteredConverters()) {
        pairs.push_back({c.from, c.to});
    }
    const std::vector<std::pair<uint32_t, uint32_t>> twice = {{kTypeDouble, kTypeFixed}};
    EXPECT_EQ(Repeated(pairs), twice);

    std::vector<std::pair<TRegDefaultGroup, uint32_t>> defaults;
    for (const TRegDefault& d : RegisteredDefaults())
        defaults.push_back({d.group, d.property});
    EXPECT_TRUE(Repeated(defaults).empty());

    std::vector<std::pair<TRegFilterGroup, uint32_t>> filters;
    for (const TRegPropFilter& f : RegisteredPropFilters())
        filters.push_back({f.group, f.property});
    EXPECT_TRUE(Repeated(filters).empty());

    std::vector<std::string> extensions;
    for (const TRegFileType& f : RegisteredFileTypes()) {
        std::string e = f.extension;
        for (char& ch : e)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        extensions.push_back(e);
    }
    EXPECT_TRUE(Repeated(extensions).empty());

    std::vector<uint32_t> listFilters, messages, styleClasses, managers;
    for (const TRegListFilter& f : RegisteredListFilters())
        listFilters.push_back(f.id);
    for (const TRegMessageHandler& m : RegisteredMessageHandlers())
        messages.push_back(m.message);
    for (const TRegStyleClass& s : RegisteredStyleClasses())
        styleClasses.push_back(s.classId);
    for (const TRegDocuServiceManager& m : StaticDocuServiceManagers())
        managers.push_back(m.id);
    EXPECT_TRUE(Repeated(listFilters).empty());
    EXPECT_TRUE(Repeated(messages).empty());
    EXPECT_TRUE(Repeated(styleClasses).empty());
    EXPECT_TRUE(Repeated(managers).empty());

    std::vector<std::string> factories(RegisteredFactoryClasses().begin(),
                                       RegisteredFactoryClasses().end());
    std::vector<std::string> actions(RegisteredStartupActions().begin(),
                                     RegisteredStartupActions().end());
    EXPECT_TRUE(Repeated(factories).empty());
    EXPECT_TRUE(Repeated(actions).empty());
}

// An identifier of kind "class" that another kind of registration uses names the same class,
// never something else under the class's identifier.
TEST(RegistrationTable, ClassIdsUsedByOtherKindsAreClassesOfTheTable) {
    std::vector<std::pair<const char*, uint32_t>> uses;
    for (const TRegTypeManager& t : RegisteredTypeManagers())
        if (IdKind(t.typeId) == TIdKind::kClass) uses.push_back({"type manager", t.typeId});
    for (const TRegStyleClass& s : RegisteredStyleClasses()) {
        uses.push_back({"style class", s.styleClass});
        uses.push_back({"styled class", s.classId});
    }
    for (const TRegDocuServiceManager& m : StaticDocuServiceManagers())
        if (IdKind(m.id) == TIdKind::kClass) uses.push_back({"service manager", m.id});
    for (auto [what, id] : uses) {
        const TRegDescriptor* d = FindRegisteredDescriptor(id);
        ASSERT_NE(d, nullptr) << what << " " << Hex(id);
        EXPECT_FALSE(d->isStruct) << what << " " << Hex(id);
    }
    // A structure's own type id that has a manager is the structure's, so a manager of kind 0
    // within a family that a structure owns is that structure's manager.
    for (const TRegTypeManager& t : RegisteredTypeManagers()) {
        const TRegDescriptor* d = FindRegisteredDescriptor(t.typeId);
        if (d) {
            EXPECT_TRUE(d->isStruct || IdKind(t.typeId) == TIdKind::kClass) << Hex(t.typeId);
        }
    }
}

TEST(RegistrationTable, DefaultsCarryValuesOfTheirTypes) {
    for (const TRegDefault& d : RegisteredDefaults()) {
        switch (d.form) {
        case TRegValueForm::kDouble:
            EXPECT_EQ(d.type, kTypeDouble);
            break;
        case TRegValueForm::kColor:
            EXPECT_EQ(d.type, 0x84040u);
            break;
        case TRegValueForm::kPoint:
            EXPECT_EQ(d.type, 0x74040u);
            break;
        case TRegValueForm::kInline:
            if (d.type == kTypeBoolean) {
                EXPECT_LE(d.value, 1u) << Hex(d.property);
            }
            break;
        }
    }
    // The one boolean the number scanner reads: group digits, on unless the user says otherwise.
    auto defaults = RegisteredDefaults();
    auto grouping = std::find_if(defaults.begin(), defaults.end(),
                                 [](const TRegDefault& d) { return d.property == 0xB881A; });
    ASSERT_NE(grouping, defaults.end());
    EXPECT_EQ(grouping->group, TRegDefaultGroup::kGlobal);
    EXPECT_EQ(grouping->type, kTypeBoolean);
    EXPECT_EQ(grouping->value, 1u);
}

// ---- the running program against the table ----

std::vector<const TStruct*> ProgramDescriptors() {
    std::vector<const TStruct*> chain;
    for (const TStruct* d = TStruct::Head(); d; d = d->next)
        chain.push_back(d);
    return chain;
}

TEST(RegistrationTable, RegisteredDescriptorsAgreeWithTheTable) {
    std::set<uint32_t> registered;
    for (const TStruct* d : ProgramDescriptors()) {
        const TRegDescriptor* entry = FindRegisteredDescriptor(d->tag);
        if (!entry) {
            // A descriptor of the program's own blocks must be in the table.
            EXPECT_FALSE(InProgramBlocks(d->tag)) << "not in the table: " << Hex(d->tag);
            continue;
        }
        registered.insert(d->tag);
        EXPECT_EQ(d->baseTag, entry->baseId) << NameOf(*entry);
        EXPECT_EQ(d->version, entry->version) << NameOf(*entry);
    }
    // The object model's own root classes are among them.
    for (uint32_t root : {kCBaseClassTag, kCObjectClassTag})
        EXPECT_TRUE(registered.count(root)) << Hex(root);

    std::set<uint32_t> listed;
    for (const TRegDescriptor& d : RegisteredDescriptors())
        listed.insert(d.id);
    std::printf("[ table ] %zu of %zu descriptor ids registered; %zu wait for their subsystems\n",
                registered.size(), listed.size(), listed.size() - registered.size());
}

std::map<uint32_t, TTypeManager> ProgramTypeManagers() {
    // Oldest first, so that the newest registration of an id is the one kept.
    std::vector<const TTypeRegistrator*> ring;
    for (TDoubleLinked* n = TTypeRegistrator::sTypeRegistrators.next;
         n && n != &TTypeRegistrator::sTypeRegistrators; n = n->next)
        ring.push_back(static_cast<const TTypeRegistrator*>(n));
    std::map<uint32_t, TTypeManager> managers;
    for (auto it = ring.rbegin(); it != ring.rend(); ++it)
        managers[(*it)->typeId] = (*it)->manager;
    return managers;
}

TEST(RegistrationTable, RegisteredTypeManagersAgreeWithTheTable) {
    const std::map<std::string, TTypeManager> known = {
        {"NULLTypeManager", &NULLTypeManager},
        {"IntegerTypeManager", &IntegerTypeManager},
        {"FixedTypeManager", &FixedTypeManager},
        {"TNumTypeManager", &TNumTypeManager},
        {"TFloat32TypeManager", &TFloat32TypeManager},
        {"TValueManager", &TValueManager},
        {"UnicodeTextTypeManager", &UnicodeTextTypeManager},
        {"RefusingTypeManager", &RefusingTypeManager},
        {"CStrTypeManager", &CStrTypeManager},
        {"ValueListTypeManager", &ValueListTypeManager},
        {"MessageAttributesTypeManager", &MessageAttributesTypeManager},
        {"ScanValueInfoTypeManager", &ScanValueInfoTypeManager},
    };
    const auto program = ProgramTypeManagers();
    size_t registered = 0;
    for (const TRegTypeManager& t : RegisteredTypeManagers()) {
        auto found = program.find(t.typeId);
        // The object model is built: every manager it owns is registered.
        if (t.subsystem == 1) {
            EXPECT_NE(found, program.end()) << Hex(t.typeId);
        }
        if (found == program.end()) continue;
        ++registered;
        if (t.manager && known.count(t.manager)) {
            EXPECT_EQ(found->second, known.at(t.manager)) << Hex(t.typeId) << " " << t.manager;
        }
    }
    for (const auto& entry : program) {
        const uint32_t typeId = entry.first;
        const bool listed =
            std::any_of(RegisteredTypeManagers().begin(), RegisteredTypeManagers().end(),
                        [typeId](const TRegTypeManager& t) { return t.typeId == typeId; });
        EXPECT_TRUE(listed || !InProgramBlocks(typeId)) << "not in the table: " << Hex(typeId);
    }
    std::printf("[ table ] %zu of %zu type managers registered\n", registered,
                RegisteredTypeManagers().size());
}

TEST(RegistrationTable, RegisteredConvertersAgreeWithTheTable) {
    // The hash table takes the converters out of their list; give them back to walk it.
    const bool hashed = TConverterRegistrator::HashTableBuilt();
    if (hashed) TConverterRegistrator::FreeHashTable();
    std::map<std::pair<uint32_t, uint32_t>, int> program;
    for (TConverterRegistrator* r = TConverterRegistrator::sConverterRegistrators; r; r = r->next)
        ++program[{r->from, r->to}];
    if (hashed) TConverterRegistrator::BuildHashTable();

    std::map<std::pair<uint32_t, uint32_t>, int> table;
    for (const TRegConverter& c : RegisteredConverters())
        ++table[{c.from, c.to}];
    size_t registered = 0;
    for (const TRegConverter& c : RegisteredConverters()) {
        auto found = program.find({c.from, c.to});
        if (c.subsystem == 1) {
            EXPECT_NE(found, program.end()) << Hex(c.from) << ">" << Hex(c.to);
        }
        if (found != program.end()) ++registered;
    }
    for (const auto& [pair, count] : program) {
        auto listed = table.find(pair);
        if (listed != table.end()) {
            EXPECT_EQ(count, listed->second) << Hex(pair.first) << ">" << Hex(pair.second);
            continue;
        }
        EXPECT_FALSE(InProgramBlocks(pair.first) && InProgramBlocks(pair.second))
            << "not in the table: " << Hex(pair.first) << ">" << Hex(pair.second);
    }
    std::printf("[ table ] %zu of %zu converters registered\n", registered,
                RegisteredConverters().size());
}

// The manager the table names for the settings records: an older record widens to the full
// one, and a stored record swaps field by field.
TEST(RegistrationTable, SettingsRecordsConvertThroughTheirManager) {
    TScanValueInfo sylk(true);
    TValue old;
    old.Set(kTypeScanValueInfoOld, &sylk, kScanValueInfoOldSize, false);
    TValue* full = old.Convert(kTypeScanValueInfo);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->typeId, kTypeScanValueInfo);
    ASSERT_EQ(full->size, kScanValueInfoSize);
    TScanValueInfo expected;
    ExpandOldScanValueInfo(reinterpret_cast<const uint8_t*>(&sylk), &expected);
    EXPECT_EQ(
        std::memcmp(reinterpret_cast<const void*>(full->payload), &expected, kScanValueInfoSize),
        0);
    full->Release();

    uint8_t bytes[kScanValueInfoSize] = {};
    bytes[8] = 1;  // a 16-bit field
    bytes[92] = 2; // a 32-bit field
    TSwapBlock swap{bytes, 0, kTypeScanValueInfo, kScanValueInfoSize, 0};
    EXPECT_EQ(ScanValueInfoTypeManager(kOpSwapOne, &swap), kManagerHandled);
    EXPECT_EQ(bytes[9], 1);
    EXPECT_EQ(bytes[95], 2);
}

} // namespace
