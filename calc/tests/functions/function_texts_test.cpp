// The function groups' descriptions as the build compiles them, in every user-interface
// language: each language describes the same functions alike (tags, names, argument kinds,
// flags, categories, forms of call) in its own words, and the program's group answers the texts
// of the language the program runs in.
#include "calc/functions/builtin_function_tags.h"
#include "calc/functions/function_aliases.h"
#include "calc/functions/calc_function_group.h"
#include "calc/functions/function_category_list.h"
#include "calc/functions/function_group_desc.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/function_name_list.h"
#include "core/kernel/item_bytes.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The descriptions: the program's own groups and the extensions' (module, resource number).
struct TGroupResource {
    const char* module; // null: the main program
    int16_t id;
};
constexpr uint32_t kCategoryMathematicalForTest = 0x4D617468; // 'Math'

// The order ties the two halves of the comparison together: the English descriptions are kept in a
// vector and matched with a translation by their place in this table.
constexpr TGroupResource kGroups[] = {
    {nullptr, 4501},      {nullptr, 4502},    {"datecalc", 3060},    {"eurocalc", 3061},
    {"serialcalc", 3062}, {"Pagereel", 3063}, {"Spreadsheet", 5520},
};

// The program's and the extensions' resources read in one language while it lives.
class TLanguageResources {
public:
    // The language is pinned before the domains are made, since pinned is declared ahead of them
    // and the domains are created in the body. Resources opened earlier could be read in another
    // language.
    explicit TLanguageResources(const std::string& language) : pinned(language) {
        domains = std::make_unique<TTestDomainList>(ProgramResourceFolder());
    }
    // Closes the domains while the language is still pinned. The pin is a member and goes after
    // this body has run, so the language doesn't change under open resources.
    ~TLanguageResources() { domains.reset(); }
    CDomain* Base() { return domains->BaseDomain(); }
    // A group of an extension first has its module added as a domain, while the program's own are
    // read from the base domain. A description that can't be read is reported as a failure but
    // still returned, so the comparisons that follow see whatever was filled in.
    TFunctionGroupDesc Read(const TGroupResource& g) {
        CDomain* domain = g.module ? domains->Add(g.module, TestBuildPath("program/Resources"))
                                   : domains->BaseDomain();
        const std::vector<uint8_t> bytes = ItemBytes(RItem(kResTypeFunctionGroup, g.id, domain));
        TFunctionGroupDesc desc;
        EXPECT_TRUE(
            TFunctionGroupDesc::Read(bytes.data(), static_cast<int32_t>(bytes.size()), &desc));
        return desc;
    }

private:
    struct TPinned {
        explicit TPinned(const std::string& language) { PinUILanguage(language); }
        // Runs after the domains are gone, because members are destroyed in the reverse of their
        // order of declaration.
        ~TPinned() { PinUILanguage(""); }
    } pinned;
    std::unique_ptr<TTestDomainList> domains;
};

