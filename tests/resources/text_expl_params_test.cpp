/*
 * Joins explanation phrases into one result string and compares the text. A helper wires a
 * parameter block to its own separator, scratch and result strings; the tests then append literal
 * phrases or entries of a compiled string list. The flag named first decides whether a separator
 * goes ahead of a phrase, and an append clears it.
 */
#include "core/strings/str.h"
#include "tests/resources/resource_fixture.h"
#include "core/strings/text_expl_params.h"

namespace {

struct TExplTexts {
    CStr separator{", "};
    CStr scratch;
    CStr result;
    TTextExplParams params;
    TExplTexts() {
        // The block holds addresses of this object's own members, so it must not outlive the
        // object.
        params.separator = &separator;
        params.scratch = &scratch;
        params.result = &result;
    }
};

TEST_F(ResourceTest, ExplanationPhrasesAreJoinedBySeparatorsAfterTheFirst) {
    struct Case {
        bool first;
        std::vector<const char*> texts;
        const char* expected;
    };
    const Case cases[] = {
        {true, {"bold", "italic", "12 pt"}, "bold, italic, 12 pt"},
        {false, {"bold"}, ", bold"},
        {true, {}, ""},
        {true, {"", "x"}, ", x"},
    };
    for (const Case& c : cases) {
        TExplTexts t;
        t.params.first = c.first;
        for (const char* text : c.texts) {
            CStr s(text);
            t.params.Append(&s);
        }
        EXPECT_EQ(t.result.ToUTF8(), c.expected);
        // Even an empty phrase uses up the flag: {"", "x"} yields ", x".
        EXPECT_EQ(t.params.first, c.first && c.texts.empty());
    }
}

TEST_F(ResourceTest, ExplanationPhrasesComeFromTheStringListFilledWithTheValue) {
    Compile("EN/Localized.rrc", {{kMainModuleName, R"(
resource 'Str#' 930
  "font ^0"
  "size ^0 pt"
end
)"}});
    TExplTexts t;
    t.params.stringList = 930;
    t.params.first = true;
    CStr font("Arial");
    CStr size("12");
    t.params.AppendResText(&font, 1);
    t.params.AppendResText(&size, 2);
    EXPECT_EQ(t.result.ToUTF8(), "font Arial, size 12 pt");
    // A phrase the list lacks adds nothing but the separator.
    t.params.AppendResText(&size, 7);
    EXPECT_EQ(t.result.ToUTF8(), "font Arial, size 12 pt, ");
}

} // namespace
