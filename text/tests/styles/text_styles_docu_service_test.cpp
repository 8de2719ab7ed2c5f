// The document services of the two style groups: the group token and the hierarchy subset of
// the text style sheet of any document of the document chain; and subsets that follow styles
// added after they were made.
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/ind_list.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "storage/documents/docu_chain_targeteer.h"
#include "storage/documents/docu_service_mgr.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "text/styles/text_styles_docu_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Copies a list into a vector for comparing. Positions in the list run from 1 to Count, so a list
// of one style is read with At(1) alone, and an empty list gives an empty vector.
std::vector<int32_t> Indexes(CIndList* list) {
    std::vector<int32_t> out;
    for (int32_t i = 1; i <= list->Count(); ++i)
        out.push_back(list->At(i));
    return out;
}

// A chain of two documents, the outer one first, each with its own sheet: "Text" and "Body"
// in the outer, "Note" and "Quote" in the inner one (the target).
class TextStylesDocuServiceTest : public KernelTest {
protected:
    // Builds the chain from the outside in: home exists before report can inherit from it, and
    // both are filled before report becomes the target. With report as target, home is document 1
    // of the chain and report is document 2.
    void SetUp() override {
        KernelTest::SetUp();
        CCharStyle::RegisterClass();
        CParaStyle::RegisterClass();
        home = Document(nullptr);
        report = Document(home);
        Add(home, kCCharStyleClassTag, u"Text");
        Add(home, kCParaStyleClassTag, u"Body");
        Add(report, kCCharStyleClassTag, u"Note");
        Add(report, kCParaStyleClassTag, u"Quote");
        gDocuChainTargeteer.SetTargetPiece(report, nullptr);
    }
    void TearDown() override {
        // The targeteer lets go of report before the documents are released.
        gDocuChainTargeteer.ClearTargetPiece(false);
        // The inner document goes first because it inherits from home. Within each round the sheet
        // is released before the document, as it is reached through the document.
        for (CMivoDocument* d : {report, home}) {
            d->TextStyles()->Release();
            d->Release();
        }
        KernelTest::TearDown();
    }
    // Makes a document with an empty sheet, linked both ways. The caller gets the use from new of
    // both, and TearDown gives them back.
    static CMivoDocument* Document(CMivoDocument* from) {
        auto* d = new CMivoDocument;
        d->SetInheritDocu(from);
        auto* sheet = new CTextStyles(nullptr, nullptr, 0, 0);
        sheet->SetStyleDocument(d);
        d->SetTextStyles(sheet);
        return d;
    }
    // Adds a named style directly under parent 0 and answers its index in that document's sheet.
    static int32_t Add(CMivoDocument* d, uint32_t kind, const char16_t* name) {
        CStr n(name);
        return d->TextStyles()->AddStyleElement(kind, 0, &n, nullptr, 0);
    }
    CMivoDocument* home = nullptr;
    CMivoDocument* report = nullptr;
};

// One row for each style group: the service's callback, the code it puts in a token, and the class
// its styles must have. The tests run the same checks over both rows.
struct TServiceCase {
    int32_t (*callback)(int32_t, TDocuServicePB*);
    uint32_t code;
    uint32_t kind;
};
const TServiceCase kServices[] = {
    {&CharStylesDocuServiceCallback, kCharStylesDocuServiceCode, kCCharStyleClassTag},
    {&ParaStylesDocuServiceCallback, kParaStylesDocuServiceCode, kCParaStyleClassTag},
};

TEST_F(TextStylesDocuServiceTest, OperationZeroSetsTheGroupTokenOfTheNumberedDocumentsSheet) {
    for (const TServiceCase& c : kServices) {
        // Documents are numbered from 1, starting at the outermost: 1 is home, although report is
        // the target.
        for (const auto& [number, document] : {std::pair{1, home}, std::pair{2, report}}) {
            TToken token;
            TDocuServicePB pb;
            pb.document = number;
            // The caller supplies the token and the service fills it in, so it must outlive the
            // call.
            pb.token = &token;
            ASSERT_EQ(c.callback(kDocuServiceSetToken, &pb), 0);
            EXPECT_EQ(*token, document->TextStyles());
            // The token's object is the whole sheet. The part code is what tells the character
            // group from the paragraph group.
            const TValue* part = token.PartCode();
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(part->typeId, kTypeStyleListPart);
            EXPECT_EQ(part->payload, static_cast<uintptr_t>(c.code));
            // The chain bit aside, the code is the group's.
            EXPECT_EQ(c.code & ~kDocuServiceGroupBit,
                      c.kind == kCParaStyleClassTag ? kParaGroupCode : kCharGroupCode);
        }
    }
}

TEST_F(TextStylesDocuServiceTest, OperationOneMakesTheGroupsHierarchySubset) {
    for (const TServiceCase& c : kServices) {
        for (const auto& [number, document] : {std::pair{1, home}, std::pair{2, report}}) {
            TDocuServicePB pb;
            pb.document = number;
            ASSERT_EQ(c.callback(kDocuServiceMakeList, &pb), 0);
            // The result comes as a general type, and the cast also proves that it is an index
            // list, which Indexes needs.
            auto* subset = dynamic_cast<CIndList*>(pb.result);
            ASSERT_NE(subset, nullptr);
            const std::vector<int32_t> shown = Indexes(subset);
            // Each sheet holds one style of either class, so exactly one entry shows that neither
            // the other group nor the other document's sheet has leaked in. For home and the
            // paragraph row, that entry is "Body".
            ASSERT_EQ(shown.size(), 1u);
            CStyle* style = document->TextStyles()->StyleAt(shown[0], c.kind);
            ASSERT_NE(style, nullptr); // the group's one style, of the group's class
            // The subset carries the group it was made for in its RefCon.
            EXPECT_EQ(subset->RefCon(),
                      c.kind == kCParaStyleClassTag ? kParaStyleGroupIndex : kCharStyleGroup);
            // The caller owns the list the service made and releases it here.
            pb.result->Release();
        }
    }
}

