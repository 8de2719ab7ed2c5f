/*
 * Builds small templates as bytes and checks what the constructor service makes of them: scaled
 * dimensions, optional values, references between objects, templates within templates, and the
 * errors for damaged data. TemplateTest sets up the formats and a service, and its helpers lead
 * the bytes through a stream to a constructor and step it until it reports the end.
 * TemplateResourceTest adds compiled resources and a dictionary, so that templates can be found by
 * key and can include one another. The scale factors, the widgets' counters and the help texts are
 * shared by all tests, which is why tests set them, clear them or compare with an earlier count.
 */
#include "core/services/class_factory.h"
#include "core/kernel/handle.h"
#include "core/templates/constructor_service.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/templates/template_format_list.h"
#include "core/tests/exception_expect.h"
#include "tests/resources/resource_fixture.h"
#include "core/tests/template_fixture.h"
#include "core/templates/ui_point_scale.h"

#include <cstring>
#include <memory>

namespace {

// Factors and scaled dimensions are fixed-point numbers with 16 bits after the point, so 0x10000
// is 1.
constexpr int32_t kOne = 0x10000;

// The factors the tests give the constructors, answered through the desktop's hook.
Sorvex::TPoint<int32_t> sTestFactors{kOne, kOne};
// The hook is a plain function that gets nothing but the place for its answer, so the factors
// reach it through the static variable above.
void TestUIPointToPixel(Sorvex::TPoint<int32_t>* factors) {
    *factors = sTestFactors;
}
void SetUIPointToPixel(int32_t x, int32_t y) {
    sTestFactors = {x, y};
}

// Whether the call throws one of the system's exceptions (which is released).
template <class F>
bool Fails(F call) {
    // The exceptions are thrown as pointers, and whoever catches one has to release it. Other
    // kinds of exception are not caught here and so do not count as the expected failure.
    try {
        call();
    } catch (CException* e) {
        e->Release();
        return true;
    }
    return false;
}
constexpr int32_t kFactor1333 = 0x15555;

// Gives each test a scale factor of 1, the test formats and a service. The stream is a member so
// that it lives on after the helper that creates it has returned, while the constructor is still
// reading.
class TemplateTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        // Saved before it is replaced, so that TearDown can put it back; the hook is global and
        // would otherwise stay in place for other tests.
        previousScale = gUIPointToPixel;
        gUIPointToPixel = &TestUIPointToPixel;
        // The static factors keep what the last test set, so they are put back to 1 here.
        SetUIPointToPixel(kOne, kOne);
        RegisterTestWidget();
        formats = TempRef<CTemplateFormatList>(new CTemplateFormatList());
        const std::vector<uint8_t> image = TestFormatImage();
        formats->AddFormats(image.data(), static_cast<int32_t>(image.size()));
        // A service of its own for each test: the service reads the formats of the loaded
        // resources once, on first use.
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
            registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can use the
        // service without checking it.
        ASSERT_TRUE(factories);
        service = TempRef<Sorvex::IConstructorService>(static_cast<Sorvex::IConstructorService*>(
            factories->CreateInstance(kConstructorServiceId, nullptr, IID_IConstructorService)));
        ASSERT_TRUE(service);
    }
    void TearDown() override {
        gUIPointToPixel = previousScale;
        // Service and formats are let go while the resources still exist; left to the destruction
        // of the members, they would go after the base class has torn down.
        service.Clear();
        formats.Clear();
        ResourceTest::TearDown();
    }

    // A constructor over the bytes with the test formats.
    TempRef<Sorvex::IConstructor> Constructor(const std::vector<uint8_t>& bytes) {
        // The stream is made from a pointer into the caller's vector, so callers keep the vector
        // for as long as they use the constructor. A second call replaces the stream of the first.
        stream =
            TempRef<TPtrStream>(new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size())));
        return TempRef<Sorvex::IConstructor>(static_cast<Sorvex::IConstructor*>(
            service->AcquireConstructor(stream.Get(), formats.Get(), IID_IConstructor)));
    }
    // Runs the constructor to the end; the answers of each step, the objects made in order.
    std::vector<int32_t> RunAll(Sorvex::IConstructor* c, std::vector<TempRef<CObject>>* made) {
        // The end is recorded as an answer too, but brings no object: two widgets give the answers
        // 0, 0, 1 and two objects. Records that make nothing add an answer and no object, so the
        // two lists cannot be matched by index.
        std::vector<int32_t> answers;
        // The limit ends the loop when the end is not reported; the answers then lack the final
        // kConstructEnd and the comparison in the test fails.
        for (int guard = 0; guard < 100; ++guard) {
            CObject* object = nullptr;
            const int32_t answer = c->ConstructNext(nullptr, nullptr, &object);
            answers.push_back(answer);
            // The list takes over the reference that ConstructNext hands out, so callers have
            // nothing to release.
            if (object) made->emplace_back(object);
            if (answer == kConstructEnd) break;
        }
        return answers;
    }
    // The cast is not checked, so this may be used only on objects that a format has made as test
    // widgets.
    static CTestWidget* Widget(const TempRef<CObject>& o) {
        return static_cast<CTestWidget*>(o.Get());
    }

    TempRef<CTemplateFormatList> formats;
    TempRef<Sorvex::IConstructorService> service;
    TempRef<TPtrStream> stream;
    TUIPointToPixelHook previousScale = nullptr;
};

