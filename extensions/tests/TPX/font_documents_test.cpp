// The font service as documents see it: families of the installed fonts, the symbol test and
// character mapping, display names, and the font-folder watch telling the open documents'
// character styles when a font they use arrives.
#include "components/styles/style.h"
#include "core/kernel/class_list.h"
#include "core/persistence/cluster.h"
#include "core/kernel/interface_impl.h"
#include "core/tests/exception_expect.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/dictionaries/tagged_access.h"
#include "core/lists/use_var_list.h"
#include "core/services/atoms.h"
#include "core/services/list_provider.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "extensions/TPX/font_instance_collection.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/win_font_service.h"
#include "extensions/TPX/win_ui_font_instance.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/font_metric_kinds.h"
#include "graphics/values/font_metric_table.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "host/fonts/font_face.h"
#include "host/fonts/font_file.h"
#include "host/graphics/graphics_text.h"
#include "host/tests/font_test_support.h"
#include "core/tests/test_domain_list.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/fonts_list.h"
#include "text/styles/para_style.h"
#include "text/style_records/style_bits.h"
#include "text/styles/style_metric.h"
#include "text/styles/text_styles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

class FontDocumentsTest : public FontTest::TFontFolderTest {
protected:
    void SetUp() override {
        FontTest::TFontFolderTest::SetUp();
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        CCharStyle::RegisterClass();
        CFontDescriptor::RegisterClass();
        service.Attach(new TPX::XWinFontService);
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        registry->RegisterService(TPX::kFontServiceId,
                                  static_cast<TPX::IFontService*>(service.Get()));
        hadNameAtoms = registry->IsServiceRegistered(Sorvex::kNameAtomsServiceId);
        hadGlyphNames = TPX::XPSStandardEncoding::Existing() != nullptr;
        TempRef<IVLUnknown> made(
            service->CreateFontInstanceCollection(TPX::IID_IFontInstanceCollection));
        collection.Attach(static_cast<TPX::XFontInstanceCollection*>(
            static_cast<TPX::IFontInstanceCollection*>(made.Get())));
        collection->AddRef();
    }
    void TearDown() override {
        collection.Clear();
        registry->UnregisterService(TPX::kFontServiceId,
                                    static_cast<TPX::IFontService*>(service.Get()));
        // The glyph names the fonts' handlers learnt, and the program's name table they were
        // kept in, go with the test when it made them, so that later tests start afresh.
        if (!hadGlyphNames) TPX::XPSStandardEncoding::DestroyInstance();
        while (!hadNameAtoms && registry->IsServiceRegistered(Sorvex::kNameAtomsServiceId)) {
            TempRef<IVLUnknown> table(
                registry->AcquireService(Sorvex::kNameAtomsServiceId, IID_IVLUnknown));
            if (!table || !registry->UnregisterService(Sorvex::kNameAtomsServiceId, table.Get()))
                break;
        }
        registry.Clear();
        service.Clear();
        CClassList::ShutDown();
        FontTest::TFontFolderTest::TearDown();
    }
    // The collection's font of the name as `iid` (one reference).
    IVLUnknown* Named(const std::string& name, const TGUID& iid = TPX::IID_IFontAccess) {
        return collection->AcquireNamed(name, iid);
    }
    static std::string NameOf(IVLUnknown* font) {
        TempRef<IVLUnknown> access(font ? font->AcquireInterface(TPX::IID_IFontAccess) : nullptr);
        if (!access) return "(none)";
        CStr name;
        static_cast<TPX::IFontAccess*>(access.Get())->GetName(&name);
        return name.ToUTF8();
    }

    TempRef<TPX::XWinFontService> service;
    TempRef<ISorvexServiceRegistry> registry;
    TempRef<TPX::XFontInstanceCollection> collection;
    bool hadNameAtoms = false;
    bool hadGlyphNames = false;
};