TEST_F(TextStylesDocuServiceTest, OtherOperationsAndMissingDocumentsAreAnswered) {
    for (const TServiceCase& c : kServices) {
        // An operation the callback does not handle is answered with its number less one: 2 gives
        // 1, 7 gives 6 and -1 gives -2.
        for (const int32_t operation : {2, 3, 7, -1}) {
            TDocuServicePB pb;
            pb.document = 1;
            EXPECT_EQ(c.callback(operation, &pb), operation - 1);
        }
        TDocuServicePB beyond;
        // The chain has two documents, so 3 is the first number past its end. The call answers a
        // status and leaves the result null.
        beyond.document = 3;
        EXPECT_EQ(c.callback(kDocuServiceMakeList, &beyond), kStatusChainIndexBeyond);
        EXPECT_EQ(beyond.result, nullptr);
        EXPECT_EQ(c.callback(kDocuServiceSetToken, nullptr), kStatusBadParameter);
        // A document without a token is refused for this operation, while making a list works
        // without one.
        TDocuServicePB noToken;
        noToken.document = 1;
        EXPECT_EQ(c.callback(kDocuServiceSetToken, &noToken), kStatusBadParameter);
    }
}

TEST_F(TextStylesDocuServiceTest, TheProgramsManagersAreListedUnderTheStyleClasses) {
    std::vector<uint32_t> ids;
    // Walks the program's own linked list of managers. The test makes none itself, so the ids
    // found were put there outside it.
    for (CDocuServiceMgr* m = CDocuServiceMgr::First(); m; m = m->Next())
        ids.push_back(m->Id());
    EXPECT_EQ(CharStylesDocuServiceMgr().Id(), kCharStylesDocuServiceId);
    EXPECT_EQ(ParaStylesDocuServiceMgr().Id(), kParaStylesDocuServiceId);
    EXPECT_NE(std::find(ids.begin(), ids.end(), kCharStylesDocuServiceId), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), kParaStylesDocuServiceId), ids.end());
    // The same service reached through its manager: the index 2 picks report, the inner document,
    // and the token arrives in an ordinary value.
    TValue two(kTypeIndex, 2u), out;
    ASSERT_EQ(ParaStylesDocuServiceMgr().GetProperty(kPropListToken, &out, &two, false), 0);
    // Checked before the cast below, which is valid only if the value really is a token.
    ASSERT_TRUE(TToken::IsToken(&out));
    EXPECT_EQ(*static_cast<const TToken&>(out), report->TextStyles());
}

TEST_F(TextStylesDocuServiceTest, ASubsetMadeBeforeAStyleIsAddedShowsThatStyle) {
    CTextStyles* sheet = report->TextStyles();
    // Made before "Heading" is added and not made again, so what it shows later comes from
    // following the sheet.
    CIndList* paras = sheet->CreateHierachySubset(kParaStyleGroupIndex);
    ASSERT_NE(paras, nullptr);
    const std::vector<int32_t> before = Indexes(paras);
    const int32_t added = Add(report, kCParaStyleClassTag, u"Heading");
    std::vector<int32_t> after = Indexes(paras);
    EXPECT_NE(std::find(after.begin(), after.end(), added), after.end());
    // Together with the search above, this shows that the new style was added once and nothing
    // else came in with it.
    EXPECT_EQ(after.size(), before.size() + 1);
    // An unnamed style stays out; a character style does not enter the paragraph group.
    CStyle* heading = sheet->StyleAt(added, 0);
    // Added under "Heading" with no name. It therefore tests the paragraph group here and the
    // subset below "Heading" further down.
    const int32_t unnamed = sheet->AddStyleElement(kCParaStyleClassTag, added, nullptr, nullptr, 0);
    Add(report, kCCharStyleClassTag, u"Strong");
    // Compares the whole list, so a change of order would fail as well as an extra entry.
    EXPECT_EQ(Indexes(paras), after);
    // Below "Heading": a named child added later shows there too.
    CIndList* below = sheet->CreateHierachySubset(heading->Index());
    // Empty although "Heading" already has a child, because that child has no name.
    EXPECT_TRUE(Indexes(below).empty());
    CStr childName(u"Subheading");
    const int32_t child =
        sheet->AddStyleElement(kCParaStyleClassTag, added, &childName, nullptr, 0);
    EXPECT_EQ(Indexes(below), (std::vector<int32_t>{child}));
    below->Release();
    paras->Release();
    sheet->DeleteAt(unnamed);
}

TEST_F(TextStylesDocuServiceTest, AStyleShowsInASubsetOnceItsMakingEnds) {
    CTextStyles* sheet = report->TextStyles();
    CIndList* chars = sheet->CreateHierachySubset(kCharStyleGroup);
    CStr name(u"Strong");
    // The style already has a name and an index but is still marked as being made, so the mark
    // alone keeps it out of the subset.
    const int32_t making =
        sheet->AddStyleElement(kCCharStyleClassTag, 0, &name, nullptr, 0, kStyleBeingCreated);
    const std::vector<int32_t> during = Indexes(chars);
    EXPECT_EQ(std::find(during.begin(), during.end(), making), during.end());
    // With true as its second argument, this call ends the making instead of starting it: the
    // style is expected in the same subset right afterwards.
    sheet->StyleAt(making, 0)->SetStyleFlags(kStyleBeingCreated, true);
    const std::vector<int32_t> made = Indexes(chars);
    EXPECT_NE(std::find(made.begin(), made.end(), making), made.end());
    chars->Release();
}

} // namespace
