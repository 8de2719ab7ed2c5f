// A chart made through a document's component list: its defaults, its print handler, a refused
// property record, and the chart saved into a file, closed and read back (also as the
// independent reader tools/cfdump sees the file).
#include "components/component_list/component_list.h"
#include "components/kernel/comp_undoer.h"
#include "components/kernel/containers.h"
#include "core/kernel/temp_ref.h"
#include "runtime/application/undo/undo_behavior.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/message.h"
#include "core/numeric/code_version.h"
#include "storage/documents/docu_version.h"
#include "core/kernel/value_list.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/outside_tools.h"
#include "core/tests/test_domain_list.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "calc/format/format_list.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/reference_list.h"
#include "extensions/Chartwork/model/store_per_view.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/print/print_handler.h"
#include "extensions/tests/Chartwork/chart_document_fixture.h"
#include "storage/tests/document_file_fixture.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes charts through whole document round trips and compares what comes out with what was put
// in. Each test works on a document, either the fixture's or one made in the test, changes a chart
// in it or a copy, and then looks again after a reopening, an undo step, a clone or a call that
// fails. The document and the index of the new chart are fixture state that the helpers and the
// tests share, so a document has to be in place before NewChart is called. Pointers to a chart
// from before a reopening are not used afterwards.
constexpr uint32_t kPartTag = 0x16B4A15;
constexpr uint32_t kListTag = 0x16C1A15;
// A layout record id that no chart wrote, with the record's fields.
constexpr uint32_t kTypeOtherRecord = 0x7E6D940;

// Puts the fields of TGStorePerView under a second record id. The callback registers the layout
// with this struct's own descriptor, so containers can be made with kTypeOtherRecord and still be
// read into a TGStorePerView.
struct TOtherStorePerView {
    static TStruct sStruct;
    static void RegisterClass() { TGStorePerView::RegisterLayout(&sStruct); }
};
TStruct TOtherStorePerView::sStruct(kTypeOtherRecord, 0, 0, &TOtherStorePerView::RegisterClass);

class ChartDocumentTest : public ChartDocumentFileTest {
protected:
    ChartDocumentTest() : ChartDocumentFileTest("chart.vld") {}
};

TEST_F(ChartDocumentTest, ANewChartIsAComponentWithItsDefaultsAndPrintHandler) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->IsA(kCMivoComponentClassTag));
    EXPECT_EQ(chart->ComponentIndex(), index);
    EXPECT_EQ(chart->DisplayFlags(), kDisplayNewChart);
    EXPECT_EQ(chart->TitlePlace(), 2);
    EXPECT_EQ(chart->LegendPlace(), 4);
    // Coordinates are fixed point with 16 fraction bits, so the default plot rectangle runs from
    // -100 to 100 in both directions.
    EXPECT_EQ(chart->GraphRect(), TRect(-100 << 16, -100 << 16, 100 << 16, 100 << 16));
    EXPECT_EQ(chart->ChartDocument(), document);
    EXPECT_NE(chart->ModuleDocument(), nullptr);
    // The handler is already there before the test attaches one, which makes the call below a
    // repeated attachment.
    ASSERT_NE(chart->FindBehavior(kCGPrintHandlerClassTag), nullptr);
    chart->AttachPrintHandler();
    // FindBehavior would only tell that there is at least one handler, so the whole chain is
    // walked and each match adds 1.
    int handlers = 0;
    for (CBehavior* b = chart->FirstBehavior(); b; b = b->NextBehavior())
        handlers += b->IsA(kCGPrintHandlerClassTag);
    EXPECT_EQ(handlers, 1) << "one print handler however often it is attached";
}

TEST_F(ChartDocumentTest, AFixedUnnamedChartGetsNoPrintHandler) {
    auto* chart = new CGContents(document, 0);
    // The flag is added to those the constructor set, and before the attachment, which is expected
    // to take notice of it. The cast is needed because the | widens the flags to int.
    chart->SetComponentFlags(static_cast<uint16_t>(chart->ComponentFlags() | kCompUnnamed));
    chart->AttachPrintHandler();
    EXPECT_EQ(chart->FindBehavior(kCGPrintHandlerClassTag), nullptr);
    // This chart was made with new and not through NewChart, so the test gives up its own
    // reference.
    chart->Release();
}