// The body is a word of presence bits, the width, and then the title and the peer if their bits (1
// and 2) are set. The order has to match the descriptors of the format. WidgetRecord(1, nullptr,
// 3) gives the words 2, 1, 3. A peer of 0 means no reference, which works because object numbers
// start at 1.
TTemplateBytes WidgetRecord(int16_t width, const char* title = nullptr, int16_t peer = 0) {
    TTemplateBytes body;
    body.U16(static_cast<uint16_t>((title ? 1 : 0) | (peer ? 2 : 0)));
    // A negative width travels as its 16-bit pattern: -10 is written as 0xFFF6.
    body.U16(static_cast<uint16_t>(width));
    if (title) body.Str(title);
    if (peer) body.U16(static_cast<uint16_t>(peer));
    TTemplateBytes record;
    record.Record(kFmtWidget, body);
    return record;
}

TEST_F(TemplateTest, DimensionsAreScaledFromPointsToPixelsUnlessTheTemplateSaysNot) {
    struct Case {
        int32_t factor;
        bool unscaledMarker;
        int16_t width;
        int32_t expected;
    };
    // Results are whole pixels, rounded to the nearest: 10 gives 13.33 and so 13. The same holds
    // below zero, where -10 gives -13 and not -14.
    const Case cases[] = {
        {kOne, false, 10, 10 * kOne},       {kFactor1333, false, 10, 13 * kOne},
        {kFactor1333, true, 10, 10 * kOne}, {kFactor1333, false, -10, -13 * kOne},
        {2 * kOne, false, 7, 14 * kOne},    {kFactor1333, false, 0, 0},
        {kFactor1333, false, 2, 3 * kOne}, // 2.666 rounds up
    };
    for (const Case& c : cases) {
        SetUIPointToPixel(c.factor, c.factor);
        TTemplateBytes t;
        // The marker is a record without a body. It stands before the widget, so that scaling is
        // already off when the width is read.
        if (c.unscaledMarker) t.Record(kTemplateUnscaled, TTemplateBytes());
        t.Bytes(WidgetRecord(c.width, "Title").bytes).End();
        TempRef<Sorvex::IConstructor> constructor = Constructor(t.bytes);
        std::vector<TempRef<CObject>> made;
        RunAll(constructor.Get(), &made);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(Widget(made[0])->Fixed(kElemWidth), c.expected) << c.factor << " " << c.width;
        EXPECT_EQ(Widget(made[0])->Text(kElemTitle), "Title");
        // With the marker the constructor itself reports a factor of 1, so code that asks it for
        // the scale agrees with the values it has handed out.
        EXPECT_EQ(constructor->ScaleX(), c.unscaledMarker ? kOne : c.factor);
    }
}

