// The words of format pictures in the local notation, in the user's language: read and written
// in that language's words, compiled to the same picture as the neutral words give.
#include "calc/format/complete_picture.h"
#include "calc/tests/format/picture_test_support.h"
#include "core/kernel/module_resources.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "host/files/program_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using picture_test::PictureBytes;
using picture_test::TPicturePtr;

// The program's resource files read in one language while it lives.
class TLanguageResources {
public:
    explicit TLanguageResources(const char* language) : pinned(language) {}

private:
    struct TPinned {
        explicit TPinned(const char* language) { PinUILanguage(language); }
        ~TPinned() { PinUILanguage(""); }
    } pinned;
    TTestDomainList domains{ProgramResourceFolder()};
};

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
    std::erase(text, u'"');
    return text;
}

class PictureWordsTest : public KernelTest {};

TEST_F(PictureWordsTest, TheLocalNotationReadsAndWritesTheLanguagesWords) {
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
        EXPECT_EQ(PictureBytes(CompileIn(written.c_str(), 0).get()),
                  PictureBytes(fromNeutral.get()));
        EXPECT_EQ(Unquoted(Written(fromLocal.get(), kDecompileNeutral)), Unquoted(c.neutral));
    }
}

// The neutral notation keeps its words whatever the language.
TEST_F(PictureWordsTest, TheNeutralNotationKeepsItsWords) {
    TLanguageResources resources("DE");
    TPicturePtr picture = CompileIn(u"dd.mm.yyyy", 1);
    TPicturePtr text = CompileIn(u"TT.MM.JJJJ", 1);
    EXPECT_NE(PictureBytes(picture.get()), PictureBytes(text.get()));
    EXPECT_EQ(Unquoted(Written(picture.get(), kDecompileNeutral)), u"dd.mm.yyyy");
}

// A formula's picture text reads the neutral date words in any language as well as the
// language's own, so that it shows alike whatever the user interface speaks; the plain local
// notation does not.
TEST_F(PictureWordsTest, AFormulasPictureReadsTheNeutralWordsToo) {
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
    TLanguageResources resources("DE");
    EXPECT_NE(PictureBytes(CompileIn(u"dd.mm.yyyy", 0).get()),
              PictureBytes(CompileIn(u"dd.mm.yyyy", 1).get()));
}

} // namespace