TEST_F(ChartDocumentTest, ARefusedPropertyRecordFailsTheInitialisation) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    TValue unknownPlace;
    unknownPlace.Set(kTypeEnumeration, 0x7A7A7A7A);
    TRecord refused(0x7D00A, 1);
    refused.AddElement(kPropCgTitlePlace, &unknownPlace, true);
    // The same value is refused in two ways: SetProperty returns kStatusRefused, while Initialize,
    // which gets it inside a record, raises kStatusPropertyRefused.
    EXPECT_EQ(chart->SetProperty(kPropCgTitlePlace, &unknownPlace, nullptr), kStatusRefused);
    bool done = false;
    EXPECT_ERROR_STATUS(chart->Initialize(nullptr, &done, &refused, true, nullptr),
                        kStatusPropertyRefused);
    // Neither attempt leaves a trace: the title place is still the default of a new chart.
    EXPECT_EQ(chart->TitlePlace(), 2);
}

TEST_F(ChartDocumentTest, ASavedChartComesBackWithItsValuesReferencesAndRecords) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    // Set before either layout is installed, so the second record can be checked for it too.
    chart->SetTitleRect(TRect(5, 6, 7, 8));
    auto* list = new CGValueList(chart, nullptr, kListTag, 0, chart);
    chart->AddValueList(list);
    // The chart holds the list from AddValueList on, which is why the pointer can still be used
    // below after this release.
    list->Release();
    // Positions count from 1, so Count() + 1 appends: the three values go to positions 1, 2 and 3.
    for (double x : {1.5, 2.5, 4.0})
        list->SetNumAt(list->Count() + 1, &x);
    const int32_t entry = chart->ReferenceList()->AddReference(list, kPartTag);
    // The same list with the same tag shares the first entry and raises its use count to 2, so the
    // answer is not needed.
    chart->ReferenceList()->AddReference(list, kPartTag);
    // Each installation keeps the layout of that moment. The first record holds the default right
    // edge of 100, the second, made after SetGraphRect, holds 30.
    const int32_t first = chart->InstallInContainer();
    chart->SetGraphRect(TRect(10, 20, 30, 40));
    const int32_t second = chart->InstallInContainer();

    CGContents* back = ChartAfterReopening();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->TitleRect().left, 5);
    EXPECT_EQ(back->GraphRect().right, 30);
    CGValueList* read = back->GetValueList(kListTag, 0);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Count(), 3);
    double x = 0;
    read->GetDirectNumAt(3, &x, 0);
    EXPECT_EQ(x, 4.0);
    uint32_t tag = 0;
    // The entry number from before the save must still lead to the list, now as the object that
    // was read back.
    EXPECT_EQ(back->ReferenceList()->GetReference(entry, &tag), read);
    EXPECT_EQ(tag, kPartTag);
    EXPECT_EQ(back->ReferenceList()->UseCountAt(entry), 2);
    ASSERT_EQ(back->CountContainers(), 2);
    TGStorePerView a, b;
    // The slots returned by InstallInContainer also serve as keys after the reopening.
    back->GetStoreForView(first, &a);
    back->GetStoreForView(second, &b);
    EXPECT_EQ(a.graph.right, 100 << 16);
    EXPECT_EQ(b.graph.right, 30);
    EXPECT_EQ(b.title.left, 5);
    EXPECT_NE(back->FindBehavior(kCGPrintHandlerClassTag), nullptr);

    // The independent reader finds the file whole.
    const std::string python = TestChild::OutsideProgram("/usr/bin/python3", "python3");
    const HostProcess::TRunResult dump = TestChild::RunOutsideTool(
        {python, TestSourcePath("tools/cfdump"), "--data-limit", "16", Path()});
    EXPECT_TRUE(dump.Succeeded()) << dump.output;
    // A successful exit is not enough: the output must also list at least one object.
    EXPECT_NE(dump.output.find("object "), std::string::npos);
}

// Finds the first undo behavior in the document's chain by its class tag, or null when there is
// none. Record uses the answer unchecked, so a test should first assert that it is there.
CUndoBehavior* UndoBehaviorOf(CMivoDocument* document) {
    for (CBehavior* b = document->FirstBehavior(); b; b = b->NextBehavior())
        if (b->IsA(kCUndoBehaviorClassTag)) return static_cast<CUndoBehavior*>(b);
    return nullptr;
}