TEST_F(TemplateTest, AFrameOfFourIntegersBecomesAFixedRectangleScaledPerAxis) {
    // The two axes get different factors, so that a mix-up of x and y would change the results.
    SetUIPointToPixel(2 * kOne, kOne / 2);
    TTemplateBytes body;
    // The first word is the empty set of presence bits; x0, y0, x1 and y1 follow.
    body.U16(0).U16(1).U16(10).U16(3).U16(20);
    TTemplateBytes t;
    t.Record(kFmtRect, body).End();
    TempRef<Sorvex::IConstructor> constructor = Constructor(t.bytes);
    std::vector<TempRef<CObject>> made;
    RunAll(constructor.Get(), &made);
    ASSERT_EQ(made.size(), 1u);
    TValue* frame = Widget(made[0])->params->LookupElement(kElemFrame);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Type(), kTypeFixedRect);
    int32_t r[4] = {};
    // The value holds a pointer to the rectangle, so the four numbers are copied out before the
    // value is released.
    std::memcpy(r, reinterpret_cast<const void*>(frame->payload), sizeof r);
    frame->Release();
    EXPECT_EQ(r[0], 2 * kOne);  // x0 1 × 2
    EXPECT_EQ(r[1], 5 * kOne);  // y0 10 × 0.5
    EXPECT_EQ(r[2], 6 * kOne);  // x1 3 × 2
    EXPECT_EQ(r[3], 10 * kOne); // y1 20 × 0.5
}

TEST_F(TemplateTest, SeventeenOptionalValuesReadAThirtyTwoBitPresenceMask) {
    TTemplateBytes body;
    // These are bits 0 and 16, and the second does not fit in 16 bits. A reader that took a 16-bit
    // mask would go on with the upper half, 0x0001, as the first value and get 1 instead of 111.
    body.U32(0x00010001u); // values 1 and 17
    body.U16(111).U16(117);
    TTemplateBytes t;
    t.Record(kFmtWide, body).Bytes(WidgetRecord(5).bytes).End();
    TempRef<Sorvex::IConstructor> constructor = Constructor(t.bytes);
    std::vector<TempRef<CObject>> made;
    EXPECT_EQ(RunAll(constructor.Get(), &made), (std::vector<int32_t>{0, 0, 1}));
    ASSERT_EQ(made.size(), 2u);
    for (int i = 0; i < kWideCount; ++i) {
        const uint32_t tag = kElemWideFirst + 0x10u * static_cast<uint32_t>(i);
        EXPECT_EQ(Widget(made[0])->Has(tag), i == 0 || i == 16) << i;
    }
    // The tags are 0x10 apart, so the seventeenth value (i = 16) is at 16 × 0x10 = 0x100 from the
    // first.
    TValue* last = Widget(made[0])->params->LookupElement(kElemWideFirst + 0x100);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetInt16(), 117);
    last->Release();
    // The record after it is read from its own start.
    EXPECT_EQ(Widget(made[1])->Fixed(kElemWidth), 5 * kOne);
}

TEST_F(TemplateTest, ObjectNumbersReferToEarlierObjectsAtOnceAndToLaterOnesAtTheLevelEnd) {
    TTemplateBytes t;
    t.Bytes(WidgetRecord(1, nullptr, 3).bytes)    // refers forward to object 3
        .Bytes(WidgetRecord(2, nullptr, 1).bytes) // refers back to object 1
        .Bytes(WidgetRecord(3).bytes)
        .Bytes(WidgetRecord(4, nullptr, 9).bytes) // refers to nothing
        .End();
    TempRef<Sorvex::IConstructor> constructor = Constructor(t.bytes);
    std::vector<TempRef<CObject>> made;
    CObject* object = nullptr;
    // The first step is taken by hand, so that the widget can be looked at while object 3 does not
    // exist yet.
    ASSERT_EQ(constructor->ConstructNext(nullptr, nullptr, &object), kConstructMade);
    made.emplace_back(object);
    EXPECT_EQ(Widget(made[0])->Pointer(kElemPeer), nullptr); // a placeholder until then
    const std::vector<int32_t> rest = RunAll(constructor.Get(), &made);
    EXPECT_EQ(rest, (std::vector<int32_t>{0, 0, 0, 1}));
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(Widget(made[0])->peerSet, made[2].Get());
    // A forward reference is filled in by one later call to the widget, which peerSets counts. A
    // backward one is already among the parameters when the widget is made, so its count stays 0.
    EXPECT_EQ(Widget(made[0])->peerSets, 1);
    EXPECT_EQ(Widget(made[1])->Pointer(kElemPeer), made[0].Get());
    EXPECT_EQ(Widget(made[1])->peerSets, 0);
    EXPECT_EQ(Widget(made[3])->peerSets, 0); // number 9 names nothing: left unset
}