TEST_F(FontDocumentsTest, AFamilyHandsOutItsFacesForStyleBits) {
    TempRef<IVLUnknown> regular(Named("Liberation Sans"));
    ASSERT_TRUE(regular);
    TempRef<IVLUnknown> family(
        static_cast<TPX::IFontAccess*>(regular.Get())->AcquireFamily(TPX::IID_IFontFamily));
    ASSERT_TRUE(family);
    auto* f = static_cast<TPX::IFontFamily*>(family.Get());
    int32_t coverage[2] = {0, 0};
    f->GetStyleCoverage(coverage);
    EXPECT_EQ(coverage[0] & coverage[1], 0x3) << "bold and italic faces, and faces without";
    const struct {
        uint32_t bits;
        const char* face;
    } cases[] = {{0x0, "Liberation Sans"},
                 {0x1, "Liberation Sans Bold"},
                 {0x2, "Liberation Sans Italic"},
                 {0x3, "Liberation Sans Bold Italic"},
                 {0x1 | 0x4, "Liberation Sans Bold"}}; // underline is no face of its own
    for (const auto& c : cases) {
        const auto bits = int32_t(c.bits);
        TempRef<IVLUnknown> face(f->AcquireMatchingInstance(0, &bits, 0, TPX::IID_IFontInstance));
        EXPECT_EQ(NameOf(face.Get()), c.face) << c.bits;
    }
    // One instance per face: the collection finds the same bold face by name.
    const int32_t boldBits = 0x1;
    TempRef<IVLUnknown> bold(f->AcquireMatchingInstance(0, &boldBits, 0, TPX::IID_IFontAccess));
    TempRef<IVLUnknown> named(Named("Liberation Sans Bold"));
    EXPECT_EQ(bold.Get(), named.Get());
    // DejaVu Sans Mono has upright and bold faces only here: italic is no face to choose.
    TempRef<IVLUnknown> mono(Named("DejaVu Sans Mono"));
    TempRef<IVLUnknown> monoFamily(
        static_cast<TPX::IFontAccess*>(mono.Get())->AcquireFamily(TPX::IID_IFontFamily));
    ASSERT_TRUE(monoFamily);
    static_cast<TPX::IFontFamily*>(monoFamily.Get())->GetStyleCoverage(coverage);
    EXPECT_EQ(coverage[0] & coverage[1] & 0x1, 0x1);
    // A font outside collections has no family to ask.
    const HostFonts::TFaceRecord& any = service->Catalog().Faces().front();
    TempRef<TPX::XWinUIFontInstance> alone(new TPX::XWinUIFontInstance(any, 12, 0, false));
    EXPECT_EQ(alone->AcquireFamily(TPX::IID_IFontFamily), nullptr);
}

TEST_F(FontDocumentsTest, ASymbolFontMapsCharactersIntoTheSymbolArea) {
    TempRef<IVLUnknown> symbol(Named("Standard Symbols PS"));
    TempRef<IVLUnknown> dejaVu(Named("DejaVu Sans"));
    ASSERT_TRUE(symbol && dejaVu);
    auto* s = static_cast<TPX::IFontAccess*>(symbol.Get());
    auto* d = static_cast<TPX::IFontAccess*>(dejaVu.Get());
    EXPECT_FALSE(d->IsSymbolFont());
    EXPECT_EQ(d->AcquireSymbolMapping(TPX::kMapperCurrent, TPX::IID_IUCS2Mapper), nullptr);
    ASSERT_TRUE(s->IsSymbolFont());
    for (int32_t kind : {TPX::kMapperCurrent, TPX::kMapperVersion5}) {
        TempRef<IVLUnknown> mapper(s->AcquireSymbolMapping(kind, TPX::IID_IUCS2Mapper));
        ASSERT_TRUE(mapper) << kind;
        char16_t text[] = u"A\u0101";
        EXPECT_TRUE(static_cast<TPX::IUCS2Mapper*>(mapper.Get())->MapCharacters(text, 2));
        EXPECT_EQ(text[0], 0xF041);
        EXPECT_EQ(text[1], 0x0101) << "outside U+0020..U+00FF stays";
    }
}

// A face's name shows as its full name; a family's name stays the family's, also where the
// face that fontconfig picks for the family is called otherwise (the URW OpenType faces' full
// names are their PostScript names).
TEST_F(FontDocumentsTest, DisplayNamesAreTheFullNamesOfInstalledFacesAndFamiliesNames) {
    const struct {
        const char16_t* asked;
        const char* shown;
    } cases[] = {{u"LiberationSans-Bold", "Liberation Sans Bold"},
                 {u"DejaVu Sans", "DejaVu Sans"},
                 {u"C059", "C059"},
                 {u"nimbus roman", "Nimbus Roman"},
                 {u"Nimbus Sans Narrow", "Nimbus Sans Narrow"},
                 {u"DejaVu Math TeX Gyre", "DejaVu Math TeX Gyre"},
                 {u"Nowhere Grotesk", "Nowhere Grotesk"}};
    for (const auto& c : cases) {
        CStr name(c.asked);
        EXPECT_EQ(service->DisplayName(&name)->ToUTF8(), c.shown);
    }
}

// A document font that stands in for one not installed answers to the name it was asked by,
// full and family, and writes that name into a description; an installed one answers for its
// face. Either draws with its face's installed family.
TEST_F(FontDocumentsTest, AStandInKeepsTheMissingFontsNameAndDrawsWithItsFace) {
    TempRef<IVLUnknown> missing(Named("Nowhere Grotesk"));
    ASSERT_TRUE(missing);
    TempRef<IVLUnknown> instance(missing->AcquireInterface(TPX::IID_IFontInstance));
    ASSERT_TRUE(instance);
    ASSERT_GT(static_cast<TPX::IFontInstance*>(instance.Get())->MissingParts(), 0);
    EXPECT_EQ(NameOf(missing.Get()), "Nowhere Grotesk");
    auto* access = static_cast<TPX::IFontAccess*>(missing.Get());
    CStr family;
    AcquireStringAtoms()->GetString(access->FamilyAtom(), &family);
    EXPECT_EQ(family.ToUTF8(), "Nowhere Grotesk");

    TempRef<IVLUnknown> installed(Named("DejaVu Sans"));
    ASSERT_TRUE(installed);
    EXPECT_EQ(NameOf(installed.Get()), "DejaVu Sans");
    for (IVLUnknown* font : {missing.Get(), installed.Get()}) {
        TempRef<IVLUnknown> drawing(font->AcquireInterface(TPX::IID_IWinFontRefAccess));
        ASSERT_TRUE(drawing) << NameOf(font);
        std::unique_ptr<HostGraphics::TFont> host =
            static_cast<Sorvex::Win::IWinFontRefAccess*>(drawing.Get())->CreateGdiplusFont(12, 0);
        EXPECT_TRUE(host) << NameOf(font) << " draws with the fallback";
    }
}

