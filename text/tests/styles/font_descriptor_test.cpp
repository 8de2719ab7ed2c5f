// The document's fonts as font descriptors of a text style sheet against a font collection that
// a test builds: what a descriptor keeps of a description and answers of it, how the font
// service reads it while matching, the use counts the character styles make, fonts the service
// matched anew, the fonts property values name, symbol fonts, and the fonts missing on this
// machine that the user is told of.
#include "components/styles/style_record.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/use_var_list.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/tests/application_fixture.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "graphics/typography/font_interfaces.h"
#include "runtime/hooks/ask_user_service.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/style_records/style_bits.h"
#include "text/styles/style_metric_hooks.h"
#include "text/tests/styles/fake_fonts.h"
#include "text/styles/text_styles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using text_test::TFakeFace;
using text_test::TFakeFonts;
using text_test::TFakeFontService;
using text_test::TFontName;

// The descriptors in these tests start without this tag. It therefore serves both as the absent
// element (MatchValue passes, GetProperty gives an empty value) and as one that can be added later
// and looked up with Holds.
constexpr uint32_t kElemNotInDescription = 0xA70F7;

// Records the questions asked, with the elements of the missing-fonts question.
class TFontQuestions final : public IAskUserService {
public:
    // Every element of the record is looked up before use, since a question may come without it.
    // What is kept afterwards is plain data, so tests can read it once the record is gone.
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        questions.push_back(question);
        TempRef<TValue> count(record->LookupElement(kElemMissingFontCount));
        TempRef<TValue> names(record->LookupElement(kElemMissingFontNames));
        TempRef<TValue> noMetrics(record->LookupElement(kElemMissingFontNoMetrics));
        // An absent count reads as -1 and its type as 0, so a test can tell an element left out
        // from a count of zero.
        lastCount = count ? count->GetInt32() : -1;
        lastCountType = count ? count->Type() : 0;
        TempRef<CStr> text(names ? names->AcquireStr() : nullptr);
        lastNames = text ? text->ToUTF16() : u"";
        lastNoMetrics = noMetrics ? noMetrics->GetInt32() : -1;
    }
    std::vector<uint32_t> questions;
    // Holds 0 until the first question and describes the latest one after that, while the
    // questions vector keeps them all in order.
    int32_t lastCount = 0;
    uint32_t lastCountType = 0;
    std::u16string lastNames;
    int32_t lastNoMetrics = 0;
};

// Puts a service in the global gAskUserService and restores the previous one at the end of its
// life. The pointer is not owned, so the service has to outlive the scope.
class TFontQuestionScope {
public:
    explicit TFontQuestionScope(IAskUserService* service) : before(gAskUserService) {
        gAskUserService = service;
    }
    ~TFontQuestionScope() { gAskUserService = before; }
    TFontQuestionScope(const TFontQuestionScope&) = delete;
    TFontQuestionScope& operator=(const TFontQuestionScope&) = delete;

private:
    IAskUserService* before;
};