TEST_F(TemplateTest, MergedBitsLeaveAnElementThatNamesAnObject) {
    // A format whose merge descriptor names the parent element, which every record has.
    constexpr uint32_t kFmtMergeParent = 0x7E008040;
    // The image is the number of formats, then for each its tag, its class and the number of its
    // descriptors. A descriptor is an element, a type, flags and a size.
    TTemplateBytes image;
    image.U16(1);
    image.U32(kFmtMergeParent).U32(kWidgetClass).U16(2);
    image.U32(kElemTemplateParent).U32(kTypeObjectPtr).U16(kTmplMerge).U16(2);
    image.U32(kElemWidth).U32(kTypeInt16).U16(0).U16(2);
    formats->AddFormats(image.bytes.data(), static_cast<int32_t>(image.bytes.size()));
    TTemplateBytes body;
    // Merged into the pointer, 0x0003 would change its lowest bits. The word still has to be read
    // past, or the width after it would come out as 3.
    body.U16(0).U16(0x0003).U16(7); // no optional values, the bits, the width
    TTemplateBytes t;
    t.Record(kFmtMergeParent, body).End();
    TempRef<CObject> parent(new CObject);
    TempRef<Sorvex::IConstructor> constructor = Constructor(t.bytes);
    CObject* object = nullptr;
    int32_t answer = -1;
    // Caught here so that a failure reports the error code; an exception that carries no code is
    // reported as -1.
    try {
        answer = constructor->ConstructNext(parent.Get(), nullptr, &object);
    } catch (CException* e) {
        ADD_FAILURE() << "threw " << std::hex
                      << (e->IsA(kCErrorExceptionClassTag)
                              ? static_cast<CErrorException*>(e)->ErrorCode()
                              : -1);
        e->Release();
        return;
    }
    ASSERT_EQ(answer, kConstructMade);
    TempRef<CObject> made(object);
    EXPECT_EQ(Widget(made)->Parent(), parent.Get()) << "the parent pointer kept its bits";
    // This format reads the width as a plain 16-bit integer, so the result is 7 and not 7 × kOne.
    EXPECT_EQ(Widget(made)->Fixed(kElemWidth), 7) << "the descriptors after it read on";
}

TEST_F(TemplateTest, UnknownFormatsAndRecordsWithoutObjectLeaveNullEntries) {
    TTemplateBytes unknownBody;
    unknownBody.U32(0xDEADBEEF).U16(7);
    TTemplateBytes t;
    t.Record(kFmtUnknown, unknownBody)
        .Record(kFmtNoClass, TTemplateBytes().U16(0))
        .Record(kFmtUnmade, TTemplateBytes().U16(0))
        .Bytes(WidgetRecord(1, nullptr, 4).bytes)
        .End();
    TempRef<Sorvex::IConstructor> constructor = Constructor(t.bytes);
    std::vector<TempRef<CObject>> made;
    // The three records that make nothing have different answers: the format is not known, the
    // format makes no object of its own, or its class gives none. Construction goes on after each
    // of them.
    EXPECT_EQ(RunAll(constructor.Get(), &made),
              (std::vector<int32_t>{kConstructUnknownFormat, kConstructSkipped, kConstructNull,
                                    kConstructMade, kConstructEnd}));
    ASSERT_EQ(made.size(), 1u);
    // Three null entries came first: the widget is object 4 and refers to itself.
    EXPECT_EQ(Widget(made[0])->peerSet, made[0].Get());
    TempRef<Sorvex::IConstructorObjects> objects(static_cast<Sorvex::IConstructorObjects*>(
        constructor->AcquireObjects(IID_IConstructorObjects)));
    // The count includes the null entries, which keeps the numbers of later objects in step with
    // the records.
    ASSERT_EQ(objects->Count(), 4);
    for (int32_t n = 1; n <= 3; ++n)
        EXPECT_EQ(objects->AcquireObject(n), nullptr) << n;
    // A number beyond the last object gives null as well, so null alone does not tell an empty
    // entry from a missing one.
    EXPECT_EQ(objects->AcquireObject(5), nullptr);
}

