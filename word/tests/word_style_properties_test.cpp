// The style properties of a range and the tags that put things into the text go to the
// operations the text's editing workers install: character properties to the character
// operation, paragraph properties through the sheet, insertions and the reveal to theirs; each
// with the request's range (the whole body without one) and the caller's relative and
// symbol-font arguments.
#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"
#include "components/styles/style_index_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/styles/para_style.h"
#include "word/testing/styled_text_place.h"
#include "word/text_selection_value.h"
#include "storage/documents/document.h"
#include "word/word_style_properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

constexpr uint32_t kCharTag = 0x147422A;
// The two tags stand for the two routes a property can take: kCharTag is expected at the character
// operation, kParaTag at the paragraph operation or the style index query.
constexpr uint32_t kParaTag = kParaPropLeftIndent;

// One recorded call. Fields an operation is not given keep their defaults, so in an expected list
// -1 for from and to means no range arrived, and mode -1 means the operation has no mode argument.
struct TCall {
    std::string what;
    uint32_t tag = 0;
    int32_t from = -1, to = -1; // the range handed on
    bool relative = false;
    int32_t mode = -1;
    // Compares every field, so comparing whole vectors also checks the number and order of the
    // calls.
    bool operator==(const TCall&) const = default;
};
// The operations are plain functions without a context argument, so they share the record and the
// text through these two variables. SetUp fills them anew for each test.
std::vector<TCall> gCalls;
CWordContents* gText = nullptr;

// Turns the range's text pointers into positions at the moment of the call, so tests can compare
// plain numbers. It needs gText. A null range, or a value without a selection record, leaves both
// positions at -1.
TCall Call(const char* what, uint32_t tag, const TValue* range) {
    TCall call{what, tag};
    if (const TTextSelectionRecord* r = range ? TextSelectionRecord(range) : nullptr) {
        call.from = gText->TextBlocks()->PosOfTP(r->start);
        call.to = gText->TextBlocks()->PosOfTP(r->end);
    }
    return call;
}

// Puts 7 into the caller's value, which lets a test tell this operation's answer from one found
// elsewhere.
int32_t GetChar(CWordContents*, uint32_t tag, TValue* out, const TValue* range, bool) {
    gCalls.push_back(Call("get char", tag, range));
    if (out) out->AddToList(kTypeInt32, 7, true);
    return 0;
}
// The kind is recorded in the tag field. One index is handed back, so the caller has a style to go
// on with.
bool StyleIndexes(CWordContents*, const TValue* range, uint32_t kind, TStyleIndexList* out) {
    gCalls.push_back(Call("style indexes", kind, range));
    out->InsertStyleIndex(1);
    return true;
}
// The value itself is not recorded; only the tag, range, relative flag and mode are compared.
int32_t SetChar(CWordContents*, uint32_t tag, const TValue*, const TValue* range, bool relative,
                int32_t mode) {
    TCall call = Call("set char", tag, range);
    call.relative = relative;
    call.mode = mode;
    gCalls.push_back(call);
    return kStatusChanged;
}
int32_t ApplyParagraph(CWordContents*, uint32_t tag, const TValue*, const TValue* range,
                       bool relative) {
    TCall call = Call("apply paragraph", tag, range);
    call.relative = relative;
    gCalls.push_back(call);
    return kStatusChanged;
}
int32_t Place(CWordContents*, uint32_t tag, const TValue*, const TValue* range) {
    gCalls.push_back(Call("place", tag, range));
    return kStatusChanged;
}
int32_t Formula(CWordContents*, uint32_t tag, const TValue*, const TValue* range) {
    gCalls.push_back(Call("formula", tag, range));
    return kStatusChanged;
}
// This operation receives no tag, so the recorder enters the one that leads to it.
int32_t Chapter(CWordContents*, const TValue*, const TValue* range) {
    gCalls.push_back(Call("chapter", kPropChapterName, range));
    return kStatusChanged;
}
// Answers 0 where the other setters answer kStatusChanged, and the test expects that 0 to come
// back from SetProperty.
int32_t Reveal(CWordContents*, const TValue* range) {
    gCalls.push_back(Call("reveal", kPropRevealRange, range));
    return 0;
}