// An application with one open document whose sheet resolves its fonts through the service.
class FontWatchDocumentsTest : public FontDocumentsTest {
protected:
    void SetUp() override {
        FontDocumentsTest::SetUp();
        application = new CApplication;
        document = new CMivoDocument;
        application->AddDocument(document);
        sheet = new CTextStyles(nullptr, nullptr, 0, 0);
        sheet->SetStyleDocument(document);
        document->SetTextStyles(sheet);
    }
    void TearDown() override {
        document->SetTextStyles(nullptr);
        sheet->Release();
        application->RemoveDocument(document);
        document->Release();
        application->Release();
        FontDocumentsTest::TearDown();
    }
    // A character style on the font of the name.
    int32_t StyleOn(const char16_t* styleName, const char16_t* fontName) {
        CStr n(styleName);
        const int32_t style = sheet->AddStyleElement(kCCharStyleClassTag, 0, &n, nullptr, 0);
        TempRef<CStr> text(new CStr(fontName));
        TValue name(text.Get(), kTypeCStr);
        const int32_t font = sheet->ResolveFont(&name, nullptr);
        EXPECT_GT(font, 0);
        TValue reference(kTypeTextStyleRef, static_cast<uintptr_t>(font));
        Style(style)->SetProperty(kCharPropFont, &reference, nullptr);
        sheet->DeleteAt(font); // the style holds its own use
        return style;
    }
    CCharStyle* Style(int32_t index) {
        return dynamic_cast<CCharStyle*>(sheet->StyleAt(index, kCCharStyleClassTag));
    }

    CApplication* application = nullptr;
    CMivoDocument* document = nullptr;
    CTextStyles* sheet = nullptr;
};

// A new sheet's default text (what a sheet's cells and a text without a style of its own
// show) names the font service's default document font, an installed face, not the fallback.
TEST_F(FontWatchDocumentsTest, ANewSheetsDefaultTextNamesTheDefaultDocumentFont) {
    TEnglishProgramResources resources;
    auto* fresh = new CTextStyles(nullptr, nullptr, 0, 0);
    fresh->SetStyleDocument(document);
    fresh->InitList(kDefaultStyleSheets);
    auto* chars = dynamic_cast<CCharStyle*>(fresh->DefaultSheet(kCCharStyleClassTag));
    ASSERT_TRUE(chars);
    const TRCharProp* r = chars->GetStyleInfo(0);
    ASSERT_TRUE(r);
    CFontDescriptor* font = fresh->FontAt(r->requestedFont);
    ASSERT_TRUE(font);
    TempRef<IVLUnknown> instance(font->AcquireInstance(TPX::IID_IFontInstance));
    ASSERT_TRUE(instance);
    EXPECT_EQ(static_cast<TPX::IFontInstance*>(instance.Get())->MissingParts(), 0);
    TempRef<IVLUnknown> expected(static_cast<TPX::IFontServiceForInstanceCollection*>(service.Get())
                                     ->AcquireDefaultFontInstance(TPX::IID_IFontAccess, nullptr));
    EXPECT_EQ(NameOf(instance.Get()), NameOf(expected.Get()));
    // Format > Fonts… lists it as the font the document uses.
    {
        TempRef<CFontsListList> list(fresh->AcquireFontsListList());
        ASSERT_TRUE(list);
        list->Rebuild();
        ASSERT_EQ(list->Count(), 1);
        std::u16string listed;
        ASSERT_TRUE(list->EntryAt(1, &listed));
        EXPECT_EQ(CStr(listed.c_str()).ToUTF8(), NameOf(expected.Get()));
    }
    fresh->Release();
}