TEST_F(TemplateTest, TruncatedAndDamagedTemplatesFailWithAnErrorAndNeverReadPastTheirEnd) {
    TTemplateBytes whole;
    whole.Bytes(WidgetRecord(10, "Hello", 2).bytes).Bytes(WidgetRecord(3).bytes).End();
    // The loop stops one byte short of the whole template, so even a template that lacks just its
    // last byte has to fail.
    for (size_t n = 0; n < whole.bytes.size(); ++n) {
        // A copy of exactly n bytes, so that the sanitizer sees any read beyond it.
        auto copy = std::make_unique<uint8_t[]>(n ? n : 1);
        std::memcpy(copy.get(), whole.bytes.data(), n);
        TempRef<TPtrStream> s(new TPtrStream(copy.get(), static_cast<int32_t>(n)));
        EXPECT_TRUE(Fails([&] {
            // The result is released only in case a cut template is accepted after all, so that a
            // failed check does not also leak.
            CObject* result = service->ConstructFromStream(s.Get(), nullptr, nullptr, nullptr);
            if (result) result->Release();
        })) << "prefix of "
            << n << " bytes";
    }
    // A record whose length claims more than there is.
    TTemplateBytes lying;
    // The record is written field by field, because Record would put in the true length. It claims
    // 200 bytes, while its body has 4.
    lying.U32(kFmtWidget).U16(200).U16(0).U16(5).End();
    TempRef<Sorvex::IConstructor> constructor = Constructor(lying.bytes);
    CObject* object = nullptr;
    EXPECT_ERROR_STATUS(constructor->ConstructNext(nullptr, nullptr, &object),
                        kStatusStreamPastEnd);
    // A record shorter than its values: the values stop at the record's end.
    TTemplateBytes shortRecord;
    // The presence bits promise a title, but the record ends after the width. The bytes of the end
    // mark follow directly in the stream and must not be taken for the title.
    shortRecord.Record(kFmtWidget, TTemplateBytes().U16(1).U16(5)).End(); // title missing
    constructor = Constructor(shortRecord.bytes);
    EXPECT_TRUE(Fails([&] { constructor->ConstructNext(nullptr, nullptr, &object); }));
}

TEST_F(TemplateTest, FormatResourcesAreReadWithLaterFormatsReplacingEarlierOnes) {
    // A found format is known by a number other than 0; 0 means there is none with that tag.
    EXPECT_NE(formats->FindFormat(kFmtWidget), 0);
    EXPECT_EQ(formats->FindFormat(kFmtUnknown), 0);
    THandle first;
    uint32_t classTag = 0;
    const int32_t wide = formats->FindFormat(kFmtWide);
    // Returns the number of descriptors and also fills in a handle to them and the class tag. The
    // handle has to go back through ReleaseParameterDataHdl, which leaves it empty.
    EXPECT_EQ(formats->ComputeParameterDataHdl(wide, &first, &classTag), kWideCount);
    EXPECT_EQ(classTag, kWidgetClass);
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_EQ(TemplateDescriptorAt(first, 0).flags, kTmplOptional | kTmplLongMask);
    // Taken as a copy while the handle is still held, since the handle is given back a few steps
    // below.
    const TTemplateDescriptor last = TemplateDescriptorAt(first, kWideCount - 1);
    EXPECT_EQ(last.paramTag, kElemWideFirst + 0x10u * (kWideCount - 1));
    EXPECT_EQ(last.typeId, kTypeInt16);
    EXPECT_EQ(last.size, 2);
    formats->ReleaseParameterDataHdl(wide, &first);
    EXPECT_TRUE(first.IsEmpty());
    // The sizes of the descriptors are added up, here 17 times 2 bytes, 34. One descriptor of size
    // 0 is enough to make the sum unknown, which is reported as -1.
    EXPECT_EQ(formats->DataSize(formats->FindFormat(kFmtWide)), 2 * kWideCount);
    EXPECT_EQ(formats->DataSize(formats->FindFormat(kFmtWidget)), -1); // a title of size 0

    // A replacement, then a damaged format: what came before the damage stays.
    TTemplateBytes more;
    // The first format is complete, with another class and no descriptors, and replaces the
    // widget's. The second announces three descriptors, but the data end after four bytes.
    more.U16(2).U32(kFmtWidget).U32(kUnmadeClass).U16(0);
    more.U32(kFmtUnknown).U32(kWidgetClass).U16(3).U32(1); // descriptors cut short
    EXPECT_ERROR_STATUS(
        formats->AddFormats(more.bytes.data(), static_cast<int32_t>(more.bytes.size())),
        kStatusStreamPastEnd);
    ASSERT_NE(formats->FindFormat(kFmtWidget), 0);
    // Without a handle the call gives just the class tag, and nothing has to be released
    // afterwards.
    formats->ComputeParameterDataHdl(formats->FindFormat(kFmtWidget), nullptr, &classTag);
    EXPECT_EQ(classTag, kUnmadeClass);
    EXPECT_EQ(formats->FindFormat(kFmtUnknown), 0);
    // Counts out of bounds.
    TTemplateBytes huge;
    // The format claims 32767 descriptors and has none.
    huge.U16(1).U32(kFmtRect).U32(kWidgetClass).U16(0x7FFF);
    EXPECT_TRUE(Fails(
        [&] { formats->AddFormats(huge.bytes.data(), static_cast<int32_t>(huge.bytes.size())); }));
}

