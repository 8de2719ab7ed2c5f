// Characters a text's font lacks print as the screen shows them: Chinese typed in C059 (which
// has no CJK glyphs) is drawn on screen from the installed face the host's font fallback
// finds, and the PostScript font manager sends that same face for those characters.
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "core/tests/stream_test_medium.h"
#include "core/tests/test_domain_list.h"
#include "extensions/TPX/font_instance_collection.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/ps_font_manager.h"
#include "extensions/TPX/tpx_service.h"
#include "extensions/TPX/win_font_instance.h"
#include "extensions/TPX/win_font_service.h"
#include "extensions/TPX/win_type_face.h"
#include "extensions/tests/TPX/font_service_fixture.h"
#include "extensions/tests/TPX/ghostscript_pages.h"
#include "host/fonts/font_face.h"
#include "host/fonts/font_file.h"
#include "host/graphics/graphics_text.h"
#include "print/postscript/ps_focus.h"
#include "runtime/extensions/domain.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

extern CDomain* gOwnDomain;

namespace FallbackPrintTests {

using namespace TPX;

constexpr const char* kNotoFolder = "/usr/share/fonts/opentype/noto";
constexpr const char* kNotoSansCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

class FallbackPrintTest : public FontTest::TFontServiceTest {
protected:
    FallbackPrintTest() { extraFontFolders.push_back(kNotoFolder); }
    void SetUp() override {
        FontTest::TFontServiceTest::SetUp();
        // The procedure sets are the program's resources, the glyph lists the module's as
        // the build made them.
        const std::string built = TestBuildPath("program/Resources");
        printDomains = std::make_unique<TTestDomainList>(ProgramResourceFolder());
        fixtureDomain = gOwnDomain;
        gOwnDomain = printDomains->Add("TPX", built);
        CDomain::SetResourceFolder(built);
        // With the typography service, as in the program: the printer's mapping then stands
        // replacement characters in for some a font lacks.
        KeepStringAtoms(AcquireStringAtoms());
        typography.Attach(new XTPXServiceImpl);
    }
    void TearDown() override {
        typography.Attach(nullptr);
        XPSStandardEncoding::DestroyInstance();
        KeepGlyphNameService(nullptr);
        KeepStringAtoms(nullptr);
        gOwnDomain = fixtureDomain;
        printDomains.reset();
        FontTest::TFontServiceTest::TearDown();
    }

    XWinTypeFace* Face(const std::string& fullName) {
        for (XWinTypeFace* face : service->TypeFaces())
            if (TextOf(face->FullNameAtom()) == fullName) return face;
        return nullptr;
    }

    static std::string TextOf(uint32_t atom) {
        CStr text;
        return AcquireStringAtoms()->GetString(atom, &text) ? text.ToUTF8() : std::string();
    }

    // A page showing the text at 24 points in the font, as the PostScript focus writes it;
    // *shown tells whether the manager took the text.
    std::string PrintedPage(IFontAccess* font, const std::u16string& text, bool* shown) {
        TVectorStream out;
        TempRef<XPSFontManager> manager;
        manager.Attach(new XPSFontManager);
        {
            TempRef<Sorvex::XPSFocus> focus;
            focus.Attach(new Sorvex::XPSFocus);
            const TRect letter{0, 0, 612 << 16, 792 << 16};
            focus->Open(&letter, nullptr, static_cast<IPSFontManager*>(manager.Get()), &out,
                        nullptr);
            focus->BeginDeferredOutput();
            focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
            focus->EndComments();
            focus->WriteProlog();
            focus->BeginSetup();
            focus->WriteSetup(false);
            focus->EndSetup();
            focus->BeginPage(nullptr, nullptr);
            *shown = manager->ShowCharacters(font, 24.0, text.data(), int32_t(text.size()), 40, 80,
                                             focus.Get());
            focus->EndPage();
            focus->Close(nullptr);
        }
        out.Flush();
        return std::string(out.bytes.begin(), out.bytes.end());
    }