// A sheet read with a default text that has no font (written where no font service ran) takes
// the default document font as a new sheet does, so that the font lists know the font.
TEST_F(FontWatchDocumentsTest, AReadSheetsDefaultTextWithoutAFontTakesTheDefaultDocumentFont) {
    TEnglishProgramResources resources;
    auto* read = new CTextStyles(nullptr, nullptr, 0, 0);
    read->SetStyleDocument(document);
    read->InitList(kDefaultStyleSheets);
    auto* chars = dynamic_cast<CCharStyle*>(read->DefaultSheet(kCCharStyleClassTag));
    ASSERT_TRUE(chars);
    const auto hasFont = [chars] {
        TStyleOwnData own(chars);
        int32_t size = 0;
        return own.Get() && own.Get()->Find(kCharPropFont, &size, nullptr, false);
    };
    {
        TStyleOwnData own(chars);
        int32_t size = 0;
        ASSERT_TRUE(own.Get() && own.Get()->Find(kCharPropFont, &size, nullptr, false));
        chars->RemoveProperty(kCharPropFont, own.Get());
    }
    ASSERT_FALSE(hasFont());
    read->FlattenExtra(kFlattenClusterRead, nullptr);
    EXPECT_TRUE(hasFont());
    TempRef<CFontsListList> list(read->AcquireFontsListList());
    ASSERT_TRUE(list);
    list->Rebuild();
    EXPECT_EQ(list->Count(), 1);
    read->Release();
}

// Text in no style of its own has the default paragraph style: that style's character style
// is the default text's, so that the text and the formatting palette show its font and size.
TEST_F(FontWatchDocumentsTest, ANewSheetsDefaultParagraphsTextIsTheDefaultText) {
    TEnglishProgramResources resources;
    auto* fresh = new CTextStyles(nullptr, nullptr, 0, 0);
    fresh->SetStyleDocument(document);
    fresh->InitList(kDefaultStyleSheets);
    auto* chars = dynamic_cast<CCharStyle*>(fresh->DefaultSheet(kCCharStyleClassTag));
    auto* para = dynamic_cast<CParaStyle*>(fresh->DefaultSheet(kCParaStyleClassTag));
    ASSERT_TRUE(chars);
    ASSERT_TRUE(para);
    ASSERT_EQ(para->CharStyleCache(), chars);
    RStyle drawing = para->CharStyleCache()->GetStyleInfo(0)->style;
    TempRef<IVLUnknown> font;
    font.Attach(drawing.AcquireFontInstance(TPX::IID_IFontAccess));
    ASSERT_TRUE(font);
    TempRef<IVLUnknown> expected(static_cast<TPX::IFontServiceForInstanceCollection*>(service.Get())
                                     ->AcquireDefaultFontInstance(TPX::IID_IFontAccess, nullptr));
    EXPECT_EQ(NameOf(font.Get()), NameOf(expected.Get()));
    fresh->Release();
}

// The typefaces the document uses, one flat list: the bold face a style draws with stands
// beside the plain face of the same chosen family, and each face shows once. The list is a
// list provider as the font panel reads it.
TEST_F(FontWatchDocumentsTest, TheDocumentsTypefacesListEachFaceTheStylesDrawWith) {
    const int32_t plain = StyleOn(u"Plain", u"DejaVu Sans");
    const int32_t heavy = StyleOn(u"Heavy", u"DejaVu Sans");
    StyleOn(u"Again", u"DejaVu Sans");
    StyleOn(u"Other", u"Liberation Serif");
    const TOnOffStyleBits bits{kStyleBold, kStoredStyleBits & ~kStyleBold};
    TValue value(kTypeOnOffStyleBits, &bits, sizeof bits, false);
    Style(heavy)->SetProperty(kCharPropStyleBits, &value, nullptr);
    auto usedName = [&](int32_t style) {
        CFontDescriptor* used = sheet->FontAt(Style(style)->GetStyleInfo(0)->resolvedFont);
        TempRef<IVLUnknown> font(used ? used->AcquireInstance(TPX::IID_IFontAccess) : nullptr);
        return font ? FontDisplayName(font.Get()) : std::u16string();
    };
    const std::u16string plainFace = usedName(plain);
    const std::u16string boldFace = usedName(heavy);
    ASSERT_NE(plainFace, boldFace);

    TempRef<CDocumentTypeFaces> faces(sheet->AcquireDocumentTypeFaces());
    ASSERT_TRUE(faces);
    std::vector<std::u16string> names;
    for (int32_t at = 1; at <= faces->Count(); ++at) {
        std::u16string name;
        ASSERT_TRUE(faces->EntryAt(at, &name));
        names.push_back(name);
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), plainFace), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), boldFace), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(),
                         usedName(sheet->FindNamedStyle(CStr(u"Other"), kCCharStyleClassTag))),
              1);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

    // As a list provider: counted from 0, the face's name as each element's title.
    TempRef<Sorvex::IListProvider> list(
        static_cast<Sorvex::IListProvider*>(faces->AcquireInterface(Sorvex::IID_IListProvider)));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), static_cast<int32_t>(names.size()));
    const auto boldAt = std::find(names.begin(), names.end(), boldFace) - names.begin();
    TValue title;
    list->GetElementProperty(static_cast<int32_t>(boldAt), kFontsListElementTitle, &title, nullptr);
    EXPECT_EQ(TempRef<CStr>(title.AcquireStr())->ToUTF16(), boldFace);
    TValue element;
    list->GetAt(static_cast<int32_t>(boldAt), &element);
    struct XSink final : Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IListIndexSink>> {
        void TakeIndex(int32_t index) override { found = index; }
        int32_t found = -1;
    };
    TempRef<XSink> sink(new XSink);
    EXPECT_EQ(list->Find(&element, sink.Get()), 1);
    EXPECT_EQ(sink->found, boldAt);
    EXPECT_ERROR_STATUS(list->GetAt(list->Count(), &element), static_cast<int32_t>(0x800CE018));
    EXPECT_ERROR_STATUS(list->GetAt(0, nullptr), static_cast<int32_t>(0x80041018));

    // The list of chosen fonts keeps the bold face under its family's entry only.
    TempRef<CFontsListList> chosen(sheet->AcquireFontsListList());
    chosen->Rebuild();
    EXPECT_EQ(chosen->Entry(boldFace), nullptr);
}