// The service's own formats come from the 'CoTe' resources; templates from 'Tmpl' resources
// and the resource dictionary.
class TemplateResourceTest : public TemplateTest {
protected:
    // The main template becomes 'Tmpl' 1201 with the key 0x7E0A0001, the included one 'Tmpl' 1200
    // with the key 0x7E0A0002. Both are compiled in any case, so a test that needs just one passes
    // a template with nothing but its end for the other.
    void CompileTemplates(const std::vector<uint8_t>& main, const std::vector<uint8_t>& included) {
        auto fields = [](const std::vector<uint8_t>& bytes) {
            std::string text;
            // Each byte becomes a field of its own in decimal: 0x0A is written as "u8 10".
            for (uint8_t b : bytes)
                text += " u8 " + std::to_string(b);
            return text;
        };
        Compile("Vorlano.rrc",
                {{kMainModuleName, "resource 'CoTe' 1000\n" + fields(TestFormatImage()) +
                                       "\nend\nresource 'Tmpl' 1200\n" + fields(included) +
                                       "\nend\nresource 'Tmpl' 1201\n" + fields(main) +
                                       "\nend\nresource 'RTbl' 128\n"
                                       "  0x7E0A0001 'Tmpl' 1201\n"
                                       "  0x7E0A0002 'Tmpl' 1200\n"
                                       "end\n"}});
        // The dictionary is loaded after compiling, since the keys of this test's templates come
        // from the resource just made.
        TResourceDict::LoadDict();
    }
};

TEST_F(TemplateResourceTest, AnIncludedTemplateContinuesTheSameObjectsParameters) {
    SetUIPointToPixel(kFactor1333, kFactor1333);
    // The included template: a widget 10 wide titled "Inner", then a child widget.
    TTemplateBytes inner;
    inner.Bytes(WidgetRecord(10, "Inner").bytes).Bytes(WidgetRecord(4).bytes).End();
    // The main template includes 'Tmpl' 1200 with a title of its own, then one more widget.
    TTemplateBytes includeBody;
    // Bit 1 announces the resource id of the included template and bit 4 a title. The bit between
    // them, 2, stands for a dictionary key in place of the id, as the nesting test uses it.
    includeBody.U16(1 | 4).U16(1200).Str("Outer");
    TTemplateBytes main;
    main.Record(kFmtInclude, includeBody).Bytes(WidgetRecord(6).bytes).End();
    CompileTemplates(main.bytes, inner.bytes);

    // The counter runs on through all tests, so the difference is what counts.
    const int before = CTestWidget::sMade;
    TempRef<CObject> result(service->ConstructFromResource(0x7E0A0001, nullptr, nullptr));
    ASSERT_TRUE(result);
    // Two widgets come from the included template and one from the main one. The include record
    // makes no object beside these: it shares the first widget of the included template.
    EXPECT_EQ(CTestWidget::sMade - before, 3);
    CTestWidget* first = static_cast<CTestWidget*>(result.Get());
    // The including record's title wins; the width comes from the included record, scaled.
    EXPECT_EQ(first->Text(kElemTitle), "Outer");
    EXPECT_EQ(first->Fixed(kElemWidth), 13 * kOne);
    EXPECT_EQ(first->Parent(), nullptr);
}

