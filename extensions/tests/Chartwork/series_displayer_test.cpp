// Which displayer draws a series: the one it has while it fits, the user's choice when it fits
// again, another kind when the displayer says so, and the binding of a displayer to its series.
#include "core/kernel/class_descriptor.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/identifier.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/chart_tables.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/tests/Chartwork/chart_fixture.h"
#include "extensions/tests/Chartwork/plain_displayer.h"

#include <utility>
#include <vector>

namespace {

// One tag serves as the class tag of TAskedDisplayer, as the key its maker is registered under and
// as the displayer a graph type record names, which is how a chart can make one by tag alone.
constexpr uint32_t kTestDisplayerClassTag = ClassId(0x7F4C3);

// A displayer of a kind of its own that logs what it is told and answers CanWithType with the
// displayer it is given (itself when none, nothing when it refuses); the constructor registry
// makes it for a chart.
class TAskedDisplayer : public TPlainDisplayer {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(TAskedDisplayer), nullptr);
        // The maker takes two parameters, an object and a contents reference, although Make reads
        // neither.
        const int32_t maker = RegisterMaker(kTestDisplayerClassTag, &Make);
        gConstructorList->AddParameter(maker, 0x3C037, kTypeObjectPtr, 0, 4, 0);
        gConstructorList->AddParameter(maker, 0x16A8817, kTypeCGContentsRef, 0, 4, 0);
    }
    TClass* Class() const override { return &sClass; }

    TAskedDisplayer() : TPlainDisplayer(nullptr) {}
    void RegisterCGSeriesProperties(CGSeries* series, bool leaving) override {
        // The call goes straight to CGDisplayer, so the real binding to the series still happens;
        // the log would otherwise record bindings that never took place.
        CGDisplayer::RegisterCGSeriesProperties(series, leaving);
        told.push_back(leaving);
    }
    CGDisplayer* CanWithType(CGSeries* series) override {
        // Counted before any branch, so a refusal counts as a question too.
        ++asked;
        if (refuse) return nullptr;
        if (!instead) return CGDisplayer::CanWithType(series);
        // The caller receives a reference of its own; without this the test's TempRef and the
        // caller would share one count.
        instead->AddRef();
        return instead;
    }

    // Borrowed: the test must keep this displayer alive as long as it can be handed out.
    CGDisplayer* instead = nullptr;
    // Takes precedence over `instead`.
    bool refuse = false;
    int asked = 0;
    std::vector<bool> told; // the leaving flag of every binding

private:
    // A displayer made here starts with `refuse` off and `instead` null, whatever the test set on
    // another one.
    static CObject* Make(uintptr_t, uintptr_t) { return new TAskedDisplayer; }
};

inline TClass TAskedDisplayer::sClass(kTestDisplayerClassTag, kCGDisplayerClassTag, 0,
                                      &TAskedDisplayer::RegisterClass);

class SeriesDisplayerTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        // The type goes in before the series is added. No CGModule is made here, so a test that
        // wants a default displayer for the type has to create one itself.
        auto* type = new CGType(contents, kCGCategoryTypeClassTag);
        contents->SetType(type);
        type->Release();
        series = AddSeries({1.0, 2.0});
    }
    CGSeries* series = nullptr;
};

TEST_F(SeriesDisplayerTest, ADisplayerIsBoundToItsSeriesAndAskedOnlyWhenTheChartChanged) {
    TempRef<TAskedDisplayer> d(new TAskedDisplayer);
    series->SetDisplay(d.Get(), false);
    EXPECT_EQ(d->told, std::vector<bool>{false});
    EXPECT_EQ(d->Series(), series);
    EXPECT_EQ(d->ValueList(), series->ValueList(kListTagSeriesY));
    EXPECT_EQ(series->Displayer(), d.Get());
    EXPECT_EQ(d->asked, 1);
    EXPECT_NE(series->DisplayState() & kSeriesDisplayerMatched, 0);
    EXPECT_EQ(series->Displayer(), d.Get());
    EXPECT_EQ(d->asked, 1) << "matched: not asked again";
    // Flipping the bit with XOR guarantees that the flags differ from before, whatever their
    // starting value.
    contents->SetDisplayFlags(static_cast<uint16_t>(contents->DisplayFlags() ^ 0x0800));
    EXPECT_EQ(series->Displayer(), d.Get());
    EXPECT_EQ(d->asked, 2) << "the display flags changed";
    // The new type has the same class as the old one, so it is the replacement itself that makes
    // the series ask again, not a different class tag.
    auto* other = new CGType(contents, kCGCategoryTypeClassTag);
    contents->SetType(other);
    other->Release();
    EXPECT_EQ(series->Displayer(), d.Get());
    EXPECT_EQ(d->asked, 3) << "the chart type changed";
}