// A component that claims the styles of the listed indexes in the font-use records.
class CFontUseComponent : public CObject {
public:
    static TClass sClass;
    // Registers FontUses as the handler of kMsgFontUses with one parameter, the pointer to the
    // record array. The handler receives it as a plain uintptr_t and casts it back.
    static void RegisterClass() {
        const int32_t at = RegisterMethod(&sClass, kMsgFontUses, &FontUses);
        AddParameter(&sClass, at, kParamFontUses, kTypeFontUsesPtr, 0, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    CFontUseComponent() : CObject(nullptr) {}

    // Marks the records whose style is among the claims and leaves the others as they are. It
    // never clears inUse, so what an earlier component claimed survives the later ones. With
    // claims {7} and records for styles 5, 7, 0, the second record is set and the third ends the
    // walk.
    static uintptr_t FontUses(CObject* self, uintptr_t records) {
        auto* c = static_cast<CFontUseComponent*>(self);
        // Counted before the possible throw, so a failing component still shows that it was asked.
        ++c->asked;
        if (c->fails) ThrowError(kStatusMissing);
        // A record with style 0 ends the array; no length is passed along.
        for (auto* r = reinterpret_cast<TFontUseRecord*>(records); r->style != 0; ++r)
            for (const int32_t claimed : c->claims)
                if (r->style == claimed) r->inUse = 1;
        return 0;
    }
    std::vector<int32_t> claims;
    bool fails = false;
    int asked = 0;
};
TClass CFontUseComponent::sClass(ClassId(0xF07B5), kCObjectClassTag, 0,
                                 &CFontUseComponent::RegisterClass);

// Gives the sheet the test's components as receivers of its style notices, which is how
// ScriptFontMetricCheck comes to ask them about unnamed styles.
class CFontUseDocument : public CMivoDocument {
public:
    int32_t StyleNoticeReceiverCount() override { return static_cast<int32_t>(components.size()); }
    // n goes straight into the vector, so positions count from 0 and must stay below
    // StyleNoticeReceiverCount. The caller gets a reference of its own and has to release it; the
    // vector keeps the other one.
    CObject* AcquireStyleNoticeReceiver(int32_t n) override {
        CObject* c = components[static_cast<size_t>(n)].Get();
        c->AddRef();
        return c;
    }
    std::vector<TempRef<CFontUseComponent>> components;
};

// The metric side of a sheet, as far as dropping a font's run-time tables goes.
class TRecordingMetricHooks final : public IStyleMetricHooks {
public:
    // The one hook with an effect: it notes the index of each descriptor whose metrics are
    // dropped. The rest give neutral answers (0 or false), so no style counts as a metric here.
    void RemoveFontDescriptor(CTextStyles*, int32_t font) override { removed.push_back(font); }
    uint32_t TestKind(CTextStyles*, int32_t, uint16_t) override { return 0; }
    bool IsRuntimeMetric(CTextStyles*, int32_t, const RStyle&) override { return false; }
    uint16_t CheckMetric(CTextStyles*, int32_t, const RStyle&) override { return 0; }
    int32_t AcquireEquivalentMetric(CTextStyles*, int32_t, int32_t) override { return 0; }
    std::vector<int32_t> removed;
};

class TMetricHooksScope {
public:
    // SetStyleMetricHooks hands back the hooks it replaces, and the destructor installs them
    // again. The hooks object must be declared before the scope so that it is still alive when the
    // scope ends.
    explicit TMetricHooksScope(IStyleMetricHooks* hooks) : before(SetStyleMetricHooks(hooks)) {}
    ~TMetricHooksScope() { SetStyleMetricHooks(before); }
    TMetricHooksScope(const TMetricHooksScope&) = delete;
    TMetricHooksScope& operator=(const TMetricHooksScope&) = delete;

private:
    IStyleMetricHooks* before;
};

// An application whose symbol-font mapping preference is `mode` (0: none); the setting read
// before is forgotten on both ends.
class TSymbolMappingApplication : public TTestApplication {
public:
    // The mapping state is kept between reads, so it is forgotten here to make the next read ask
    // this application, and again in the destructor so that later tests do not see its answer.
    explicit TSymbolMappingApplication(uint32_t mode) : mode(mode) {
        ForgetMappingForSymbolFontsState();
    }
    ~TSymbolMappingApplication() { ForgetMappingForSymbolFontsState(); }
    // Answers for the symbol mapping alone. With mode 0, or for another property, it reports that
    // there is no preference, and the mapping state then falls back to kSymbolMappingAsk.
    int32_t GetPropertyPreference(uint32_t property, TValue* into) override {
        if (property != kPrefSymbolFontMapping || mode == 0) return kStatusNoPreferences;
        into->Set(kTypeEnumeration, static_cast<uintptr_t>(mode));
        return 0;
    }

private:
    uint32_t mode;
};

// Sets up a sheet with a document and a registered fake font service, so that matching runs
// against the test's own collection. The helpers below return element indexes of that sheet.
class FontDescriptorTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        CCharStyle::RegisterClass();
        CFontDescriptor::RegisterClass();
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        fonts.Attach(new TFakeFonts);
        service.Attach(new TFakeFontService(fonts.Get()));
        // From here on a lookup of kFontServiceId reaches the fake. That has to be in place before
        // a test resolves its first font.
        registry->RegisterService(TPX::kFontServiceId, service.Get());
        document = new CFontUseDocument;
        sheet = new CTextStyles(nullptr, nullptr, 0, 0);
        sheet->SetStyleDocument(document);
    }
    void TearDown() override {
        // The sheet goes before the document it was given, and both go while the fake service is
        // still registered, because descriptors that are dropped may still turn to it.
        sheet->Release();
        document->Release();
        registry->UnregisterService(TPX::kFontServiceId, service.Get());
        KernelTest::TearDown();
    }
    // Each call adds one use to the descriptor it returns. A test that wants to see the uses of
    // the styles alone drops this one again with DeleteAt.
    int32_t Resolve(const char16_t* name) {
        TFontName font(name);
        return sheet->ResolveFont(&font.value, nullptr);
    }
    // A descriptor as read from a document: the description of the family and bits only.
    int32_t Loaded(const char16_t* family, uint32_t bits) {
        // The family and the style bits are written as tagged data, just as a stored element holds
        // them. Nothing is matched at this point: the descriptor stays invalid until a font
        // instance is asked for.
        TTaggedMallocAccess description(0);
        const CStr name(family);
        description.SetString(TPX::kNameFamily, &name, 0);
        description.SetTypedData(TPX::kNameStyle, kTypeStyleWord, &bits, sizeof bits);
        return sheet->AddStyleElement(kCFontDescriptorClassTag, 0, nullptr, description.Buffer(),
                                      description.BufferSize());
    }
    // A null name makes an unnamed style, as direct formatting does; its base is the style given
    // by index.
    int32_t AddStyle(const char16_t* name, int32_t base) {
        CStr n(name ? name : u"");
        return sheet->AddStyleElement(kCCharStyleClassTag, base, name ? &n : nullptr, nullptr, 0);
    }
    // Gives null when the element is not a character style. The tests dereference the result
    // directly, so they pass indexes that AddStyle returned.
    CCharStyle* Style(int32_t index) {
        return dynamic_cast<CCharStyle*>(sheet->StyleAt(index, kCCharStyleClassTag));
    }
    // Gives the style the descriptor as its font (the element holds one use of its own).
    void UseFont(int32_t style, int32_t font) {
        // A font is given to a style as a reference that carries the descriptor's index, the same
        // form that the style's own data holds.
        TValue reference(kTypeTextStyleRef, static_cast<uintptr_t>(font));
        // A failed ASSERT leaves only this helper, not the test that called it, so the test runs
        // on with the font not set.
        ASSERT_EQ(Style(style)->SetProperty(kCharPropFont, &reference, nullptr),
                  kStatusStyleChanged);
    }
    // Looks in the element's own data instead of asking for a property, so it tells an element
    // that is stored from one that merely reads as empty. The type it was stored with comes back
    // through the optional pointer.
    bool Holds(CFontDescriptor* d, uint32_t tag, uint32_t* type = nullptr) {
        TStyleOwnData own(d);
        int32_t size = 0;
        return own.Get() && own.Get()->Find(tag, &size, type, false);
    }