TEST_F(TemplateResourceTest, TheFirstObjectIsTheParentOfTheNextOnesAlsoUnderAGivenParent) {
    TTemplateBytes inner;
    inner.End();
    TTemplateBytes main;
    main.Bytes(WidgetRecord(1).bytes).Bytes(WidgetRecord(2).bytes);
    main.Bytes(WidgetRecord(3).bytes).End();
    CompileTemplates(main.bytes, inner.bytes);
    TempRef<CObject> owner(new CObject);
    for (CObject* given : {static_cast<CObject*>(nullptr), owner.Get()}) {
        // Holds the widgets in the order of their making, each paired with the parent it was made
        // under. It is cleared on every pass, so that the indices below start with this
        // construction.
        CTestWidget::sMadeUnder.clear();
        TempRef<CObject> result(service->ConstructFromResource(0x7E0A0001, given, nullptr));
        ASSERT_TRUE(result);
        const auto made = CTestWidget::sMadeUnder;
        ASSERT_EQ(made.size(), 3u);
        EXPECT_EQ(made[0].first, result.Get());
        EXPECT_EQ(made[0].second, given) << "the given parent is the first object's";
        for (size_t i = 1; i < made.size(); ++i)
            EXPECT_EQ(made[i].second, result.Get()) << "the others hang from the first";
    }
    // The pairs are plain pointers to widgets whose references ended with the loop, so they are
    // not left behind.
    CTestWidget::sMadeUnder.clear();
}

TEST_F(TemplateResourceTest, AMissingTemplateResourceFails) {
    CompileTemplates(TTemplateBytes().End().bytes, TTemplateBytes().End().bytes);
    // The dictionary has just the two keys ending in 1 and 2, so this one leads to no template.
    EXPECT_ERROR_STATUS(service->ConstructFromResource(0x7E0A0099, nullptr, nullptr),
                        kStatusTemplateNotFound);
}

TEST_F(TemplateResourceTest, TemplatesThatIncludeEachOtherStopAtTheNestingLimit) {
    TTemplateBytes outer;
    outer.Record(kFmtInclude, TTemplateBytes().U16(1).U16(1200))
        .Record(kFmtInclude, TTemplateBytes().U16(1).U16(1200))
        .End();
    TTemplateBytes inner;
    // The included template leads back to the main one by key, and that includes 'Tmpl' 1200
    // again, without an end of its own. Each round makes a widget first, so objects already exist
    // when the limit is reached.
    inner.Bytes(WidgetRecord(1).bytes)
        .Record(kFmtInclude, TTemplateBytes().U16(2).U32(0x7E0A0001))
        .End();
    CompileTemplates(outer.bytes, inner.bytes);
    EXPECT_ERROR_STATUS(service->ConstructFromResource(0x7E0A0001, nullptr, nullptr),
                        kStatusTemplateTooDeep);
}

TEST_F(TemplateResourceTest, AnObjectCanHaveTheConstructionRedoneFromAnotherTemplate) {
    TTemplateBytes other;
    other.Bytes(WidgetRecord(5, "Other").bytes).End();
    TTemplateBytes main;
    // The width of the second record is a signal to the test widget and not a size: it makes the
    // widget ask for the other template.
    main.Bytes(WidgetRecord(1).bytes).Bytes(WidgetRecord(kWidthChangeToOther).bytes).End();
    CompileTemplates(main.bytes, other.bytes);
    TempRef<CObject> result(service->ConstructFromResource(kTestMainTemplateKey, nullptr, nullptr));
    ASSERT_TRUE(result);
    // The first widget of the main template has no title and was made before the change was asked
    // for. The title "Other" shows that the result comes from the new template.
    EXPECT_EQ(static_cast<CTestWidget*>(result.Get())->Text(kElemTitle), "Other");
}