// The families that a sheet's list of used fonts shows, in its order.
std::vector<std::string> UsedFamilies(CTextStyles* sheet) {
    std::vector<std::string> names;
    TPX::IFontInstanceCollection* fonts = sheet->FontCollection();
    if (!fonts) return names;
    TempRef<IVLUnknown> made;
    made.Attach(fonts->AcquireUsedFontsList(Sorvex::IID_IListProvider));
    auto* list = static_cast<Sorvex::IListProvider*>(made.Get());
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        TValue answer;
        list->GetElementProperty(i, TPX::kFontListElementText, &answer, nullptr);
        names.push_back(CStr(TPX::FontListElementText(answer, nullptr).c_str()).ToUTF8());
    }
    return names;
}

// Each document's sheet has a collection of its own: its list of used fonts shows its own
// fonts only, and a font that comes from another document is counted in the sheet that takes
// it, not in the one it came from.
TEST_F(FontWatchDocumentsTest, EachDocumentListsTheFontsItUsesAlone) {
    auto* other = new CMivoDocument;
    application->AddDocument(other);
    auto* otherSheet = new CTextStyles(nullptr, nullptr, 0, 0);
    otherSheet->SetStyleDocument(other);
    other->SetTextStyles(otherSheet);
    ASSERT_TRUE(sheet->FontCollection());
    EXPECT_NE(sheet->FontCollection(), otherSheet->FontCollection());

    // A character style of the sheet on the font the value names.
    auto styleOn = [](CTextStyles* in, const char16_t* styleName, const TValue& value) {
        CStr n(styleName);
        const int32_t style = in->AddStyleElement(kCCharStyleClassTag, 0, &n, nullptr, 0);
        const int32_t font = in->ResolveFont(&value, nullptr);
        EXPECT_GT(font, 0);
        TValue reference(kTypeTextStyleRef, static_cast<uintptr_t>(font));
        auto* made = dynamic_cast<CCharStyle*>(in->StyleAt(style, kCCharStyleClassTag));
        made->SetProperty(kCharPropFont, &reference, nullptr);
        in->DeleteAt(font);                 // the style holds its own use
        EXPECT_TRUE(made->GetStyleInfo(0)); // a validated style uses its font
        return font;
    };
    auto named = [](const char16_t* fontName) {
        TempRef<CStr> text(new CStr(fontName));
        return TValue(text.Get(), kTypeCStr);
    };
    styleOn(sheet, u"Body", named(u"DejaVu Sans"));
    styleOn(otherSheet, u"Heading", named(u"Liberation Serif"));
    EXPECT_EQ(UsedFamilies(sheet), std::vector<std::string>{"DejaVu Sans"});
    EXPECT_EQ(UsedFamilies(otherSheet), std::vector<std::string>{"Liberation Serif"});

    // The first document's font object, given to the second sheet, becomes the second
    // collection's font of the same face.
    TempRef<IVLUnknown> mine;
    {
        const TValue mono = named(u"Liberation Mono");
        mine.Attach(
            sheet->FontCollection()->AcquireFontInstance(&mono, nullptr, TPX::IID_IFontInstance));
    }
    ASSERT_TRUE(mine);
    const int32_t taken = styleOn(otherSheet, u"Code", TValue(mine.Get()));
    CFontDescriptor* descriptor = otherSheet->FontAt(taken);
    ASSERT_TRUE(descriptor);
    TempRef<IVLUnknown> held(descriptor->AcquireInstance(TPX::IID_IFontInstance));
    ASSERT_TRUE(held);
    EXPECT_NE(held.Get(), mine.Get());
    TempRef<IVLUnknown> home(static_cast<TPX::IFontInstance*>(held.Get())
                                 ->AcquireCollection(TPX::IID_IFontInstanceCollection));
    EXPECT_EQ(home.Get(), static_cast<IVLUnknown*>(otherSheet->FontCollection()));
    EXPECT_EQ(NameOf(held.Get()), NameOf(mine.Get()));
    EXPECT_EQ(UsedFamilies(sheet), std::vector<std::string>{"DejaVu Sans"});
    EXPECT_EQ(UsedFamilies(otherSheet),
              (std::vector<std::string>{"Liberation Mono", "Liberation Serif"}));

    otherSheet->Release();
    application->RemoveDocument(other);
    other->Release();
}