class ChartUndoTest : public ChartDocumentTest {
protected:
    // Calls DocumentFileTest directly and so steps over any set-up of the classes between, because
    // the document is made here with a different argument.
    void SetUp() override {
        DocumentFileTest::SetUp();
        document = NewDocument(true);
        document->Initialize(nullptr, nullptr);
    }
    // The chart is shown (a creation) or hidden (a deletion) with its record in the step.
    void Record(CGContents* chart, bool created) {
        TempRef<CCompUndoer> record;
        // Built before ShowHide, so the undoer meets the chart as it was before the step. Both
        // kinds of step use the delete command; the last argument tells a creation from a
        // deletion.
        record.Attach(new CCompUndoer(chart, nullptr, kCmdDeleteComponent, created));
        chart->ShowHide(created);
        UndoBehaviorOf(document)->AddUndo(record.Get(), created ? 7 : 8);
    }
    static bool Hidden(CGContents* chart) { return chart->ComponentFlags() & kCompHidden; }
};

TEST_F(ChartUndoTest, UndoingTheDeletionAndTheCreationOfAChart) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    chart->SetTitleRect(TRect(5, 6, 7, 8));
    CUndoBehavior* undo = UndoBehaviorOf(document);
    ASSERT_NE(undo, nullptr);
    // The creation as one step: undone the chart leaves sight, redone it is back.
    chart->ShowHide(false);
    // The chart was hidden just before, so that showing it here is a real change that Undo can
    // take back.
    Record(chart, true);
    ASSERT_FALSE(Hidden(chart));
    undo->Undo();
    EXPECT_TRUE(Hidden(chart)) << "the creation undone";
    undo->Redo();
    EXPECT_FALSE(Hidden(chart)) << "the creation redone";
    // The deletion as the next step: undone the chart is back with what it held.
    Record(chart, false);
    ASSERT_TRUE(Hidden(chart));
    undo->Undo();
    EXPECT_FALSE(Hidden(chart)) << "the deletion undone";
    EXPECT_EQ(chart->TitleRect().left, 5);
    // Hiding does not take the chart out of the component list: its index still gives the same
    // object, not a rebuilt one.
    EXPECT_EQ(ListOf(document)->ComponentObjectAt(index), chart);
    undo->Redo();
    EXPECT_TRUE(Hidden(chart)) << "the deletion redone";
}

TEST_F(ChartDocumentTest, RecordsOfAnyIdAreThePresentRecordInFilesOfVersion5) {
    struct TCase {
        uint8_t major, minor, stage, build;
        uint32_t typeAfter;
    };
    // Only 5.0 release build 0 has its record id replaced by the present one on reading. One build
    // later, a minor version of 0x10 or a major version of 4 is enough for the other id to stay.
    const TCase cases[] = {
        {5, 0x00, kStageRelease, 0, kTypeGStorePerView},
        {5, 0x00, kStageRelease, 1, kTypeOtherRecord},
        {5, 0x10, kStageRelease, 0, kTypeOtherRecord},
        {4, 0x00, kStageRelease, 0, kTypeOtherRecord},
    };
    for (const TCase& c : cases) {
        document = NewDocument();
        document->Initialize(nullptr, nullptr);
        CGContents* chart = NewChart();
        ASSERT_NE(chart, nullptr);
        // The containers must have the other id before InstallInContainer puts a record in them.
        chart->MakeContainers(kTypeOtherRecord);
        chart->SetLegendRect(TRect(11, 12, 13, 14));
        const int32_t slot = chart->InstallInContainer();
        TCodeVersion version;
        version.Set(c.major, c.minor, c.stage, c.build);
        CGContents* back = ChartAfterReopening(&version);
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->Containers(), nullptr);
        // The version bytes are cast to int for the message, since a stream prints uint8_t as a
        // character; a minor version of 0x10 shows as 16.
        EXPECT_EQ(back->Containers()->ClientDataType(), c.typeAfter)
            << int(c.major) << "." << int(c.minor) << " build " << int(c.build);
        TGStorePerView record;
        back->GetStoreForView(slot, &record);
        EXPECT_EQ(record.legend.left, 11) << "the record itself is taken as it stands";
        // Ends the round's document before the next round makes a new one.
        Close();
    }
}

} // namespace