TEST_F(TemplateResourceTest, ATemplateThatKeepsChangingToItselfStops) {
    TTemplateBytes main;
    // The only widget asks for the same template again whenever it is made, so nothing but the
    // limit ends this. It reports the same status as nesting that goes too deep.
    main.Bytes(WidgetRecord(kWidthChangeToSelf).bytes).End();
    CompileTemplates(main.bytes, TTemplateBytes().End().bytes);
    EXPECT_ERROR_STATUS(service->ConstructFromResource(kTestMainTemplateKey, nullptr, nullptr),
                        kStatusTemplateTooDeep);
}

TEST_F(TemplateResourceTest, AnObjectThatAsksToStopEndsTheConstruction) {
    // Both templates are empty. The call is needed for the 'CoTe' formats it compiles, because the
    // construction below is given no format list.
    CompileTemplates(TTemplateBytes().End().bytes, TTemplateBytes().End().bytes);
    TTemplateBytes t;
    t.Bytes(WidgetRecord(1, "first").bytes)
        .Bytes(WidgetRecord(kWidthStop).bytes)
        .Bytes(WidgetRecord(3).bytes)
        .End();
    TempRef<TPtrStream> s(new TPtrStream(t.bytes.data(), static_cast<int32_t>(t.bytes.size())));
    const int before = CTestWidget::sMade;
    TempRef<CObject> result(service->ConstructFromStream(s.Get(), nullptr, nullptr, nullptr));
    EXPECT_EQ(CTestWidget::sMade - before, 2); // the third record is not read
    // Stopping is not a failure: the objects made so far stay, and the first of them is returned
    // as usual.
    ASSERT_TRUE(result);
    CTestWidget* first = static_cast<CTestWidget*>(result.Get());
    EXPECT_EQ(first->Text(kElemTitle), "first");
}

// Keeps the text as a copy, so it can be compared after the call that reported it is over. The
// object is a plain pointer, good for comparing while the test holds the objects.
struct THelpRecord {
    CObject* object;
    std::string text;
    uint32_t listRef;
};
// The function installed below captures nothing, so it can reach the list only as a global.
std::vector<THelpRecord> gHelpTexts;

TEST_F(TemplateTest, HelpTextsAreHandedToTheViewLayerNotToTheConstructor) {
    const THelpTextRegistrar installed =
        SetTemplateHelpTextRegistrar([](CObject* object, CStr* text, uint32_t listRef, CDomain*) {
            // A record that names a list instead of a text comes without a string, which is kept
            // as an empty text.
            gHelpTexts.push_back({object, text ? text->ToUTF8() : "", listRef});
        });
    gHelpTexts.clear();
    TTemplateBytes t;
    // Bit 1 announces a text and bit 2 a list reference; the third record has neither.
    t.Record(kFmtHelp, TTemplateBytes().U16(1).Str("Press here"))
        .Record(kFmtHelp, TTemplateBytes().U16(2).U32(0x00050384))
        .Record(kFmtHelp, TTemplateBytes().U16(0))
        .End();
    TempRef<Sorvex::IConstructor> constructor = Constructor(t.bytes);
    std::vector<TempRef<CObject>> made;
    RunAll(constructor.Get(), &made);
    // The registrar that was there before is put back ahead of the checks, because a failed ASSERT
    // leaves the test at once and would skip it.
    SetTemplateHelpTextRegistrar(installed);
    ASSERT_EQ(made.size(), 3u);
    // Three widgets, but two reports: the record without help reports nothing.
    ASSERT_EQ(gHelpTexts.size(), 2u);
    EXPECT_EQ(gHelpTexts[0].object, made[0].Get());
    EXPECT_EQ(gHelpTexts[0].text, "Press here");
    EXPECT_EQ(gHelpTexts[1].object, made[1].Get());
    EXPECT_EQ(gHelpTexts[1].listRef, 0x00050384u);
    // The first widget had a help text and the third had none. Equal numbers of parameters show
    // that the text was not passed on among them.
    EXPECT_EQ(static_cast<CTestWidget*>(made[0].Get())->params->ElementCount(),
              static_cast<CTestWidget*>(made[2].Get())->params->ElementCount());
}

} // namespace