TEST_F(FontWatchDocumentsTest, AFontFileLandingTellsOnlyTheStylesUsingIt) {
    const int32_t probe = StyleOn(u"Probe", u"Vorlano Probe");
    const int32_t body = StyleOn(u"Body", u"DejaVu Sans");
    const int32_t probeFont = Style(probe)->GetStyleInfo(0)->resolvedFont;
    ASSERT_GT(probeFont, 0);
    Style(body)->GetStyleInfo(0);
    TempRef<IVLUnknown> instance(sheet->FontAt(probeFont)->AcquireInstance(TPX::IID_IFontInstance));
    ASSERT_TRUE(instance);
    EXPECT_GT(static_cast<TPX::IFontInstance*>(instance.Get())->MissingParts(), 0);
    const uint16_t probeStamp = Style(probe)->DocuStyleStamp();
    const uint16_t bodyStamp = Style(body)->DocuStyleStamp();
    ASSERT_TRUE(service->StartWatching());
    ASSERT_TRUE(
        FontTest::WriteFile(fontsFolder + "/VorlanoProbe.ttf",
                            FontTest::ReadFile(FontTest::DataFolder() + "/VorlanoProbe.ttf")));
    ASSERT_TRUE(service->CheckFontChanges(10000));
    EXPECT_EQ(static_cast<TPX::IFontInstance*>(instance.Get())->MissingParts(), 0);
    EXPECT_NE(Style(probe)->DocuStyleStamp(), probeStamp) << "the style on the arrived font";
    EXPECT_EQ(Style(body)->DocuStyleStamp(), bodyStamp) << "a style on another font";
    EXPECT_FALSE(sheet->FontAt(probeFont)->CheckMatchGeneration()) << "the new match is kept";
}

// "AVATAR" measured with a drawing style's tables: the widths' entries and the kerned total.
struct TAvatarMeasure {
    std::vector<int16_t> widths;
    int32_t kerning = 0;
    bool operator==(const TAvatarMeasure&) const = default;
};

TAvatarMeasure MeasureAvatar(const RStyle& style) {
    TAvatarMeasure m;
    TFMTable* widths = style.AcquireMetric(kMetricWidths);
    TFMTable* kerning = style.AcquireMetric(kMetricKerning);
    const std::u16string text = u"AVATAR";
    if (widths) {
        for (char16_t c : text)
            m.widths.push_back(static_cast<TFMWidthTable*>(widths)->Width(c));
        widths->Release();
    }
    if (kerning) {
        int32_t positions[7] = {};
        m.kerning = static_cast<TFMKernTable*>(kerning)->Kerning(
            text.data(), 6, RStyle(style).GetSize(), positions);
        kerning->Release();
    }
    return m;
}

// Before the sheet is written, each style metric stores its table in its entry: the document
// holds the metrics its styles measured with, and opening it finds them instead of measuring
// again (which would leave a reopened document changed).
TEST_F(FontWatchDocumentsTest, WritingTheSheetStoresTheTablesOfItsStyleMetrics) {
    document->SetPersFlags(kPersBit2); // the document stores its metrics
    const int32_t body = StyleOn(u"Body", u"DejaVu Sans");
    Style(body)->GetStyleInfo(0);
    auto storedTables = [&] {
        int32_t metrics = 0;
        int32_t stored = 0;
        for (int32_t i = 1; i <= sheet->Elements()->Count(); ++i) {
            CStyleMetric* m = sheet->StyleMetricAt(i);
            if (!m) continue;
            ++metrics;
            TStyleOwnData own(m);
            int32_t size = 0;
            const bool widths =
                own.Get() && own.Get()->FindTyped(kMetricWidths, kMetricTypeWidths, &size, false);
            const bool vertical =
                own.Get() &&
                own.Get()->FindTyped(kMetricVertical, kMetricTypeVertical, &size, false);
            if (widths || vertical) ++stored;
        }
        return std::make_pair(metrics, stored);
    };
    const auto before = storedTables();
    ASSERT_GT(before.first, 0);
    EXPECT_EQ(before.second, 0) << "measured, not yet stored";
    sheet->FlattenExtra(kFlattenClusterWrite, nullptr);
    const auto after = storedTables();
    EXPECT_EQ(after.second, after.first);
}

