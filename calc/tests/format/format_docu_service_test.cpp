/*
 * Checks the service that leads from a document's number in the chain to its value format list,
 * first by calling the service procedure with a parameter block, then through the manager that
 * answers the same token as a property. The fixture builds a chain of two documents and makes the
 * inner one the target. Numbers count from the home document, so 1 is home and 2 is report.
 * Depending on the operation, a number yields an index list over that document's formats or a
 * token for its format list.
 */
#include "calc/format/format_docu_service.h"

#include "calc/format/format_data_list.h"
#include "calc/format/format_list.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/ind_list.h"
#include "core/tests/kernel_fixture.h"
#include "storage/documents/docu_chain_targeteer.h"
#include "storage/documents/docu_service_mgr.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

namespace {

// A chain of two documents, the home document outermost, each with an empty format list; the
// inner one is the target.
class FormatDocuServiceTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        home = Document(nullptr);
        report = Document(home);
        gDocuChainTargeteer.SetTargetPiece(report, nullptr);
    }
    // The target is cleared while both documents still exist, and the inheriting document is
    // released before the one it inherits from.
    void TearDown() override {
        gDocuChainTargeteer.ClearTargetPiece(false);
        report->Release();
        home->Release();
        KernelTest::TearDown();
    }
    static CMivoDocument* Document(CMivoDocument* from) {
        auto* d = new CMivoDocument;
        d->SetInheritDocu(from);
        auto* list = new CFormatList(nullptr, 0);
        list->SetFormatDocument(d);
        d->SetFormatList(list);
        return d;
    }
    // A token passes when its object is the document's own format list and its part is a
    // kTypeFormatListPart value that carries the service's list code.
    static void ExpectListToken(const TValue& value, CMivoDocument* document) {
        ASSERT_TRUE(TToken::IsToken(&value));
        const auto& token = static_cast<const TToken&>(value);
        EXPECT_EQ(*token, document->FormatList());
        const TValue* part = token.PartCode();
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->typeId, kTypeFormatListPart);
        EXPECT_EQ(part->payload, static_cast<uintptr_t>(kFormatDocuServiceListCode));
    }
    CMivoDocument* home = nullptr;
    CMivoDocument* report = nullptr;
};

TEST_F(FormatDocuServiceTest, OperationOneMakesTheListOfTheNumberedDocument) {
    for (const auto& [number, document] : {std::pair{1, home}, std::pair{2, report}}) {
        TDocuServicePB pb;
        pb.document = number;
        ASSERT_EQ(FormatDocuServiceProc(kDocuServiceMakeList, &pb), 0);
        ASSERT_NE(pb.result, nullptr);
        auto* list = static_cast<CIndList*>(pb.result);
        EXPECT_EQ(list->ObservedList(), document->FormatList()->Formats());
        EXPECT_EQ(list->RefCon(), kFormatDocuServiceListCode);
        // The result comes with a reference for the caller, who has to give it back.
        pb.result->Release();
    }
}

TEST_F(FormatDocuServiceTest, OperationZeroSetsTheTokenOfTheDocumentsList) {
    for (const auto& [number, document] : {std::pair{1, home}, std::pair{2, report}}) {
        TToken token;
        TDocuServicePB pb;
        pb.document = number;
        pb.token = &token;
        ASSERT_EQ(FormatDocuServiceProc(kDocuServiceSetToken, &pb), 0);
        ExpectListToken(token, document);
    }
}

// The code 2 gives 1, 7 gives 6 and -1 gives -2. None of the codes tried here comes out as 0,
// which is the answer of the two served operations on success.
TEST_F(FormatDocuServiceTest, OtherOperationsAnswerTheirCodeLessOne) {
    for (const int32_t operation : {2, 3, 7, -1}) {
        TDocuServicePB pb;
        pb.document = 1;
        EXPECT_EQ(FormatDocuServiceProc(operation, &pb), operation - 1);
        EXPECT_EQ(pb.result, nullptr);
    }
}

// Numbers start at 1, so 0 is refused like 3, the first number past a chain of two, and neither
// the token nor the result is filled in.
TEST_F(FormatDocuServiceTest, ADocumentBeyondTheChainGetsNothing) {
    TToken token;
    TDocuServicePB pb;
    pb.document = 3;
    pb.token = &token;
    EXPECT_EQ(FormatDocuServiceProc(kDocuServiceSetToken, &pb), kStatusChainIndexBeyond);
    EXPECT_TRUE(token.IsEmpty());
    pb.document = 0;
    EXPECT_EQ(FormatDocuServiceProc(kDocuServiceMakeList, &pb), kStatusChainIndexBeyond);
    EXPECT_EQ(pb.result, nullptr);
}

TEST_F(FormatDocuServiceTest, TheProgramsManagerAnswersTheTokenOfEachChainDocument) {
    CDocuServiceMgr& manager = FormatDocuServiceMgr();
    EXPECT_EQ(manager.Id(), kFormatDocuServiceId);
    bool listed = false;
    for (CDocuServiceMgr* m = CDocuServiceMgr::First(); m; m = m->Next())
        listed = listed || m == &manager;
    EXPECT_TRUE(listed);
    // The document number goes in as the key of the property.
    TValue one(kTypeIndex, 1u), two(kTypeIndex, 2u), out;
    ASSERT_EQ(manager.GetProperty(kPropListToken, &out, &one, false), 0);
    ExpectListToken(out, home);
    ASSERT_EQ(manager.GetProperty(kPropListToken, &out, &two, false), 0);
    ExpectListToken(out, report);
}

} // namespace