    std::unique_ptr<TTestDomainList> printDomains;
    CDomain* fixtureDomain = nullptr;
    TempRef<XTPXServiceImpl> typography;
};

TEST_F(FallbackPrintTest, CharactersTheFontLacksPrintInTheFaceTheScreenShowsThemIn) {
    if (!std::filesystem::exists(kNotoSansCJK)) GTEST_SKIP() << "fonts-noto-cjk is missing";
    XWinTypeFace* c059 = Face("C059 Roman");
    if (!c059) GTEST_SKIP() << "fonts-urw-base35 is missing";
    // The face the screen draws the characters in.
    HostGraphics::TGraphicsStatus status = HostGraphics::TGraphicsStatus::kOk;
    const auto screen = HostGraphics::TFont::ForCharacter(U'\u4E2D', 24, 0, &status);
    ASSERT_TRUE(screen && screen->Face());
    XWinTypeFace* fallback =
        service->TypeFaceOfFile(screen->Face()->File().Path(), screen->Face()->File().Index());
    ASSERT_TRUE(fallback) << screen->Face()->File().Path() << " is not among the service's";
    EXPECT_NE(fallback, c059);
    TempRef<IFontHandler> handler(static_cast<IFontHandler*>(
        static_cast<IFontAccess*>(fallback)->AcquireFontHandler(IID_IFontHandler)));
    ASSERT_TRUE(handler);
    const std::string fallbackName =
        XPSStandardEncoding::Instance()->Atoms() ? [&] {
            std::string name;
            XPSStandardEncoding::Instance()->Atoms()->GetName(&name, handler->GetPostScriptName());
            return name;
        }()
                                                 : std::string();
    ASSERT_FALSE(fallbackName.empty());

    // The fonts of both kinds: a document font over the service's typeface, and the one a
    // document's collection hands out for a face of the installed fonts (as text styles hold).
    TempRef<XWinDocFontInstance> made(new XWinDocFontInstance(service.Get(), c059, 0, 0, nullptr));
    TempRef<XWinDocFontInstance> document;
    document.Attach(XWinDocFontInstance::AttachToCollection(made.Get(), nullptr));
    TempRef<IVLUnknown> collection;
    collection.Attach(service->CreateFontInstanceCollection(IID_IVLUnknown));
    XFontInstanceCollection* fonts = service->OwnCollectionOf(collection.Get());
    ASSERT_TRUE(fonts);
    size_t at = 0;
    const auto& faces = service->Catalog().Faces();
    // The same face (the URW fonts come as Type 1 files too).
    while (at < faces.size() &&
           (faces[at].file != c059->Record().file || faces[at].index != c059->Record().index))
        ++at;
    ASSERT_LT(at, faces.size());
    TempRef<IFontAccess> catalogued;
    catalogued.Attach(static_cast<IFontAccess*>(fonts->AcquireFace(at, IID_IFontAccess)));
    ASSERT_TRUE(catalogued);
    for (IFontAccess* font : {static_cast<IFontAccess*>(document.Get()), catalogued.Get()}) {
        SCOPED_TRACE(font == catalogued.Get() ? "the collection's font" : "a document font");
        bool shown = false;
        const std::string latin = PrintedPage(font, u"Ab", &shown);
        EXPECT_TRUE(shown);
        EXPECT_EQ(latin.find(fallbackName), std::string::npos);
        const std::string mixed = PrintedPage(font, u"Ab\u4E2D\u6587\u5B57", &shown);
        EXPECT_TRUE(shown);
        // Both fonts are sent: C059 for the Latin letters, the fallback for the Chinese ones.
        EXPECT_NE(mixed.find("C059-Roman"), std::string::npos);
        EXPECT_NE(mixed.find(fallbackName), std::string::npos);
        // A character outside the basic plane (a pair of units) falls back as one character.
        const std::string beyond = PrintedPage(font, u"Ab\U00020BB7", &shown);
        EXPECT_TRUE(shown);
        EXPECT_NE(beyond.find(fallbackName), std::string::npos);
        // A character that no installed face has keeps the font's own glyph and prints.
        const std::string none = PrintedPage(font, u"A\uFFFF", &shown);
        EXPECT_TRUE(shown);
        EXPECT_EQ(none.find(fallbackName), std::string::npos);
        if (!HasGhostscript()) continue;
        const TRenderedPage latinPage = RenderWithGhostscript(latin, 72);
        const TRenderedPage mixedPage = RenderWithGhostscript(mixed, 72);
        ASSERT_TRUE(latinPage.failure.empty()) << latinPage.failure;
        ASSERT_TRUE(mixedPage.failure.empty()) << mixedPage.failure;
        const size_t latinInk = InkPixels(latinPage);
        ASSERT_GT(latinInk, 50u);
        // Three dense Chinese glyphs add far more ink than the two letters have.
        EXPECT_GT(InkPixels(mixedPage), latinInk * 3);
        const TRenderedPage beyondPage = RenderWithGhostscript(beyond, 72);
        ASSERT_TRUE(beyondPage.failure.empty()) << beyondPage.failure;
        EXPECT_GT(InkPixels(beyondPage), latinInk * 3 / 2);
    }
}

} // namespace FallbackPrintTests