TEST_F(SeriesDisplayerTest, ADisplayerThatCannotDrawTheTypeIsReplaced) {
    TempRef<TAskedDisplayer> d(new TAskedDisplayer);
    TempRef<CGDisplayer> next(new TPlainDisplayer(nullptr));
    d->instead = next.Get();
    series->SetDisplay(d.Get(), false);
    EXPECT_EQ(series->Displayer(), next.Get());
    EXPECT_EQ(d->told, (std::vector<bool>{false, true})) << "the old one was let go";
    EXPECT_EQ(next->Series(), series);
    // SetDisplay was given false, so neither the first displayer nor its replacement counts as the
    // user's choice.
    EXPECT_EQ(series->PreferedDisplayer(), nullptr);
}

TEST_F(SeriesDisplayerTest, ADisplayerThatFitsNoMoreGivesWayToTheTypesOwn) {
    TempRef<TAskedDisplayer> d(new TAskedDisplayer);
    d->refuse = true;
    series->SetDisplay(d.Get(), false);
    EXPECT_EQ(series->Displayer(), d.Get()) << "the type names no displayer: it stays";
    TempRef<CGModule> module(new CGModule);
    TGGraphTypeRecord own;
    // The record is keyed by the class tag of the chart's current type, which ties the displayer
    // to this chart.
    own.tag = contents->GetType()->Class()->tag;
    own.displayer = kTestDisplayerClassTag;
    module->AddGraphType(std::move(own));
    // The earlier answer was settled while no record existed; changing the flags makes the series
    // ask again, and this time the refusal leads to the type's own displayer.
    contents->SetDisplayFlags(static_cast<uint16_t>(contents->DisplayFlags() ^ 0x0800));
    CGDisplayer* now = series->Displayer();
    ASSERT_NE(now, nullptr);
    // The new displayer has the same class as the refusing one, so only comparing the objects
    // shows that it was replaced.
    EXPECT_NE(now, d.Get());
    EXPECT_EQ(now->Class()->tag, kTestDisplayerClassTag);
    EXPECT_EQ(now->Series(), series);
}

TEST_F(SeriesDisplayerTest, TheUsersChoiceComesBackWhenItFitsAgain) {
    TempRef<TAskedDisplayer> chosen(new TAskedDisplayer);
    series->SetDisplay(chosen.Get(), true);
    TempRef<CGDisplayer> stopgap(new TPlainDisplayer(nullptr));
    // Passing false changes the displayer in use but leaves the preferred one set with true in
    // place.
    series->SetDisplay(stopgap.Get(), false);
    EXPECT_EQ(series->PreferedDisplayer(), chosen.Get());
    EXPECT_EQ(series->Displayer(), chosen.Get());
    EXPECT_EQ(series->PreferedDisplayer(), chosen.Get());
    // One that does not fit stays aside.
    TempRef<CGDisplayer> other(new TPlainDisplayer(nullptr));
    // From here the chosen displayer answers with another object instead of itself, which counts
    // as not fitting. The series then keeps the stopgap and does not take up the object offered.
    chosen->instead = other.Get();
    series->SetDisplay(stopgap.Get(), false);
    contents->SetDisplayFlags(static_cast<uint16_t>(contents->DisplayFlags() ^ 0x0800));
    EXPECT_EQ(series->Displayer(), stopgap.Get());
}

TEST_F(SeriesDisplayerTest, WithoutADefaultGroupASeriesHasNoDisplayer) {
    EXPECT_EQ(series->CurrentDisplayer(), nullptr);
    EXPECT_EQ(series->Displayer(), nullptr);
    // Having no displayer is a settled result too: the matched bit is set although the answer is
    // null, so the bit alone does not promise a displayer.
    EXPECT_NE(series->DisplayState() & kSeriesDisplayerMatched, 0);
}

} // namespace