    TempRef<ISorvexServiceRegistry> registry;
    TempRef<TFakeFonts> fonts;
    TempRef<TFakeFontService> service;
    // Created in SetUp and released by hand in TearDown, as is the sheet; neither sits in a
    // TempRef.
    CFontUseDocument* document = nullptr;
    CTextStyles* sheet = nullptr;
};

// The second Resolve finds the descriptor made by the first and adds a use to it: one index, count
// 2. The bold face is another font and so gets a descriptor of its own.
TEST_F(FontDescriptorTest, OneInstalledFontResolvedTwiceIsOneDescriptorWithTwoUses) {
    const int32_t a = Resolve(u"DejaVu Sans");
    const int32_t b = Resolve(u"DejaVu Sans");
    ASSERT_GT(a, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(sheet->UseCountAt(a), 2);
    EXPECT_NE(Resolve(u"DejaVu Sans Bold"), a);
    // Its name as menus show it goes through the font service.
    CStr name;
    const int before = service->displayNames;
    sheet->FontAt(a)->DisplayName(&name);
    EXPECT_EQ(name.ToUTF16(), u"DejaVu Sans");
    EXPECT_EQ(service->displayNames, before + 1);
}

// The lookup counter of the fake collection shows when a match runs: one after the first two
// requests, still one after a record that changes nothing, and two once new data made the match
// invalid.
TEST_F(FontDescriptorTest, ALoadedDescriptorMatchesOnceAndAgainOnlyAfterItsDataChanged) {
    const int32_t loaded = Loaded(u"DejaVu Sans", kStyleBold);
    CFontDescriptor* d = sheet->FontAt(loaded);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->IsValid());
    const int before = fonts->lookups;
    // This request runs the match. The next one asks for another interface of the same font and is
    // answered from the stored match.
    TempRef<IVLUnknown> first(d->AcquireInstance(TPX::IID_IFontAccess));
    TempRef<IVLUnknown> second(d->AcquireInstance(TPX::IID_IFontInstance));
    EXPECT_EQ(fonts->lookups, before + 1);
    // The face is cast to IFontAccess before the comparison, because one object with several
    // interfaces can have a different address for each of them.
    EXPECT_EQ(first.Get(), static_cast<TPX::IFontAccess*>(fonts->Face(u"DejaVu Sans", kStyleBold)));
    d->AddStyleList(nullptr);
    EXPECT_EQ(fonts->lookups, before + 1) << "valid: nothing to match";
    // A record that adds nothing leaves the match standing.
    TRecord same(kTypeFontDescription, 1, TPX::kNameStyle, kEncode32, kTypeStyleWord, kStyleBold);
    d->CompleteFont(&same);
    EXPECT_TRUE(d->IsValid());
    // One that adds: the element is kept and the font matched again on the next request.
    TempRef<CStr> extra;
    extra.Attach(new CStr(u"x"));
    TValue extraValue(extra.Get(), kTypeCStr);
    // The number is handed over as a 32-bit integer on purpose, to show below that the descriptor
    // stores it in 16 bits.
    TRecord more(kTypeFontDescription, 1, kFontElementNumber, kEncode32, kTypeInt32, 5u);
    more.SetElement(kElemNotInDescription, &extraValue, true);
    // A match result belongs to the match that made it. This one is offered with the other
    // elements to show that CompleteFont leaves it out.
    TValue match(kTypeInt32, static_cast<uintptr_t>(9));
    more.SetElement(kFontElementMatch, &match, true);
    d->CompleteFont(&more);
    EXPECT_FALSE(d->IsValid());
    uint32_t type = 0;
    ASSERT_TRUE(Holds(d, kFontElementNumber, &type));
    EXPECT_EQ(type, kTypeInt16) << "the font number is kept as a 16-bit integer";
    EXPECT_TRUE(Holds(d, kElemNotInDescription));
    EXPECT_FALSE(Holds(d, kFontElementMatch)) << "a match result is never taken over";
    // The family and the bits are still those of the bold DejaVu Sans, so the new match costs one
    // more lookup and ends at the same face.
    TempRef<IVLUnknown> third(d->AcquireInstance(TPX::IID_IFontAccess));
    EXPECT_EQ(fonts->lookups, before + 2);
    EXPECT_EQ(third.Get(), first.Get());
}