// English is the measure for the other three languages. What formulas and stored documents depend
// on must be equal, while titles and descriptions must differ.
TEST(FunctionTextsTest, EveryLanguageDescribesTheSameFunctionsInItsOwnWords) {
    std::vector<TFunctionGroupDesc> english;
    {
        // Read in a block of its own, so that these resources are closed and the pin is taken back
        // before the next language is pinned. The descriptions are used long after that.
        TLanguageResources resources("EN");
        for (const TGroupResource& g : kGroups)
            english.push_back(resources.Read(g));
    }
    for (const char* language : {"DE", "FR", "NL"}) {
        TLanguageResources resources(language);
        for (size_t n = 0; n < std::size(kGroups); ++n) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(kGroups[n].id));
            const TFunctionGroupDesc translated = resources.Read(kGroups[n]);
            const TFunctionGroupDesc& en = english[n];
            EXPECT_EQ(translated.groupId, en.groupId);
            EXPECT_EQ(translated.flags, en.flags);
            EXPECT_NE(translated.title.ToUTF16(), en.title.ToUTF16()) << "translated";
            // Stops the test on different sizes, because the loop below indexes both vectors with
            // one counter. The functions and their count are guarded the same way.
            ASSERT_EQ(translated.categories.size(), en.categories.size());
            for (size_t c = 0; c < en.categories.size(); ++c)
                EXPECT_EQ(translated.categories[c].tag, en.categories[c].tag);
            ASSERT_EQ(translated.functions.size(), en.functions.size());
            // Two empty lists would be equal too, and the loop would then check nothing.
            EXPECT_GT(en.functions.size(), 0u);
            size_t sameDescriptions = 0;
            for (size_t f = 0; f < en.functions.size(); ++f) {
                const TFunctionRecord& a = translated.functions[f];
                const TFunctionRecord& b = en.functions[f];
                SCOPED_TRACE(b.name.ToUTF8());
                EXPECT_EQ(a.tag, b.tag);
                EXPECT_EQ(a.name.ToUTF16(), b.name.ToUTF16()) << "formulas read alike";
                EXPECT_EQ(a.sylkName.ToUTF16(), b.sylkName.ToUTF16());
                EXPECT_EQ(a.callName.ToUTF16(), b.callName.ToUTF16());
                EXPECT_EQ(a.kinds, b.kinds);
                EXPECT_EQ(a.repeat, b.repeat);
                EXPECT_EQ(a.eager, b.eager);
                EXPECT_EQ(a.flags, b.flags);
                EXPECT_EQ(a.categories, b.categories);
                // Only the number of call forms is compared, as their texts name the arguments in
                // each language.
                ASSERT_EQ(a.variants.size(), b.variants.size());
                EXPECT_FALSE(a.description.IsEmpty());
                // Equal descriptions are counted and judged once after the loop, which gives one
                // failure for a group left untranslated and not one for each function.
                if (a.description.ToUTF16() == b.description.ToUTF16()) ++sameDescriptions;
            }
            EXPECT_EQ(sameDescriptions, 0u) << "every description translated";
        }
    }
}

