// The words of format pictures in the local notation, in the user's language: read and written
// in that language's words, compiled to the same picture as the neutral words give.
#include "calc/format/complete_picture.h"
#include "calc/format/picture_words.h"
#include "calc/parser/scanner_operator_table.h"
#include "calc/tests/format/picture_test_support.h"
#include "core/kernel/module_resources.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "host/files/program_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>
#include <map>

namespace {

using picture_test::PictureBytes;
using picture_test::TPicturePtr;

// The program's resource files read in one language while it lives.
class TLanguageResources {
public:
    explicit TLanguageResources(const char* language) : pinned(language) {}

private:
    // Members are built in declaration order and destroyed in reverse, so the language is pinned
    // before the domain list is built from the resource folder, and the pin is lifted only after
    // that list is gone. Pinning in the constructor's body would come too late, as the domain list
    // would already exist by then.
    struct TPinned {
        explicit TPinned(const char* language) { PinUILanguage(language); }
        ~TPinned() { PinUILanguage(""); }
    } pinned;
    TTestDomainList domains{ProgramResourceFolder()};
};

// Passes no document, so these pictures depend on the words alone. Notation 0 is the local one, 1
// the neutral one; the caller owns the result through the pointer.
TPicturePtr CompileIn(const char16_t* text, uint16_t notation) {
    CStr str(text);
    return TPicturePtr(TCompletePicture::CompilePictFormat(&str, notation, nullptr));
}

std::u16string Written(const TCompletePicture* picture, uint16_t flags) {
    CStr out;
    TCompletePicture::DecompilePictFormat(picture, &out, flags, nullptr);
    return out.ToUTF16();
}

// A written picture without the quotes around its literal characters.
std::u16string Unquoted(std::u16string text) {
    // Drops each double quote, including those typed around literal text, so an expected text that
    // has quotes must go through here as well: "n="Standaard becomes n=Standaard on both sides.
    std::erase(text, u'"');
    return text;
}

class PictureWordsTest : public KernelTest {};

// The resource files in use, counting how often each operator table is asked for, while it
// lives.
class TCountingResources final : public IResourceFiles {
public:
    // Installing this object hands back the one in use before, which is kept both to forward every
    // call to and to put back at the end. Nested instances must therefore go in reverse order of
    // their making.
    TCountingResources() : real(SetResourceFiles(this)) {}
    ~TCountingResources() { SetResourceFiles(real); }
    // A copy would put the earlier resource files back a second time when destroyed, while the
    // first object still counts.
    TCountingResources(const TCountingResources&) = delete;
    TCountingResources& operator=(const TCountingResources&) = delete;
    // Looks up without inserting, so a table never asked for gives 0 and the map stays as it was.
    int Asked(int16_t table) const {
        const auto found = asked.find(table);
        return found == asked.end() ? 0 : found->second;
    }