// Resolves from a record instead of a name value. The record's elements must end up in the
// descriptor, and a later request by name must find that same descriptor.
TEST_F(FontDescriptorTest, ADescriptionRecordResolvesAndCompletesTheDescriptor) {
    TempRef<CStr> full;
    full.Attach(new CStr(u"Serif Italic"));
    TValue fullValue(full.Get(), kTypeCStr);
    TRecord record(kTypeFontDescription, 1, kFontElementNumber, kEncode32, kTypeInt32, 3u);
    record.SetElement(TPX::kNameFull, &fullValue, true);
    const int32_t index = sheet->ResolveFontRecord(&record, 0);
    ASSERT_GT(index, 0);
    CFontDescriptor* d = sheet->FontAt(index);
    // Lower case against the stored "Serif Italic" still matches, as names are compared without
    // regard to case.
    EXPECT_TRUE(d->MatchName(TPX::kNameFull, CStr(u"serif italic")));
    // The full name came from the record as Unicode text.
    TValue parameter(kTypeTag, static_cast<uintptr_t>(kFontDescriptionParam));
    TValue read;
    EXPECT_EQ(d->GetProperty(TPX::kNameFull, &read, &parameter, false), 0);
    TempRef<CStr> text(read.AcquireStr());
    // AcquireStr may give null, so this check has to stop the test before the text is read.
    ASSERT_TRUE(text);
    EXPECT_EQ(text->ToUTF16(), u"Serif Italic");
    TValue number;
    EXPECT_EQ(d->GetProperty(kFontElementNumber, &number, &parameter, false), 0);
    EXPECT_EQ(number.GetInt32(), 3);
    // The same font by its name is the same descriptor.
    EXPECT_EQ(Resolve(u"Serif Italic"), index);
}

// A descriptor matches a value unless it holds something that contradicts it. The comparison
// ignores case for strings, and a tag that the descriptor lacks counts as a match.
TEST_F(FontDescriptorTest, MatchValueAndTheDescriptionsElementsAsProperties) {
    const int32_t index = Resolve(u"Serif Bold");
    CFontDescriptor* d = sheet->FontAt(index);
    TValue parameter(kTypeTag, static_cast<uintptr_t>(kFontDescriptionParam));
    TFontName serif(u"SERIF");
    TFontName mono(u"Mono");
    EXPECT_TRUE(d->MatchValue(TPX::kNameFamily, &serif.value)) << "strings without case";
    EXPECT_FALSE(d->MatchValue(TPX::kNameFamily, &mono.value));
    // This holds only as long as the element is absent. Further down the same tag is written, so
    // the order of these steps matters.
    EXPECT_TRUE(d->MatchValue(kElemNotInDescription, &mono.value)) << "a tag it lacks";
    TValue bold(kTypeStyleWord, static_cast<uintptr_t>(kStyleBold));
    TValue italic(kTypeStyleWord, static_cast<uintptr_t>(kStyleItalic));
    EXPECT_TRUE(d->MatchValue(TPX::kNameStyle, &bold));
    EXPECT_FALSE(d->MatchValue(TPX::kNameStyle, &italic));
    // Written and read back under the parameter; a missing element reads as nothing, no error.
    TValue missing;
    // Status 0 with an empty value means that the element is absent; a failure would come back as
    // another status.
    EXPECT_EQ(d->GetProperty(kElemNotInDescription, &missing, &parameter, false), 0);
    EXPECT_TRUE(missing.IsEmpty());
    // Writing a new element reports kStatusStyleChanged, the status that a character style gives
    // when its font is set.
    EXPECT_EQ(d->SetProperty(kElemNotInDescription, &mono.value, &parameter), kStatusStyleChanged);
    uint32_t type = 0;
    ASSERT_TRUE(Holds(d, kElemNotInDescription, &type));
    EXPECT_EQ(type, kTypeCStr);
    TValue back;
    EXPECT_EQ(d->GetProperty(kElemNotInDescription, &back, &parameter, false), 0);
    TempRef<CStr> text(back.AcquireStr());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->ToUTF16(), u"Mono");
    // Another parameter goes to the style: the element is no property of it.
    TValue other(kTypeTag, static_cast<uintptr_t>(0x147E827));
    TValue notOurs;
    EXPECT_NE(d->GetProperty(kElemNotInDescription, &notOurs, &other, false), 0);
}