namespace {

TEST_F(ChartDocumentTest, ACopyInTheDocumentIsEnteredInItsListWithANameAndAPrintHandler) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    chart->SetGraphRect(TRect(1, 2, 3, 4));
    // The original gets a name so that the copy's own name has something to differ from.
    ListOf(document)->SetComponentName(chart->ComponentIndex(), CStr("Sales"));
    TClonePB make;
    make.destination = document;
    CObject* made = chart->Clone(&make);
    auto* copy = dynamic_cast<CGContents*>(made);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, chart);
    EXPECT_EQ(copy->GraphRect().right, 3);
    // The component base entered it in the list and gave it a name of its own.
    EXPECT_GT(copy->ComponentIndex(), 0);
    EXPECT_NE(copy->ComponentIndex(), chart->ComponentIndex());
    EXPECT_EQ(ListOf(document)->ComponentObjectAt(copy->ComponentIndex()), copy);
    CStr mine, its;
    chart->GetComponentName(&mine);
    copy->GetComponentName(&its);
    EXPECT_FALSE(its.IsEmptyOrWhite());
    EXPECT_NE(its.ToUTF8(), mine.ToUTF8());
    // Cloning runs in passes told apart by phase. The call above made the copy; these two passes
    // receive it in result and finish it.
    for (int16_t pass : {kClonePassTransfer, kClonePassCleanup}) {
        TClonePB next;
        next.phase = pass;
        next.destination = chart;
        next.result = copy;
        chart->Clone(&next);
    }
    EXPECT_NE(copy->FindBehavior(kCGPrintHandlerClassTag), nullptr);
    made->Release(); // the cluster holds its head
}

// An axis standing for a damaged one: its copy fails.
class CFailingAxis final : public CObject {
public:
    // Leaves by an exception and not with a null answer, so the chart's Clone is interrupted in
    // the middle of its work.
    CObject* Clone(TClonePB*) override { ThrowError(kStatusMissing); }
};

// A chart copied whole or as a piece whose axis fails to be copied, after the component base
// entered the copy: the failure is passed on, and the half copy leaves the document (no entry of
// its list names it, no object stays for it in the file).
TEST_F(ChartDocumentTest, AChartWhoseAxisFailsToBeCopiedLeavesNoHalfCopy) {
    constexpr uint32_t kFailingAxisKey = 0x7E72859;
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    // Collects the records of the valid entries in list order and skips invalid ones, so an
    // emptied place left in the list does not count as a difference. Comparing pointers also shows
    // that the surviving entries are the same ones.
    const auto entries = [&] {
        std::vector<Sorvex::IItemRecord*> records;
        for (int32_t i = 1; i <= ListOf(document)->Count(); ++i)
            if (ListOf(document)->ComponentValid(i))
                records.push_back(ListOf(document)->ComponentItemAt(i).Item().Record());
        return records;
    };
    // The document is saved before the failing axis goes in, which gives the object count that the
    // last save must match.
    Save(document);
    const int32_t objects = FileObjects();
    const std::vector<Sorvex::IItemRecord*> before = entries();
    auto* axis = new CFailingAxis;
    chart->ScalerDict()->Set(kFailingAxisKey, axis, nullptr);
    axis->Release(); // the dictionary holds it
    // 0 copies the chart whole, the other purpose copies it as a piece. Each round starts with a
    // fresh parameter block, so no result is carried over.
    for (const uint32_t purpose : {0u, kClonePurposePiece}) {
        SCOPED_TRACE(purpose);
        TClonePB make;
        make.value1 = purpose;
        make.destination = document;
        EXPECT_EQ(ErrorCodeOf([&] {
                      if (CObject* made = chart->Clone(&make)) made->Release();
                  }),
                  kStatusMissing);
        // The caller must not be left with a pointer to the abandoned copy.
        EXPECT_EQ(make.result, nullptr);
        EXPECT_EQ(entries(), before) << "the half copy stays entered";
    }
    // The axis has to go before the second save, so that the chart is again what the first save
    // counted.
    chart->ScalerDict()->DeleteAt(chart->ScalerDict()->Lookup(kFailingAxisKey));
    Save(document);
    EXPECT_EQ(FileObjects(), objects) << "the half copies stay in the file";
}

} // namespace

namespace {

// The module brings no names for its formats here: the document's list is asked, and the
// plain format stands without a use taken.
TEST_F(ChartDocumentTest, ANamedFormatWithoutItsNameInTheModuleIsThePlainFormat) {
    auto* formats = new CFormatList(nullptr, 0);
    formats->SetFormatDocument(document);
    document->SetFormatList(formats);
    CStr picture(u"0.00");
    CStr name(u"Fixed");
    const int16_t fixed = document->FormatList()->AddFormat(&picture, 1, &name);
    // Taken after AddFormat, so that any use counted by adding the format is already part of the
    // number compared at the end.
    const int32_t uses = document->FormatList()->UseCountAt(fixed);
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    // Format 1 is the expected answer for both codes, although the document's list does hold a
    // named format.
    EXPECT_EQ(chart->DefaultPicFormat(0, 0x74536563), 1); // 'tSec'
    EXPECT_EQ(chart->DefaultPicFormat(0, 0x41424344), 1) << "an unknown code";
    EXPECT_EQ(document->FormatList()->UseCountAt(fixed), uses);
}

} // namespace