class WordStylePropertiesTest : public KernelTest {
protected:
    // The body is filled before the recorders are installed, so the filling cannot appear in
    // gCalls. The text has 14 characters with its closing return.
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        gText = place->Text();
        const TTextRange body = gText->BodyRange();
        const std::u16string chars = u"one two three\r";
        gText->ReplaceText(&body, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
        gCalls.clear();
        // The functions are matched to the members of TStylePropertyCalls by position, so their
        // order here must follow the struct's. The set that was installed before is kept for
        // TearDown.
        previous = SetStylePropertyCalls(
            {GetChar, StyleIndexes, SetChar, ApplyParagraph, Place, Formula, Chapter, Reveal});
    }
    // The former operations return before the text goes, so nothing can reach the recorders
    // through a deleted text. The reflow thread is released only if there is one, and before the
    // kernel is torn down.
    void TearDown() override {
        SetStylePropertyCalls(previous);
        delete place;
        gText = nullptr;
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        KernelTest::TearDown();
    }
    // Wraps two positions as the selection value that the property calls take. In the text of
    // SetUp, 4 to 7 is the word "two".
    TempRef<TValue> Range(int32_t from, int32_t to) {
        CTextBlockList* blocks = place->Blocks();
        const TTextRange range{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        return TempRef<TValue>(gText->SelectionValue(&range, nullptr, 0));
    }
    TStyledTextPlace* place = nullptr;
    TStylePropertyCalls previous;
};

TEST_F(WordStylePropertiesTest, AStylePropertyOfARangeIsAskedOfItsStyles) {
    TempRef<TValue> range = Range(4, 7);
    TValue out;
    EXPECT_EQ(gText->GetProperty(kCharTag, &out, range.Get(), false), 0);
    EXPECT_EQ(out.payload, 7u) << "the character operation's answer";
    // The paragraph tag must not reach GetChar; it has to ask which paragraph styles the range
    // uses. Its result is left unchecked, since only the route matters here.
    gText->GetProperty(kParaTag, &out, range.Get(), false);
    const std::vector<TCall> expected = {{"get char", kCharTag, 4, 7},
                                         {"style indexes", kStyleIndexesParagraph, 4, 7}};
    EXPECT_EQ(gCalls, expected);
    // Without a range or without an answer wanted nothing is asked.
    gCalls.clear();
    EXPECT_EQ(gText->GetProperty(kCharTag, nullptr, range.Get(), false), 0);
    gText->GetProperty(kCharTag, &out, nullptr, false);
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(WordStylePropertiesTest, SettingAStylePropertyHandsOnTheRangeAndTheCallersArguments) {
    TempRef<TValue> range = Range(4, 7);
    const TValue value(kTypeInt32, 3);
    // Taken from the body itself, so the whole-body case below does not depend on a counted
    // length.
    const int32_t end = place->Blocks()->PosOfTP(gText->BodyRange().end);
    const int32_t dirt = gText->Document()->ChangeCount();
    // SetProperty has no relative or mode argument, and the operation is expected to see false and
    // 2. SetPropertyForRange hands on the caller's own true and 1.
    EXPECT_EQ(gText->SetProperty(kCharTag, &value, range.Get()), kStatusChanged);
    EXPECT_GT(gText->Document()->ChangeCount(), dirt) << "a change marks the text dirty";
    EXPECT_EQ(gText->SetPropertyForRange(kCharTag, &value, range.Get(), true, 1), kStatusChanged);
    EXPECT_EQ(gText->SetProperty(kParaTag, &value, nullptr), kStatusChanged);
    const std::vector<TCall> expected = {{"set char", kCharTag, 4, 7, false, 2},
                                         {"set char", kCharTag, 4, 7, true, 1},
                                         {"apply paragraph", kParaTag, 0, end, false, -1}};
    EXPECT_EQ(gCalls, expected);
}

TEST_F(WordStylePropertiesTest, InsertionsAndTheRevealGoToTheirOperations) {
    TempRef<TValue> range = Range(0, 3);
    const TValue token(kTypeInt32, 1);
    const TValue empty;
    const TValue yes(kTypeBoolean, 1);
    const TValue no(kTypeBoolean, 0);
    const TValue formulaParam(kTypeFormulaParameter, 0);
    // An empty value is refused before the operation is reached, so the expected list holds just
    // one "place" entry.
    EXPECT_EQ(gText->SetProperty(kPropComponentToken, &empty, range.Get()), kStatusRefused);
    EXPECT_EQ(gText->SetProperty(kPropComponentToken, &token, range.Get()), kStatusChanged);
    EXPECT_EQ(gText->SetProperty(kPropFormulaText, &token, range.Get()), kStatusChanged);
    // A formula parameter of the component's own is the component's.
    gText->SetProperty(kPropFormulaTextLocal, &token, &formulaParam);
    EXPECT_EQ(gText->SetProperty(kPropChapterName, &token, range.Get()), kStatusChanged);
    // Both reveal calls answer 0, so the status cannot tell them apart. The single "reveal" entry
    // shows that only the true value reaches the operation.
    EXPECT_EQ(gText->SetProperty(kPropRevealRange, &no, range.Get()), 0);
    EXPECT_EQ(gText->SetProperty(kPropRevealRange, &yes, range.Get()), 0);
    const std::vector<TCall> expected = {{"place", kPropComponentToken, 0, 3},
                                         {"formula", kPropFormulaText, 0, 3},
                                         {"chapter", kPropChapterName, 0, 3},
                                         {"reveal", kPropRevealRange, 0, 3}};
    EXPECT_EQ(gCalls, expected);
}

TEST_F(WordStylePropertiesTest, WithoutTheOperationsTheComponentAnswers) {
    // An empty set leaves every operation null. The set saved by SetUp is untouched, so TearDown
    // still restores the right one.
    SetStylePropertyCalls({});
    TempRef<TValue> range = Range(4, 7);
    const TValue value(kTypeInt32, 3);
    TValue out;
    const int32_t dirt = gText->Document()->ChangeCount();
    EXPECT_LT(gText->GetProperty(kCharTag, &out, range.Get(), false), 0);
    // Zero or a negative status passes here. Together with the unchanged count this shows that an
    // unhandled set does not mark the document changed.
    EXPECT_LT(gText->SetProperty(kCharTag, &value, range.Get()), 1);
    EXPECT_EQ(gText->Document()->ChangeCount(), dirt);
    EXPECT_TRUE(gCalls.empty());
}

} // namespace