TEST_F(FontWatchDocumentsTest, ADocumentReopenedWithoutItsFontMeasuresAsBefore) {
    document->SetPersFlags(kPersBit2); // the document stores its metrics
    const int32_t body = StyleOn(u"Body", u"DejaVu Sans");
    {
        TStyleOwnData own(Style(body));
        const TOnOffStyleBits bits{kStyleBitKerning, 0};
        own.Get()->SetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &bits, sizeof bits);
    }
    Style(body)->Invalidate(0, 0);
    const TAvatarMeasure before = MeasureAvatar(Style(body)->GetStyleInfo(0)->style);
    ASSERT_EQ(before.widths.size(), 6u);
    EXPECT_LT(before.kerning, 0);
    // Saved: every style metric writes its table into its entry.
    const int32_t count = sheet->Elements()->Count();
    int32_t metrics = 0;
    for (int32_t i = 1; i <= count; ++i)
        if (CStyleMetric* m = sheet->StyleMetricAt(i)) {
            m->SaveMetric(false);
            ++metrics;
        }
    EXPECT_EQ(metrics, 3);

    // Reopened where DejaVu Sans is not installed: the test configuration refusing its faces.
    const std::string conf = folder + "/config/no-dejavu.conf";
    {
        std::ifstream in(FontTest::DataFolder() + "/fonts.conf");
        std::ofstream out(conf);
        for (std::string line; std::getline(in, line);) {
            if (line == "</fontconfig>")
                out << "  <selectfont><rejectfont><pattern><patelt name=\"family\"><string>DejaVu "
                       "Sans</string></patelt></pattern></rejectfont></selectfont>\n";
            out << line << '\n';
        }
    }
    ::setenv("FONTCONFIG_FILE", conf.c_str(), 1); // the fixture puts it back
    TempRef<TPX::XWinFontService> elsewhere(new TPX::XWinFontService);
    registry->UnregisterService(TPX::kFontServiceId,
                                static_cast<TPX::IFontService*>(service.Get()));
    registry->RegisterService(TPX::kFontServiceId,
                              static_cast<TPX::IFontService*>(elsewhere.Get()));
    elsewhere->StartOnce();
    for (const auto& f : elsewhere->Catalog().Faces())
        ASSERT_NE(f.family, "DejaVu Sans") << f.file;
    auto* reopened = new CMivoDocument;
    reopened->SetPersFlags(kPersBit2);
    auto* copy = new CTextStyles(nullptr, nullptr, 0, 0);
    copy->SetStyleDocument(reopened);
    // The stored elements, as the document file holds them, in their order.
    for (int32_t i = 1; i <= count; ++i) {
        TStyleDataHeader header;
        if (!sheet->ReadHeader(i, &header)) continue;
        if (copy->Elements()->ElementValid(i)) continue; // the sheet makes it itself
        TTaggedMallocAccess data(0);
        data.ReadData(sheet->Elements(), i, kStyleHeaderSize);
        ASSERT_EQ(copy->AddStyleElement(header.styleClass, header.basedUpon, nullptr, data.Buffer(),
                                        uint32_t(data.BufferSize())),
                  i);
    }
    auto* style = dynamic_cast<CCharStyle*>(copy->StyleAt(body, kCCharStyleClassTag));
    ASSERT_NE(style, nullptr);
    const TRCharProp* r = style->GetStyleInfo(0);
    CFontDescriptor* font = copy->FontAt(r->resolvedFont);
    ASSERT_NE(font, nullptr);
    TempRef<IVLUnknown> instance(font->AcquireInstance(TPX::IID_IFontInstance));
    ASSERT_TRUE(instance);
    EXPECT_GT(static_cast<TPX::IFontInstance*>(instance.Get())->MissingParts(), 0)
        << "a stand-in shows the text";
    EXPECT_EQ(MeasureAvatar(r->style), before);
    // The stand-in's own widths differ: the stored ones measure.
    TempRef<IVLUnknown> standIn(font->AcquireInstance(TPX::IID_IFontAccess));
    TFMTable* own = RStyle::CreateWidthTable(standIn.Get(), RStyle(r->style).GetSize(), 0);
    ASSERT_TRUE(own);
    std::vector<int16_t> ownWidths;
    for (char16_t c : std::u16string(u"AVATAR"))
        ownWidths.push_back(static_cast<TFMWidthTable*>(own)->Width(c));
    own->Release();
    EXPECT_NE(ownWidths, before.widths);
    copy->Release();
    reopened->Release();
    registry->UnregisterService(TPX::kFontServiceId,
                                static_cast<TPX::IFontService*>(elsewhere.Get()));
    registry->RegisterService(TPX::kFontServiceId, static_cast<TPX::IFontService*>(service.Get()));
}

} // namespace

// The family and style names of the catalog's face in that file, "(none)" for no face.
std::string FaceNamesOf(const HostFonts::TFontCatalog& catalog, const HostGraphics::TFont* font) {
    if (!font || !font->Face()) return "(none)";
    for (const HostFonts::TFaceRecord& f : catalog.Faces())
        if (f.file == font->Face()->File().Path()) return f.family + " " + f.style;
    return "(not listed)";
}

