// Characters a text's font lacks print as the screen shows them: Chinese typed in C059 (which
// has no CJK glyphs) is drawn on screen from the installed face the host's font fallback
// finds, and the PostScript font manager sends that same face for those characters.
#include "core/kernel/temp_ref.h"
#include "core/tests/stream_test_medium.h"
#include "core/tests/test_domain_list.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/ps_font_manager.h"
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
    }
    void TearDown() override {
        XPSStandardEncoding::DestroyInstance();
        KeepGlyphNameService(nullptr);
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

    // A page showing the text at 24 points in a document font of the face, as the PostScript
    // focus writes it; *shown tells whether the manager took the text.
    std::string PrintedPage(XWinTypeFace* face, const std::u16string& text, bool* shown) {
        TempRef<XWinDocFontInstance> made(
            new XWinDocFontInstance(service.Get(), face, 0, 0, nullptr));
        TempRef<XWinDocFontInstance> font;
        font.Attach(XWinDocFontInstance::AttachToCollection(made.Get(), nullptr));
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
            *shown =
                manager->ShowCharacters(static_cast<IFontAccess*>(font.Get()), 24.0, text.data(),
                                        int32_t(text.size()), 40, 80, focus.Get());
            focus->EndPage();
            focus->Close(nullptr);
        }
        out.Flush();
        return std::string(out.bytes.begin(), out.bytes.end());
    }

    std::unique_ptr<TTestDomainList> printDomains;
    CDomain* fixtureDomain = nullptr;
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

    bool shown = false;
    const std::string latin = PrintedPage(c059, u"Ab", &shown);
    EXPECT_TRUE(shown);
    EXPECT_EQ(latin.find(fallbackName), std::string::npos);
    const std::string mixed = PrintedPage(c059, u"Ab\u4E2D\u6587\u5B57", &shown);
    EXPECT_TRUE(shown);
    // Both fonts are sent: C059 for the Latin letters, the fallback for the Chinese ones.
    EXPECT_NE(mixed.find("C059-Roman"), std::string::npos);
    EXPECT_NE(mixed.find(fallbackName), std::string::npos);
    if (!HasGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    const TRenderedPage latinPage = RenderWithGhostscript(latin, 72);
    const TRenderedPage mixedPage = RenderWithGhostscript(mixed, 72);
    ASSERT_TRUE(latinPage.failure.empty()) << latinPage.failure;
    ASSERT_TRUE(mixedPage.failure.empty()) << mixedPage.failure;
    const size_t latinInk = InkPixels(latinPage);
    ASSERT_GT(latinInk, 50u);
    // Three dense Chinese glyphs add far more ink than the two letters have.
    EXPECT_GT(InkPixels(mixedPage), latinInk * 3);
    // A character that no installed face has keeps the font's own missing glyph and prints.
    const std::string none = PrintedPage(c059, u"A\uFFFF", &shown);
    EXPECT_TRUE(shown);
    EXPECT_EQ(none.find(fallbackName), std::string::npos);
}

} // namespace FallbackPrintTests
