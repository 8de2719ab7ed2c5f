/*
 * Exercises the resource dictionary, the iterator over one resource type, the sharing of records
 * between items, and the error texts read from resources. The dictionary tests use small compiled
 * files whose tables map keys to resources: LoadDict reads the main program's table, and
 * AppendExtensions then lays the extensions' tables over it. The dictionary and the error texts
 * are static state, so tests load them before asking and clear them before loading anew. Most
 * checks compare one-letter contents, where the letter tells which module and id a resource came
 * from.
 */
#include "core/kernel/exception.h"
#include "core/resources/resource_iterator.h"
#include "core/kernel/resource_spec.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "tests/resources/resource_fixture.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"

#include <cstring>

namespace {

constexpr uint32_t kTypeData = ResType("DATA");

std::string Bytes(const RItem& item) {
    if (item.IsEmpty()) return "<none>";
    std::string s(static_cast<size_t>(item.Size()), '\0');
    item.Record()->Read(0, s.data(), item.Size());
    return s;
}

std::string Text(const CStr& s) {
    return s.ToUTF8();
}

// The main program has data 1-3 and a table; the extension "Ext" overrides key 0x10 and adds
// key 0x30.
class ResourceDictTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        // Keys 0x40 and 0x50 are entries that lead to no resource, one by its id 0 and one by
        // having no type. The string list behind 0x60 is not in this file but in the language file
        // below.
        Compile("Vorlano.rrc", {{kMainModuleName, R"(
resource 'DATA' 1
  u8 0x61
end
resource 'DATA' 2
  u8 0x62
end
resource 'RTbl' 700
  0x10 'DATA' 1
  0x20 'DATA' 2
  0x40 'DATA' 0
  0x50 none
  0x60 'Str#' 900
end
)"}});
        // Id 1 exists in both modules with different bytes. Key 0x30 must therefore give "x" from
        // this module and not "a", which shows that a table's ids are looked up in the module the
        // table belongs to.
        Compile("Ext.rrc", {{"Ext", R"(
resource 'DATA' 1
  u8 0x78
end
resource 'DATA' 5
  u8 0x79
end
resource 'RTbl' 800
  0x10 'DATA' 5
  0x30 'DATA' 1
end
)"}});
        Compile("EN/Localized.rrc", {{kMainModuleName, R"(
resource 'Str#' 900
  "first"
  "second"
end
)"}});
    }
};

TEST_F(ResourceDictTest, KeysNameResourcesAndLaterTablesOverride) {
    TResourceDict::LoadDict();
    EXPECT_EQ(Bytes(TResourceDict::Get(0x10)), "a");
    EXPECT_EQ(Bytes(TResourceDict::Get(0x20)), "b");
    EXPECT_EQ(Bytes(TResourceDict::Get(0x30)), "<none>");
    CDomain* ext = domains->Add("Ext");
    // Null stands for no cache, so the extension's table is read from its file.
    TResourceDict::AppendExtensions(nullptr);
    EXPECT_TRUE(TResourceDict::sExtensionsLoaded);
    EXPECT_EQ(Bytes(TResourceDict::Get(0x10)), "y"); // the extension's table came later
    EXPECT_EQ(Bytes(TResourceDict::Get(0x30)), "x");
    EXPECT_EQ(Bytes(TResourceDict::Get(0x20)), "b");
    TResSpec spec;
    // Given a specification, Get returns the resource's type and fills in where it was found; 0
    // means that the key names nothing.
    EXPECT_EQ(TResourceDict::Get(0x30, &spec), kTypeData);
    EXPECT_EQ(spec.id, 1);
    EXPECT_EQ(spec.domain, ext);
    EXPECT_EQ(spec.file, nullptr);
    // Id 0, an entry without type and an unknown key name nothing and leave spec alone.
    for (uint32_t key : {0x40u, 0x50u, 0x99u}) {
        // The id 7 is a marker: it is still there afterwards only if Get wrote nothing.
        TResSpec untouched{7, nullptr, nullptr};
        EXPECT_EQ(TResourceDict::Get(key, &untouched), 0u) << key;
        EXPECT_EQ(untouched.id, 7) << key;
        EXPECT_TRUE(TResourceDict::Get(key).IsEmpty()) << key;
    }
    // The old text makes it visible that GetString empties the string on failure instead of
    // leaving it alone.
    CStr s("stale");
    TResourceDict::GetString(0x60, 2, &s);
    EXPECT_EQ(Text(s), "second");
    TResourceDict::GetString(0x99, 1, &s);
    EXPECT_EQ(Text(s), "");
    TResourceDict::GetString(0x10, 1, &s); // not a string list
    EXPECT_EQ(Text(s), "");
    // An unloaded extension's entries go.
    TResourceDict::RemoveDomain(ext);
    EXPECT_EQ(Bytes(TResourceDict::Get(0x30)), "<none>");
    // The main program's entry for 0x10 doesn't come back: the extension's entry had replaced it,
    // and removing the domain leaves the key without any.
    EXPECT_EQ(Bytes(TResourceDict::Get(0x10)), "<none>");
    EXPECT_EQ(Bytes(TResourceDict::Get(0x20)), "b");
    TResourceDict::RemoveResource(0x20);
    EXPECT_EQ(Bytes(TResourceDict::Get(0x20)), "<none>");
}

TEST_F(ResourceDictTest, AnElementOfAModuleThatWentAwayNamesNothing) {
    TResourceDict::LoadDict();
    CDomain* ext = domains->Add("Ext");
    TResourceDict::AppendExtensions(nullptr);
    // The dictionary still has its entry for 0x30, but the domain it refers to is gone. Get has to
    // notice that and answer as for an unknown key, leaving the id 9 untouched.
    domains->Remove(ext); // without RemoveDomain
    TResSpec spec{9, nullptr, nullptr};
    EXPECT_EQ(TResourceDict::Get(0x30, &spec), 0u);
    EXPECT_EQ(spec.id, 9);
    EXPECT_TRUE(TResourceDict::Get(0x30).IsEmpty());
    EXPECT_EQ(Bytes(TResourceDict::Get(0x20)), "b");
}

TEST_F(ResourceDictTest, ASecondStartReadsTheDictionaryFromTheCache) {
    RItem cache;
    // An empty item in memory that AppendExtensions fills; its size above 0 is the sign that the
    // dictionary was stored.
    cache.New(0, 0);
    TResourceDict::LoadDict();
    domains->Add("Ext");
    TResourceDict::AppendExtensions(&cache);
    ASSERT_GT(cache.Size(), 0);
    const std::string first = Bytes(TResourceDict::Get(0x10)) + Bytes(TResourceDict::Get(0x30));

    // Next start: the same modules, the tables themselves now gone from the files.
    TResourceDict::FreeDict();
    domains->DropAll();
    // Ext.rrc is written again without its table but with the same data. The keys 0x10 and 0x30
    // can then only be known from the cache, while the bytes "y" and "x" still come from the file.
    Compile("Ext.rrc", {{"Ext", "resource 'DATA' 1\n u8 0x78\nend\nresource 'DATA' 5\n"
                                " u8 0x79\nend\n"}});
    TResourceDict::LoadDict();
    domains->Add("Ext");
    TResourceDict::AppendExtensions(&cache);
    EXPECT_EQ(Bytes(TResourceDict::Get(0x10)) + Bytes(TResourceDict::Get(0x30)), first);
    EXPECT_EQ(first, "yx");

    // A damaged cache is rebuilt from the tables.
    const uint8_t junk[] = {0x01, 0x02, 0x03};
    cache.Record()->Write(cache.Size() - 3, junk, 3);
    cache.SetSize(cache.Size() - 10, 0);
    TResourceDict::AppendExtensions(&cache);
    EXPECT_EQ(Bytes(TResourceDict::Get(0x20)), "b");
}

// Domains are walked one after the other, ids ascending within each. Id 1 appears twice, as a1 and
// x1, because an id in one domain doesn't hide the same id in another.
TEST_F(ResourceDictTest, TheIteratorWalksOneTypeOverTheDomains) {
    CDomain* ext = domains->Add("Ext");
    auto walk = [](TResourceIterator& it) {
        std::string seen;
        for (RItem item; it.PlusPlus(item);)
            seen += Bytes(item) + std::to_string(it.CurrentResId()) + " ";
        return seen;
    };
    TResourceIterator all(kTypeData, false);
    EXPECT_EQ(walk(all), "a1 b2 x1 y5 ");
    EXPECT_FALSE(all.More());
    all.Reset();
    EXPECT_TRUE(all.More());
    // Called after Reset and before the first step, so the walk starts at the extension.
    all.SkipBaseDomain();
    EXPECT_EQ(walk(all), "x1 y5 ");
    TResourceIterator one(kTypeData, ext, false);
    RItem item;
    // This step uses up x1, which is why the walk further down yields only "y5 ".
    ASSERT_TRUE(one.PlusPlus(item));
    EXPECT_EQ(one.CurrentDomain(), ext);
    EXPECT_EQ(one.CurrentResFileRef(), DomainResFile(ext));
    TResSpec spec;
    // The flag chooses how the origin is named: false gives the domain and a null file, true gives
    // the container and a null domain.
    one.GetCurResSpec(&spec, false);
    EXPECT_EQ(spec.domain, ext);
    EXPECT_EQ(spec.file, nullptr);
    one.GetCurResSpec(&spec, true);
    EXPECT_EQ(spec.file, DomainResFile(ext));
    EXPECT_EQ(spec.domain, nullptr);
    EXPECT_EQ(walk(one), "y5 ");
    TResourceIterator file(kTypeData, DomainResFile(BaseDomain()));
    EXPECT_EQ(walk(file), "a1 b2 ");
    // A removed domain's slot is passed over.
    domains->Remove(ext);
    TResourceIterator after(kTypeData, false);
    EXPECT_EQ(walk(after), "a1 b2 ");
}

TEST_F(ResourceDictTest, ResourceItemsKnowWhereTheyComeFromAndShareOneRecord) {
    RItem a(kTypeData, 1, static_cast<CDomain*>(nullptr));
    RItem b(kTypeData, 1, DomainResFile(BaseDomain()));
    ASSERT_FALSE(a.IsEmpty());
    TResSpec spec;
    a.GetResourceAccess(&spec);
    EXPECT_EQ(spec.id, 1);
    EXPECT_EQ(spec.domain, BaseDomain());
    EXPECT_EQ(a.ItemContainer(), ResFileContainer(DomainResFile(BaseDomain())));
    THandle h;
    // The byte is changed in the loaded copy that a and b share, so b reads "z" without having
    // been touched itself.
    a.Lock(&h, true);
    *h.Lock() = 'z';
    a.Unlock(&h, true);
    EXPECT_EQ(Bytes(a), "z");
    // One record per resource: its users share the loaded copy, and the file keeps its bytes.
    EXPECT_EQ(Bytes(b), "z");
    // Both users have to let go before the resource is read afresh. If either still held the
    // record, the next item would share the changed copy and give "z" instead of "a".
    a = RItem();
    b = RItem();
    EXPECT_EQ(Bytes(RItem(kTypeData, 1, static_cast<CDomain*>(nullptr))), "a");
    RItem memory;
    // An item made in memory comes from no resource, so the specification left from the call above
    // is overwritten with id 0 and no domain.
    memory.New(4, 0);
    memory.GetResourceAccess(&spec);
    EXPECT_EQ(spec.id, 0);
    EXPECT_EQ(spec.domain, nullptr);
    EXPECT_TRUE(RItem(kTypeData, 77, static_cast<CDomain*>(nullptr)).IsEmpty());
}

// A text is found only if its level is at least the level asked for. Code 0x80ABC028 has no entry
// and takes the family's 0x80ABC000 with level 12, so asking with 8 succeeds and with 13 fails.
// The general text answers up to 16.
TEST_F(ResourceTest, ErrorTextsComeFromTheResourcesWithTheFamilyFallback) {
    Compile("EN/Localized.rrc", {{kMainModuleName, R"(
resource 'ErrT' 700
  0x80ABC018 10 "exact en"
  0x80ABC000 12 "family en"
  0x80ABD018 20 "only en"
end
)"}});
    Compile("DE/Localized.rrc", {{kMainModuleName, R"(
resource 'ErrT' 700
  0x80ABC018 10 "genau"
end
)"}});
    auto text = [](uint32_t code, int level) {
        // The lookup hands over a reference that must be released, or null when no text qualifies.
        CStr* s = CErrorException::LookupError(static_cast<int32_t>(code), level);
        const std::string t = s ? s->ToUTF8() : "<none>";
        if (s) s->Release();
        return t;
    };
    CException::ClearErrorTexts();
    CException::LoadErrorTexts();
    EXPECT_EQ(text(0x80ABC018, 8), "exact en");
    EXPECT_EQ(text(0x80ABC028, 8), "family en"); // a sibling: the family's text
    EXPECT_EQ(text(0x80ABC028, 13), "<none>");   // the family's level is below 13
    EXPECT_EQ(text(0x80ABD018, 0), "only en");
    EXPECT_EQ(text(0x80ABF018, 16), "An unexpected error occurred.");
    EXPECT_EQ(text(0x80ABF018, 17), "<none>");
    // A language's resource stands for the English one as a whole.
    PinUILanguage("DE_CH");
    domains->DropAll();
    CException::ClearErrorTexts();
    CException::LoadErrorTexts();
    EXPECT_EQ(text(0x80ABC018, 8), "genau");
    // 0x80ABD018 has a text only in the English resource. The German one replaces that resource
    // entirely rather than entry by entry, so the general text is left.
    EXPECT_EQ(text(0x80ABD018, 0), "An unexpected error occurred.");
    CException::ClearErrorTexts();
}

TEST_F(ResourceTest, DamagedErrorTextsKeepTheEntriesBeforeTheDamage) {
    // Two entries announced, the second's text runs past the end.
    Compile("EN/Localized.rrc", {{kMainModuleName, R"(
resource 'ErrT' 700 fields
  i16 -32768
  u16 2
  u32 0x80ABE018  i8 9  str "whole"
  u32 0x80ABE028  i8 9  u8 0x7F 0x00 0x80
end
)"}});
    CException::ResetErrorTexts();
    CException::LoadErrorTexts();
    // The first entry is complete and must survive, even though reading the resource stops at the
    // second.
    CStr* whole = CErrorException::LookupError(static_cast<int32_t>(0x80ABE018), 0);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->ToUTF8(), "whole");
    whole->Release();
    CStr* cut = CErrorException::LookupError(static_cast<int32_t>(0x80ABE028), 17);
    EXPECT_EQ(cut, nullptr);
    CException::ResetErrorTexts();
}

} // namespace