// The font service reads a descriptor's data through this adapter while it matches. It holds a
// pointer to the tagged entry and copies nothing up front, so it sees elements that are set after
// it was made.
TEST_F(FontDescriptorTest, TheLookupAdapterReadsWhatTheEntryHolds) {
    TTaggedMallocAccess entry(0);
    const int16_t shortValue = -3;
    // 70000 does not fit in 16 bits, so reading it back whole shows that GetInteger takes all 32.
    const int32_t longValue = 70000;
    const uint32_t code = 0x61626364;
    entry.SetTypedData(0xA7107, kTypeInt16, &shortValue, sizeof shortValue);
    entry.SetTypedData(0xA7117, kTypeInt32, &longValue, sizeof longValue);
    entry.SetTypedData(0xA7127, 0xA4000, &code, sizeof code);
    const CStr name(u"Serif");
    entry.SetString(TPX::kNameFamily, &name, 0);
    TempRef<XTaggedAccessToFontInfo> info;
    // The entry is declared before the adapter and so destroyed after it, as it must be, since the
    // adapter reads through the pointer.
    info.Attach(new XTaggedAccessToFontInfo(&entry));
    TempRef<IVLUnknown> asked(info->AcquireInterface(TPX::IID_IFontLookupInfo));
    // The adapter answers for the lookup interface with itself and gives null for an interface it
    // does not have.
    EXPECT_EQ(asked.Get(), static_cast<TPX::IFontLookupInfo*>(info.Get()));
    EXPECT_EQ(info->AcquireInterface(TPX::IID_IFontAccess), nullptr);
    EXPECT_TRUE(info->Has(0xA7107));
    // This tag is never set and serves as the absent one for the getters below, which report false
    // or null for it.
    EXPECT_FALSE(info->Has(0xA7137));
    int16_t s = 0;
    EXPECT_TRUE(info->GetShort(0xA7107, &s));
    EXPECT_EQ(s, -3);
    int32_t l = 0;
    EXPECT_TRUE(info->GetInteger(0xA7117, &l));
    EXPECT_EQ(l, 70000);
    const int16_t small = 12;
    // Added when the adapter already exists. GetInteger finds a 16-bit element and widens it, so
    // 12 arrives as a 32-bit integer.
    entry.SetTypedData(0xA7147, kTypeInt16, &small, sizeof small);
    EXPECT_TRUE(info->GetInteger(0xA7147, &l)) << "a short integer reads as a long one";
    EXPECT_EQ(l, 12);
    EXPECT_FALSE(info->GetShort(0xA7137, &s));
    int32_t c = 0;
    EXPECT_TRUE(info->GetLong(0xA7127, &c));
    EXPECT_EQ(uint32_t(c), code);
    EXPECT_FALSE(info->GetLong(TPX::kNameFamily, &c)) << "a string is no code";
    TValue value;
    EXPECT_TRUE(info->GetValue(0xA7117, &value));
    EXPECT_EQ(value.GetInt32(), 70000);
    // The string comes in the kept string; one still held elsewhere is not overwritten.
    TempRef<CStr> first;
    // The reference is taken over and held on to past the next GetName. That keeps the string in
    // use elsewhere, so the adapter may not write the next name into it.
    first.Attach(info->GetName(TPX::kNameFamily));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ToUTF16(), u"Serif");
    const CStr other(u"Mono");
    entry.SetString(TPX::kNameFamily, &other, 0);
    TempRef<CStr> second;
    second.Attach(info->GetName(TPX::kNameFamily));
    ASSERT_TRUE(second);
    // A reused string would have turned the first result into "Mono" as well. Two separate strings
    // leave "Serif" in the first and "Mono" in the second.
    EXPECT_NE(second.Get(), first.Get());
    EXPECT_EQ(first->ToUTF16(), u"Serif");
    EXPECT_EQ(second->ToUTF16(), u"Mono");
    EXPECT_EQ(info->GetName(0xA7137), nullptr);
}

// The run-time metrics belong to a descriptor's index, and an index whose element is gone may not
// keep them. The hook must therefore be told exactly once, with that index.
TEST_F(FontDescriptorTest, ADescriptorThatGoesDropsItsRuntimeMetrics) {
    TRecordingMetricHooks hooks;
    TMetricHooksScope scope(&hooks);
    const int32_t index = Resolve(u"Mono");
    // Resolve made the only use, so dropping it removes the descriptor itself.
    sheet->DeleteAt(index);
    ASSERT_EQ(hooks.removed.size(), 1u);
    EXPECT_EQ(hooks.removed[0], index);
    EXPECT_EQ(sheet->FontAt(index), nullptr);
}