// Bold and italic text in a font that is not installed (or is) is drawn with the face of that
// weight and slant of the font's family or of its stand-in's, as fontconfig gives them, with
// either way of matching typefaces; the style keeps naming the font it asked for, and the font
// found again from its description (a document opened anew) shows the same face.
TEST_F(FontWatchDocumentsTest, BoldAndItalicRunsDrawWithTheFaceOfTheirStyle) {
    struct TCase {
        const char16_t* font;
        uint32_t bits;
        const char* drawn; // the face's family and style
        const char* name;  // the font's name
        int32_t madeUp;    // the styles the instance makes up
    };
    const TCase cases[] = {
        {u"Times New Roman", 0, "Liberation Serif Regular", "Times New Roman", 0},
        {u"Times New Roman", kStyleBold, "Liberation Serif Bold", "Times New Roman", 0},
        {u"Times New Roman", kStyleItalic, "Liberation Serif Italic", "Times New Roman", 0},
        {u"Times New Roman", kStyleBold | kStyleItalic, "Liberation Serif Bold Italic",
         "Times New Roman", 0},
        {u"Arial", kStyleBold, "Liberation Sans Bold", "Arial", 0},
        {u"Helvetica", kStyleBold | kStyleItalic, "Liberation Sans Bold Italic", "Helvetica", 0},
        {u"Courier", kStyleItalic, "Liberation Mono Italic", "Courier", 0},
        {u"DejaVu Sans", kStyleBold, "DejaVu Sans Bold", "DejaVu Sans Bold", 0},
        // A family of one upright face: that face, the bold and italic made up.
        {u"DejaVu Math TeX Gyre", kStyleBold | kStyleItalic, "DejaVu Math TeX Gyre Regular",
         "DejaVuMathTeXGyre-Regular", 0x3},
    };
    const HostFonts::TFontCatalog& catalog = service->Catalog();
    int n = 0;
    for (bool implicit : {false, true}) {
        sheet->SetUseImplicitTypeFaceProp(implicit);
        for (const TCase& c : cases) {
            const std::u16string styleName = u"S" + std::u16string(1, char16_t(u'A' + n++));
            const int32_t style = StyleOn(styleName.c_str(), c.font);
            const TOnOffStyleBits bits{c.bits, kStoredStyleBits & ~c.bits};
            TValue value(kTypeOnOffStyleBits, &bits, sizeof bits, false);
            Style(style)->SetProperty(kCharPropStyleBits, &value, nullptr);
            const std::string label = TempRef<CStr>(new CStr(c.font))->ToUTF8() + " bits " +
                                      std::to_string(c.bits) + (implicit ? " implicit" : "");
            CFontDescriptor* descriptor =
                sheet->FontAt(Style(style)->GetStyleInfo(0)->resolvedFont);
            ASSERT_TRUE(descriptor) << label;
            for (int pass = 0; pass < 2; ++pass) {
                TempRef<IVLUnknown> font(descriptor->AcquireInstance(TPX::IID_IFontAccess));
                ASSERT_TRUE(font) << label;
                EXPECT_EQ(NameOf(font.Get()), c.name) << label;
                TempRef<IVLUnknown> instance(font->AcquireInterface(TPX::IID_IFontInstance));
                EXPECT_EQ(static_cast<TPX::IFontInstance*>(instance.Get())->GetSyntheticStyles(),
                          c.madeUp)
                    << label;
                TempRef<IVLUnknown> drawing(font->AcquireInterface(TPX::IID_IWinFontRefAccess));
                ASSERT_TRUE(drawing) << label;
                std::unique_ptr<HostGraphics::TFont> host =
                    static_cast<Sorvex::Win::IWinFontRefAccess*>(drawing.Get())
                        ->CreateGdiplusFont(12, 0);
                EXPECT_EQ(FaceNamesOf(catalog, host.get()), c.drawn)
                    << label << (pass ? " found again from its description" : "");
                descriptor->Invalidate(0, 0); // found anew from what it stored
            }
        }
    }
}

// The width of the text in a drawing style, from its width table.
int32_t WidthOf(const RStyle& style, const std::u16string& text) {
    TFMTable* widths = style.AcquireMetric(kMetricWidths);
    if (!widths) return 0;
    int32_t total = 0;
    for (char16_t c : text)
        total += static_cast<TFMWidthTable*>(widths)->Width(c);
    widths->Release();
    return total;
}

// A bold run in a font that is not installed is measured with the stand-in's bold face: wider
// than the regular run, and as wide as the bold run of the stand-in family itself.
TEST_F(FontWatchDocumentsTest, ABoldRunInAMissingFontIsMeasuredWithTheBoldFace) {
    sheet->SetUseImplicitTypeFaceProp(true);
    const std::u16string text = u"bold words";
    auto widthOf = [&](const char16_t* styleName, const char16_t* font, uint32_t bits) {
        const int32_t style = StyleOn(styleName, font);
        if (bits) {
            TStyleOwnData own(Style(style));
            const TOnOffStyleBits on{bits, 0};
            own.Get()->SetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &on, sizeof on);
        }
        Style(style)->Invalidate(0, 0);
        return WidthOf(Style(style)->GetStyleInfo(0)->style, text);
    };
    const int32_t regular = widthOf(u"Regular", u"Times New Roman", 0);
    const int32_t bold = widthOf(u"Bold", u"Times New Roman", kStyleBold);
    const int32_t standIn = widthOf(u"Stand-in bold", u"Liberation Serif", kStyleBold);
    EXPECT_GT(regular, 0);
    EXPECT_GT(bold, regular);
    EXPECT_EQ(bold, standIn);
}