    CWinResContainer* Open(const std::string& folder, const std::string& module,
                           const std::vector<std::string>& languages) override {
        return real->Open(folder, module, languages);
    }
    CItemContainer* Container(CWinResContainer* file) override { return real->Container(file); }
    bool Find(const CWinResContainer* file, uint32_t type, int16_t id,
              TResourceBytes* out) override {
        return real->Find(file, type, id, out);
    }
    std::vector<int16_t> Ids(const CWinResContainer* file, uint32_t type) override {
        return real->Ids(file, type);
    }
    // The request is noted before it is forwarded, so one that finds nothing counts too. Calls the
    // real object makes on itself do not come back through here and are not counted twice.
    Sorvex::IItemRecord* AcquireItem(CWinResContainer* file, uint32_t type, int16_t id) override {
        Note(type, id);
        return real->AcquireItem(file, type, id);
    }
    bool ResourceOf(Sorvex::IItemRecord* item, CWinResContainer** file, int16_t* id) override {
        return real->ResourceOf(item, file, id);
    }
    CWinResContainer* OpenModule(const std::string& modulePath) override {
        return real->OpenModule(modulePath);
    }
    CWinResContainer* OpenInFolder(const std::string& folder, const std::string& module) override {
        return real->OpenInFolder(folder, module);
    }
    // The second way to acquire an item; without a note here, a table read through a domain would
    // escape the count.
    Sorvex::IItemRecord* AcquireDomainItem(CWinResContainer* file, CDomain* domain, uint32_t type,
                                           int16_t id) override {
        Note(type, id);
        return real->AcquireDomainItem(file, domain, type, id);
    }
    CDomain* DomainOf(Sorvex::IItemRecord* item) override { return real->DomainOf(item); }
    IResourceIteration* NewIteration(uint32_t type, bool allDomains, CDomain* domain,
                                     CWinResContainer* file) override {
        return real->NewIteration(type, allDomains, domain, file);
    }
    std::vector<std::string> LanguageChain(const std::string& folder) override {
        return real->LanguageChain(folder);
    }

private:
    // Ids are counted for operator tables only, since a resource of another type may carry the
    // same number.
    void Note(uint32_t type, int16_t id) {
        if (type == kOperatorTableType) ++asked[id];
    }
    // Not owned: it must outlive this object, whose destructor installs it again.
    IResourceFiles* real;
    std::map<int16_t, int> asked;
};

// The language's words are read from its resources once, not at every picture compiled or
// written, and read again for another language.
TEST_F(PictureWordsTest, TheLanguagesWordsAreReadOnceForAllPictures) {
    for (const char* language : {"DE", "FR"}) {
        SCOPED_TRACE(language);
        TLanguageResources resources(language);
        // Declared after the language's resources, so it wraps what is in use once they are set up
        // and is removed before the language changes back. Each language gets a new counter
        // starting at 0.
        TCountingResources counting;
        const std::u16string local = std::string(language) == "DE" ? u"TT.MM.JJJJ" : u"jj/mm/aaaa";
        const std::u16string neutral =
            std::string(language) == "DE" ? u"dd.mm.yyyy" : u"dd/mm/yyyy";
        // Each round compiles twice and writes once, so nine uses of the words must still lead to
        // a single read of each table.
        for (int i = 0; i < 3; ++i) {
            TPicturePtr fromLocal = CompileIn(local.c_str(), 0);
            TPicturePtr fromNeutral = CompileIn(neutral.c_str(), 1);
            EXPECT_EQ(PictureBytes(fromLocal.get()), PictureBytes(fromNeutral.get()));
            EXPECT_EQ(Unquoted(Written(fromNeutral.get(), 0)), local);
        }
        // Exactly 1 matters in both directions: more would mean the words are read again for later
        // pictures, while 0 in the second round would mean the first language's words were still
        // in use.
        EXPECT_EQ(counting.Asked(kPictLocalDateWords), 1);
        EXPECT_EQ(counting.Asked(kPictLocalNumberWords), 1);
    }
}

// Each case is checked four ways: both texts compile to the same bytes, the neutral picture is
// written in local words, that text compiles back to the same picture, and the local picture is
// written in neutral words.
TEST_F(PictureWordsTest, TheLocalNotationReadsAndWritesTheLanguagesWords) {
    // The rows differ in how much the language changes: Dutch replaces only the year and hour
    // words of its date, English none, and the last two rows cover the word for the general
    // format, alone and after quoted text.
    const struct {
        const char* language;
        const char16_t* local;
        const char16_t* neutral;
    } cases[] = {
        {"DE", u"TT.MM.JJJJ hh:mm", u"dd.mm.yyyy hh:mm"},
        {"DE", u"TTTT, T. MMMM JJ", u"dddd, d. mmmm yy"},
        {"DE_CH", u"TT.MM.JJJJ", u"dd.mm.yyyy"},
        {"FR", u"jj/mm/aaaa hh:mm", u"dd/mm/yyyy hh:mm"},
        {"NL", u"dd-mm-jjjj uu:mm", u"dd-mm-yyyy hh:mm"},
        {"EN", u"dd/mm/yyyy hh:mm", u"dd/mm/yyyy hh:mm"},
        {"DE", u"Standard", u"General"},
        {"NL", u"\"n=\"Standaard", u"\"n=\"General"},
    };
    for (const auto& c : cases) {
        const std::u16string local = c.local;
        SCOPED_TRACE(std::string(c.language) + " " + std::string(local.begin(), local.end()));
        TLanguageResources resources(c.language);
        TPicturePtr fromLocal = CompileIn(c.local, 0);
        TPicturePtr fromNeutral = CompileIn(c.neutral, 1);
        EXPECT_EQ(PictureBytes(fromLocal.get()), PictureBytes(fromNeutral.get()));
        const std::u16string written = Written(fromNeutral.get(), 0);
        EXPECT_EQ(Unquoted(written), Unquoted(local));
        // The written text goes back in with its quotes, which keep literal characters from being
        // read as words. PictureBytes copies the bytes, so the temporary picture may be freed at
        // the end of the statement.
        EXPECT_EQ(PictureBytes(CompileIn(written.c_str(), 0).get()),
                  PictureBytes(fromNeutral.get()));
        EXPECT_EQ(Unquoted(Written(fromLocal.get(), kDecompileNeutral)), Unquoted(c.neutral));
    }
}

// The neutral notation keeps its words whatever the language.
TEST_F(PictureWordsTest, TheNeutralNotationKeepsItsWords) {
    TLanguageResources resources("DE");
    TPicturePtr picture = CompileIn(u"dd.mm.yyyy", 1);
    // The German words must still compile here, as PictureBytes reads the result; they just may
    // not give the date picture.
    TPicturePtr text = CompileIn(u"TT.MM.JJJJ", 1);
    EXPECT_NE(PictureBytes(picture.get()), PictureBytes(text.get()));
    EXPECT_EQ(Unquoted(Written(picture.get(), kDecompileNeutral)), u"dd.mm.yyyy");
}

// A formula's picture text reads the neutral date words in any language as well as the
// language's own, so that it shows alike whatever the user interface speaks; the plain local
// notation does not.
TEST_F(PictureWordsTest, AFormulasPictureReadsTheNeutralWordsToo) {
    // The third row mixes the two vocabularies in one text, a German day with a neutral month and
    // year, so the choice cannot be made once for the whole picture.
    const struct {
        const char* language;
        const char16_t* typed;
        const char16_t* neutral;
    } cases[] = {
        {"DE", u"dd.mm.yyyy", u"dd.mm.yyyy"},   {"DE", u"TT.MM.JJJJ", u"dd.mm.yyyy"},
        {"DE", u"TT.mm.yyyy", u"dd.mm.yyyy"},   {"FR", u"dd/mm/yyyy hh:mm", u"dd/mm/yyyy hh:mm"},
        {"NL", u"dddd d mmmm", u"dddd d mmmm"},
    };
    for (const auto& c : cases) {
        const std::u16string typed = c.typed;
        SCOPED_TRACE(std::string(c.language) + " " + std::string(typed.begin(), typed.end()));
        TLanguageResources resources(c.language);
        EXPECT_EQ(PictureBytes(CompileIn(c.typed, kNotationNeutralWordsToo).get()),
                  PictureBytes(CompileIn(c.neutral, 1).get()));
    }
    // The counterpart under notation 0: the same neutral text still compiles in German, but to a
    // different picture.
    TLanguageResources resources("DE");
    EXPECT_NE(PictureBytes(CompileIn(u"dd.mm.yyyy", 0).get()),
              PictureBytes(CompileIn(u"dd.mm.yyyy", 1).get()));
}

} // namespace