// The recount must trust what the style elements name, not the stored counts. Three styles name
// two fonts, a third font is named by none, and the counts are then put wrong in both directions.
TEST_F(FontDescriptorTest, ValidateFontUsesRestoresTheCountsTheStylesMake) {
    const int32_t body = AddStyle(u"Body", 0);
    const int32_t serif = Resolve(u"Serif");
    UseFont(body, serif); // the element takes a use of its own
    // Drops the use that Resolve made, so that what remains comes from the style alone. It has to
    // follow UseFont, or the last use would go and the descriptor with it.
    sheet->DeleteAt(serif);
    const int32_t direct = AddStyle(nullptr, body);
    const int32_t mono = Resolve(u"Mono");
    UseFont(direct, mono);
    UseFont(AddStyle(u"Code", 0), mono);
    sheet->DeleteAt(mono);
    const int32_t stray = Resolve(u"Serif Bold"); // no style names it
    // The right counts are noted before anything is disturbed and compared afterwards, so the test
    // does not depend on how many elements of a style name its font.
    const int32_t serifUses = sheet->UseCountAt(serif);
    const int32_t monoUses = sheet->UseCountAt(mono);
    ASSERT_GT(serifUses, 0);
    // One use of Mono is taken away below. With at least two, the descriptor survives that and can
    // be recounted.
    ASSERT_GE(monoUses, 2);
    // Broken counts: too many for one, too few for the other.
    sheet->Elements()->UseAt(serif);
    // Serif now stands two above its right count and Mono, after the next line, one below.
    // ValidateFontUses has to lower the first by two and raise the second by one.
    sheet->Elements()->UseAt(serif);
    sheet->Elements()->DeleteAt(mono);
    ASSERT_EQ(sheet->UseCountAt(mono), monoUses - 1);
    sheet->ValidateFontUses();
    EXPECT_EQ(sheet->UseCountAt(serif), serifUses);
    EXPECT_EQ(sheet->UseCountAt(mono), monoUses);
    EXPECT_EQ(sheet->FontAt(stray), nullptr) << "no style names it: it went";
    // Counts that agree stay.
    sheet->ValidateFontUses();
    EXPECT_EQ(sheet->UseCountAt(serif), serifUses);
    EXPECT_EQ(sheet->UseCountAt(mono), monoUses);
}

TEST_F(FontDescriptorTest, AFontArrivingRematchesAndTellsTheStylesUsingIt) {
    fonts->substituteMissing = true;
    // A description nothing stands in for: it has no font the service could change, and must
    // not keep the others from being checked.
    fonts->refused.push_back(u"Nowhere");
    const int32_t unmatched = Loaded(u"Nowhere", 0);
    const int32_t loaded = Loaded(u"Fraktur", 0);
    const int32_t body = AddStyle(u"Body", 0);
    UseFont(body, loaded);
    // From here on the style's use alone keeps the descriptor, so it is the style through which
    // the change must be noticed.
    sheet->DeleteAt(loaded);
    const int32_t other = AddStyle(u"Other", 0);
    UseFont(other, Resolve(u"Mono"));
    // The stamps are taken after both fonts are set, since setting a font counts as a change of
    // the style too.
    const uint16_t bodyStamp = Style(body)->DocuStyleStamp();
    const uint16_t otherStamp = Style(other)->DocuStyleStamp();
    ASSERT_EQ(Style(body)->GetStyleInfo(0)->resolvedFont, loaded);
    TFakeFace* standIn = fonts->StandIn(u"Fraktur", 0);
    EXPECT_EQ(standIn->MissingParts(), 1);
    // Nothing changed: nobody is told.
    sheet->DocFontInstancesChanged();
    EXPECT_EQ(Style(body)->DocuStyleStamp(), bodyStamp);
    // The font file arrives; the service matched the instance anew.
    fonts->Install(standIn);
    sheet->DocFontInstancesChanged();
    EXPECT_NE(Style(body)->DocuStyleStamp(), bodyStamp);
    EXPECT_EQ(Style(other)->DocuStyleStamp(), otherStamp);
    EXPECT_FALSE(sheet->FontAt(loaded)->CheckMatchGeneration()) << "the new match is kept";
    // The refused family has no match and its check throws. DocFontInstancesChanged came to its
    // end above although this descriptor is also in the sheet.
    EXPECT_ERROR_STATUS(sheet->FontAt(unmatched)->CheckMatchGeneration(), kStatusMissing);
}

