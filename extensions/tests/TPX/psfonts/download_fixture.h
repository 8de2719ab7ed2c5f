// What the font download tests share: a font handler made from font bytes, a font instance
// over it, and a page of text lines printed through the PostScript focus with the program's and
// the module's resources as the build made them.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/stream_test_medium.h"
#include "core/tests/test_domain_list.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/ps_font_manager.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "graphics/typography/font_handler.h"
#include "graphics/typography/font_interfaces.h"
#include "print/postscript/ps_focus.h"
#include "runtime/extensions/domain.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern CDomain* gOwnDomain;

namespace DownloadTests {

using namespace TPX;

// The glyph the font's character map gives the character (0 without one).
inline uint16_t GlyphOf(IFontHandler* handler, char16_t c) {
    TempRef<IUnicodeMapping> mapping;
    mapping.Attach(
        static_cast<IUnicodeMapping*>(handler->AcquireUnicodeMapping(IID_IUnicodeMapping)));
    if (!mapping) return 0;
    uint16_t glyph = 0, position = 0;
    int16_t missing = 0;
    mapping->MapCharacters(reinterpret_cast<const uint16_t*>(&c), 1, &glyph, &position, &missing);
    return glyph;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A font instance whose typeface is the handler, as the style of a text gives it, with the
// style bits it makes up because the face lacks them.
class XTestFontInstance final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IFontAccess, IFontInstance>> {
public:
    explicit XTestFontInstance(IVLUnknown* handler, int32_t synthetic = 0)
        : handler(handler), synthetic(synthetic) {
        handler->AddRef();
    }
    ~XTestFontInstance() override { handler->Release(); }
    uint32_t FamilyAtom() override { return 0; }
    uint32_t TypeFaceAtom() override { return 0; }
    uint32_t FullNameAtom() override { return 0; }
    uint32_t PostScriptNameAtom() override { return 0; }
    uint32_t NameAtom(uint32_t, int32_t) override { return 0; }
    void GetIcon(TResSpec*) override {}
    void Describe(IVLUnknown*) override {}
    IVLUnknown* AcquireFontHandler(const TGUID& iid) override {
        return handler->AcquireInterface(iid);
    }
    int32_t MatchLevel() override { return 0; }
    int32_t GetSyntheticStyles() override { return synthetic; }
    IVLUnknown* AcquireCollection(const TGUID&) override { return nullptr; }
    void SetTypeFace(IVLUnknown*, int32_t) override {}
    IVLUnknown* AcquireCopyInCollection(IVLUnknown*, const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireInstanceForCharacter(const char16_t*, int32_t, const TGUID&,
                                            int16_t*) override {
        return nullptr;
    }
    int32_t GetGeneration() override { return 0; }
    int32_t SetUsed(bool) override { return 0; }
    bool IsUsed() override { return true; }

private:
    IVLUnknown* handler;
    int32_t synthetic;
};

// The program's and the module's resources as the build made them, with the process-wide
// glyph-name registry over them; all put back at the end.
class FontDownloadTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        resourceFolder = TestBuildPath("program/Resources");
        // The main program's resources (the procedure sets) lie beside the program's folder,
        // the module's in the extensions' one.
        domains = std::make_unique<TTestDomainList>(ProgramResourceFolder());
        savedDomain = gOwnDomain;
        gOwnDomain = domains->Add("TPX", resourceFolder);
        CDomain::SetResourceFolder(resourceFolder);
        ASSERT_NE(XPSStandardEncoding::Instance(), nullptr);
    }
    void TearDown() override {
        XPSStandardEncoding::DestroyInstance();
        KeepGlyphNameService(nullptr);
        CDomain::SetResourceFolder("");
        gOwnDomain = savedDomain;
        domains.reset();
        KernelTest::TearDown();
    }
    // The handler of the font bytes (null with the failure when it cannot be made).
    TempRef<IFontHandler> Handler(std::vector<uint8_t> bytes) {
        TempRef<IFontHandler> handler;
        TempRef<XWinTTTableAccess> access;
        const int32_t status = ErrorStatusOf([&] {
            access.Attach(TableAccessFromBytes(std::move(bytes), 0));
            TempRef<XTTFontHandler> made;
            made.Attach(new XTTFontHandler(access.Get()));
            handler.Attach(AsFontHandler(made.Get()));
            handler->AddRef();
        });
        lastStatus = status;
        keptAccess.push_back(access);
        return handler;
    }
    // A document of one page that shows the text lines in the font, written by the focus.
    // `synthetic`: the style bits the font instance makes up; `prepare` readies the manager;
    // `focusFlags` are set on the focus.
    std::string PrintedPage(IFontHandler* handler, int32_t rasterizer,
                            const std::vector<std::u16string>& lines, bool* shown = nullptr,
                            int32_t synthetic = 0,
                            const std::function<void(XPSFontManager*)>& prepare = {},
                            uint32_t focusFlags = 0) {
        TVectorStream out;
        TempRef<XPSFontManager> manager;
        manager.Attach(new XPSFontManager);
        manager->SetTTRasterizer(rasterizer);
        if (prepare) prepare(manager.Get());
        {
            TempRef<Sorvex::XPSFocus> focus;
            focus.Attach(new Sorvex::XPSFocus);
            const TRect letter{0, 0, 612 << 16, 792 << 16};
            focus->Open(&letter, nullptr, static_cast<IPSFontManager*>(manager.Get()), &out,
                        nullptr);
            if (focusFlags) focus->SetFlags(focusFlags, true);
            focus->BeginDeferredOutput();
            focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
            focus->EndComments();
            focus->WriteProlog();
            focus->BeginSetup();
            focus->WriteSetup(false);
            focus->EndSetup();
            focus->BeginPage(nullptr, nullptr);
            TempRef<XTestFontInstance> font;
            font.Attach(new XTestFontInstance(handler, synthetic));
            bool all = true;
            float y = 80;
            for (const std::u16string& text : lines) {
                all &=
                    manager->ShowCharacters(static_cast<IFontAccess*>(font.Get()), 24.0,
                                            text.data(), int32_t(text.size()), 40, y, focus.Get());
                y += 40;
            }
            if (shown) *shown = all;
            focus->EndPage();
            focus->Close(nullptr);
        }
        EXPECT_EQ(manager->FontCount(), 0); // let go when the focus was done
        out.Flush();
        return std::string(out.bytes.begin(), out.bytes.end());
    }

    std::string resourceFolder;
    std::unique_ptr<TTestDomainList> domains;
    CDomain* savedDomain = nullptr;
    int32_t lastStatus = 0;
    std::vector<TempRef<XWinTTTableAccess>> keptAccess;
};

} // namespace DownloadTests