// The program's group, made in a language, names its functions alike and describes them in
// that language.
TEST(FunctionTextsTest, TheProgramsGroupAnswersTheTextsOfTheProgramsLanguage) {
    const struct {
        const char* language;
        const char16_t* call;
        const char16_t* description;
        const char16_t* category;
    } cases[] = {
        {"EN", u"SUM(number1; number2; ...)", u"The sum of the values.", u"Mathematical"},
        {"DE", u"SUM(Zahl1; Zahl2; ...)", u"Die Summe der Werte.", u"Mathematik"},
        {"FR", u"SUM(nombre1; nombre2; ...)", u"La somme des valeurs.", u"Mathématiques"},
        {"NL", u"SUM(getal1; getal2; ...)", u"De som van de waarden.", u"Wiskunde"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Must come before Install, which makes the group from the resources of the language
        // pinned at that moment.
        TLanguageResources resources(c.language);
        CCalcFunctionGroup::Install();
        const CStr name(u"SUM");
        CFunctionNameList* names = CFunctionNameList::Complete();
        // Numbers in the list start at 1, and 0 means the name isn't known.
        const int32_t index = names->LookupName(&name);
        ASSERT_GT(index, 0);
        CFunctionGroup* group = nullptr;
        uint32_t function = 0;
        ASSERT_TRUE(names->Function(index, &group, &function));
        EXPECT_EQ(function, kFnSum);
        CStr text;
        int32_t selStart = 0, selEnd = 0;
        ASSERT_TRUE(group->GetFunctionCallText(kFnSum, 1, &text, &selStart, &selEnd));
        EXPECT_EQ(text.ToUTF16(), c.call);
        // "SUM(" takes four characters, so the selection starts at offset 4, on the first
        // argument, whatever that is called in the language.
        EXPECT_EQ(selStart, 4);
        ASSERT_TRUE(group->FuncDescText(kFnSum, &text));
        EXPECT_EQ(text.ToUTF16(), c.description);
        EXPECT_TRUE(group->InCategory(kFnSum, kCategoryMathematicalForTest));
        CFunctionCategoryList* categories = CFunctionCategoryList::Complete();
        // The category is found by its tag, which is the same in each language, and its title is
        // then compared with the translated word.
        const int32_t at = categories->Lookup(kCategoryMathematicalForTest);
        ASSERT_GT(at, 0);
        ASSERT_NE(categories->Title(at, &text), nullptr);
        EXPECT_EQ(text.ToUTF16(), c.category);
        // The group and the three lists outlive this round unless they are closed, and the next
        // language would then meet the texts of this one. It is done while resources still holds
        // the domains open.
        CCalcFunctionGroup::Uninstall();
        CFunctionCategoryList::Close();
        CFunctionNameList::Close();
        CFunctionGroupList::Close();
    }
}

// The aliases the program brings: the language's other names of functions, and the SYLK names
// of other programs, each find the function it stands for in the language that brings it, and
// another language's names find none.
TEST(FunctionTextsTest, TheProgramsAliasesFindTheirFunctionsInTheirLanguage) {
    constexpr int16_t kNameAliases = 4510, kSylkAliases = 4511;
    const struct {
        // English has no names of its own here, shown by the null. DE_CH is in the table to see
        // that a regional variant gets German names as well.
        const char* language;
        const char16_t* own;     // an alias of the language
        const char16_t* foreign; // another language's
    } cases[] = {
        {"EN", nullptr, u"SUMME"},  {"DE", u"SUMME", u"SOMME"}, {"DE_CH", u"MITTELWERT", u"SOM"},
        {"FR", u"SOMME", u"SUMME"}, {"NL", u"SOM", u"SUMME"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        TLanguageResources resources(c.language);
        CCalcFunctionGroup::Install();
        CFunctionNameList* names = CFunctionNameList::Complete();
        for (const int16_t id : {kNameAliases, kSylkAliases}) {
            const std::vector<uint8_t> bytes =
                ItemBytes(RItem(kResTypeFunctionAliases, id, resources.Base()));
            TFunctionAliases aliases;
            const bool read =
                TFunctionAliases::Read(bytes.data(), static_cast<int32_t>(bytes.size()), &aliases);
            // The SYLK aliases must be readable in each language, the name aliases just where the
            // table gives an own name. For English the read of the names is expected to fail.
            EXPECT_EQ(read, id == kSylkAliases || c.own != nullptr);
            EXPECT_EQ(aliases.sylk, id == kSylkAliases);
            // A failed read must leave no pairs behind, so the loop below has nothing to do in
            // that case.
            EXPECT_EQ(aliases.pairs.empty(), !read);
            for (const auto& [alias, target] : aliases.pairs) {
                SCOPED_TRACE(CStr(alias.c_str()).ToUTF8());
                const CStr a(alias.c_str()), t(target.c_str());
                // Alias and target are names of the same kind, so a SYLK alias is looked up among
                // the SYLK names and a plain one among the function names. Mixing the two could
                // miss the target.
                const int32_t index =
                    aliases.sylk ? names->LookupSylkName(&t) : names->LookupName(&t);
                EXPECT_GT(index, 0) << "the target is a function";
                // Finding something isn't enough: the alias must give the very number its target
                // has. In German, SUMME has to lead to the function its pair names.
                EXPECT_EQ(aliases.sylk ? names->LookupSylkName(&a) : names->LookupName(&a), index);
            }
        }
        if (c.own) {
            const CStr own(c.own);
            EXPECT_GT(names->LookupName(&own), 0);
        }
        const CStr foreign(c.foreign);
        // For example, SUMME finds a function in German and must give 0 in English, French and
        // Dutch. It would also fail if aliases of an earlier round were still in the lists.
        EXPECT_EQ(names->LookupName(&foreign), 0);
        // Aliases live on in the name list, so it is closed with the others before the next
        // language installs the group again.
        CCalcFunctionGroup::Uninstall();
        CFunctionCategoryList::Close();
        CFunctionNameList::Close();
        CFunctionGroupList::Close();
    }
}

} // namespace