// A font result comes with a use for the caller, while 0 means that the value or the property
// names no font and that no use was taken.
TEST_F(FontDescriptorTest, TheFontOfAPropertyValue) {
    EXPECT_EQ(sheet->AcquireFontOfPropertyValue(kCharPropFont, nullptr), 0);
    TFontName serif(u"Serif");
    const int32_t font = sheet->AcquireFontOfPropertyValue(kCharPropFont, &serif.value);
    ASSERT_GT(font, 0);
    EXPECT_EQ(sheet->AcquireFontOfPropertyValue(kCharPropTypeFace, &serif.value), font);
    EXPECT_EQ(sheet->AcquireFontOfPropertyValue(kCharPropFontWithFace, &serif.value), font);
    // One use for each of the three calls so far: by font, by typeface and by font with face.
    EXPECT_EQ(sheet->UseCountAt(font), 3);
    EXPECT_EQ(sheet->AcquireFontOfPropertyValue(kCharPropSize, &serif.value), 0);
    // A character style given by reference: its resolved font, with a use.
    const int32_t body = AddStyle(u"Body", 0);
    UseFont(body, font);
    // Noted after UseFont, whose own uses would otherwise be counted with the two that the calls
    // below add.
    const int32_t before = sheet->UseCountAt(font);
    TValue style(kTypeTextStyleRef, static_cast<uintptr_t>(body));
    EXPECT_EQ(sheet->AcquireFontOfPropertyValue(kCharPropStyleToken, &style), font);
    EXPECT_EQ(sheet->AcquireFontOfPropertyValue(kCCharStyleClassTag, &style), font);
    EXPECT_EQ(sheet->UseCountAt(font), before + 2);
}

// The font is returned when the value names a symbol font and mapping is not refused. In the other
// cases the result is null, the index stays 0 and no use may remain in the sheet.
TEST_F(FontDescriptorTest, SymbolFontsAreMappedUnlessTheProgramSaysNo) {
    TFontName symbol(u"Symbol");
    TFontName serif(u"Serif");
    {
        // The application lives for this block only, so its preference is forgotten before the
        // next block installs a different one.
        TSymbolMappingApplication application(0);
        EXPECT_EQ(MappingForSymbolFontsState(), kSymbolMappingAsk) << "the default";
        int32_t index = 0;
        TempRef<TPX::IFontAccess> access;
        access.Attach(
            sheet->AcquireFontForMappingForSymbolFont(kCharPropFont, &symbol.value, &index));
        ASSERT_TRUE(access);
        EXPECT_TRUE(access->IsSymbolFont());
        ASSERT_GT(index, 0);
        // The access and the index come together; the single use on the index is what the caller
        // has to drop.
        EXPECT_EQ(sheet->UseCountAt(index), 1) << "the caller's";
        int32_t none = 0;
        EXPECT_EQ(sheet->AcquireFontForMappingForSymbolFont(kCharPropFont, &serif.value, &none),
                  nullptr);
        EXPECT_EQ(none, 0);
        const int32_t serifIndex = Resolve(u"Serif");
        // The Resolve just above accounts for this one use. Had the call for the ordinary font
        // kept its own, the count would be 2.
        EXPECT_EQ(sheet->UseCountAt(serifIndex), 1) << "no use left behind";
    }
    {
        TSymbolMappingApplication application(kSymbolMappingNo);
        const int32_t held = Resolve(u"Symbol");
        // The use taken in the first block still counts here, so the comparison is with the count
        // just before the call and not with a fixed number.
        const int32_t uses = sheet->UseCountAt(held);
        int32_t index = 0;
        EXPECT_EQ(sheet->AcquireFontForMappingForSymbolFont(kCharPropFont, &symbol.value, &index),
                  nullptr);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(sheet->UseCountAt(held), uses);
    }
}

// Adds fonts that are not installed, the program's English texts and a recorder for the questions,
// all of which ScriptFontMetricCheck needs to have its alert observed.
class MissingFontTest : public FontDescriptorTest {
protected:
    void SetUp() override {
        FontDescriptorTest::SetUp();
        fonts->substituteMissing = true;
        // An optional lets the resources be loaded once the base fixture is up and dropped before
        // it is taken down, which a plain member could not do.
        resources.emplace();
    }
    void TearDown() override {
        resources.reset();
        FontDescriptorTest::TearDown();
    }
    // A style using a font that is not installed (loaded from a description).
    int32_t StyleWithMissingFont(const char16_t* name, const char16_t* family, int32_t base) {
        const int32_t font = Loaded(family, 0);
        const int32_t style = AddStyle(name, base);
        UseFont(style, font);
        // The style must have the font by now; the drop of this use then leaves the style's uses
        // as the reason why the descriptor exists.
        sheet->DeleteAt(font);
        return style;
    }
    // The document's vector keeps a reference, so the returned pointer stays valid after the local
    // one goes, for as long as the document holds the component.
    CFontUseComponent* AddComponent(std::vector<int32_t> claims) {
        TempRef<CFontUseComponent> c;
        c.Attach(new CFontUseComponent);
        c->claims = std::move(claims);
        document->components.push_back(c);
        return c.Get();
    }
    int32_t FontOf(int32_t style) { return Style(style)->GetStyleInfo(0)->resolvedFont; }

    std::optional<TEnglishProgramResources> resources;
    TFontQuestions questions;
    // Declared after the questions, so it is set up after them and restores the global service
    // before they are destroyed.
    TFontQuestionScope scope{&questions};
};

// A font is reported if it is missing and a named style uses it. Fraktur is used by two styles yet
// counted and listed once, and Serif is installed, so three missing uses make a count of 2.
TEST_F(MissingFontTest, TheUserIsToldTheMissingFontsNamedStylesUse) {
    const int32_t body = StyleWithMissingFont(u"Body", u"Fraktur", 0);
    const int32_t heading = StyleWithMissingFont(u"Heading", u"Gothic", 0);
    StyleWithMissingFont(u"Again", u"Fraktur", 0);
    UseFont(AddStyle(u"Plain", 0), Resolve(u"Serif")); // installed: not missing
    sheet->ScriptFontMetricCheck();
    ASSERT_EQ(questions.questions.size(), 1u);
    EXPECT_EQ(questions.questions[0], kAlertMissingFonts);
    EXPECT_EQ(questions.lastCount, 2);
    EXPECT_EQ(questions.lastCountType, kTypeInt32);
    EXPECT_EQ(questions.lastNames, u"Fraktur, Gothic") << "sorted, once each, string 57 between";
    EXPECT_EQ(questions.lastNoMetrics, 1) << "the document stores no metrics";
    EXPECT_FALSE(sheet->FontAt(FontOf(body))->Unused());
    EXPECT_FALSE(sheet->FontAt(FontOf(heading))->Unused());
    // A document that stores metrics says so.
    document->SetPersFlags(kPersBit2);
    sheet->ScriptFontMetricCheck();
    EXPECT_EQ(questions.lastNoMetrics, 0);
}

// An unnamed style may be left over with nothing formatted by it, so its font counts only when a
// component claims the style. Here the component is asked and claims nothing, and the descriptor
// is marked unused.
TEST_F(MissingFontTest, AFontOnlyUnclaimedUnnamedStylesUseShowsNoAlertAndIsUnused) {
    const int32_t body = AddStyle(u"Body", 0);
    const int32_t direct = StyleWithMissingFont(nullptr, u"Fraktur", body);
    CFontUseComponent* component = AddComponent({});
    sheet->ScriptFontMetricCheck();
    EXPECT_TRUE(questions.questions.empty());
    EXPECT_EQ(component->asked, 1);
    EXPECT_TRUE(sheet->FontAt(FontOf(direct))->Unused());
}

// Gothic is kept by the named style, Fraktur by the second component and Antiqua by the third. One
// component that fails must not stop the others from being asked.
TEST_F(MissingFontTest, AComponentClaimingTheUnnamedStyleKeepsItsFontInTheAlert) {
    const int32_t body = StyleWithMissingFont(u"Body", u"Gothic", 0);
    const int32_t direct = StyleWithMissingFont(nullptr, u"Fraktur", body);
    const int32_t unclaimed = StyleWithMissingFont(nullptr, u"Antiqua", body);
    CFontUseComponent* failing = AddComponent({direct});
    failing->fails = true; // its failure is swallowed; the next one answers
    CFontUseComponent* claiming = AddComponent({direct});
    // Despite the variable's name this style is claimed after all, here by the last component,
    // which brings Antiqua into the alert.
    AddComponent({unclaimed});
    sheet->ScriptFontMetricCheck();
    EXPECT_EQ(failing->asked, 1);
    EXPECT_EQ(claiming->asked, 1);
    ASSERT_EQ(questions.questions.size(), 1u);
    EXPECT_EQ(questions.lastNames, u"Antiqua, Fraktur, Gothic");
    EXPECT_EQ(questions.lastCount, 3);
    EXPECT_FALSE(sheet->FontAt(FontOf(direct))->Unused());
}

// The check also runs when the document is shown, without a direct call to ScriptFontMetricCheck.
// For that the document must have this sheet as its text styles.
TEST_F(MissingFontTest, ShowingTheDocumentAsksAboutItsMissingFonts) {
    StyleWithMissingFont(u"Body", u"Fraktur", 0);
    CTextStyles* before = document->TextStyles();
    document->SetTextStyles(sheet);
    document->ShowSelf(0);
    // The earlier sheet is put back before TearDown, which releases the test's sheet and the
    // document one after the other.
    document->SetTextStyles(before);
    ASSERT_EQ(questions.questions.size(), 1u);
    EXPECT_EQ(questions.lastNames, u"Fraktur");
    EXPECT_EQ(questions.lastCount, 1);
}

TEST_F(MissingFontTest, NoMissingFontNoQuestion) {
    UseFont(AddStyle(u"Body", 0), Resolve(u"Serif"));
    sheet->ScriptFontMetricCheck();
    EXPECT_TRUE(questions.questions.empty());
}

} // namespace
