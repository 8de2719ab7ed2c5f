// A PostScript focus opened on a memory stream, with a font manager that lists no resources.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/tests/stream_test_medium.h"
#include "core/tests/test_domain_list.h"
#include "print/postscript/ps_focus.h"
#include "print/postscript/ps_font_manager.h"

#include <string>

class XTestFontManager final : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IPSFontManager>> {
public:
    void TakePrinterFonts(TPPDParser*) override {}
    void SetRequest(int32_t value, Sorvex::IPSFocus*) override { lastRequest = value; }
    // Answers yes for kind 0 alone, and then only after a test has filled `needed`.
    bool UsesResources(int32_t kind) override { return kind == 0 && !needed.empty(); }
    void WritePSName(uint32_t, int32_t, Sorvex::IPSFocus*) override {}
    bool ShowCharacters(IVLUnknown*, double, const char16_t*, int32_t, float, float,
                        Sorvex::IPSFocus*) override {
        return false;
    }
    void SetDownloadMode(int32_t) override {}
    int32_t NewFontNumber() override { return ++fontNumbers; }
    const char* NextSubsetPrefix() override { return "TPXAAA+"; }
    int32_t GetTTRasterizer() override { return 0; }
    int32_t GetLanguageLevel() override { return 1; }
    // Writes `needed` as it stands, whatever kind is asked for.
    void WriteResourceList(int32_t, Sorvex::IPSFocus* focus) override {
        focus->WriteText(needed.c_str());
    }
    std::string needed;
    int32_t lastRequest = 0;
    int32_t fontNumbers = 0;
};

class TPSFocusFixture {
public:
    // Letter size, in points.
    static constexpr TRect kLetter{0, 0, 612 << 16, 792 << 16};

    // Attach takes over the reference that new created. With `deferred` the output is held back
    // until Close, so such tests close the focus before they read Text; with false it can be read
    // after each call. Null bounds open the focus with an unknown page size.
    explicit TPSFocusFixture(bool deferred = true, const TRect* bounds = &kLetter) {
        manager.Attach(new XTestFontManager);
        focus.Attach(new Sorvex::XPSFocus);
        focus->Open(bounds, nullptr, manager.Get(), &out, nullptr);
        if (deferred) focus->BeginDeferredOutput();
    }
    // What reached the stream.
    std::string Text() {
        // Text still held in the stream's buffer would be missing from `bytes` without this flush.
        out.Flush();
        return std::string(out.bytes.begin(), out.bytes.end());
    }
    Sorvex::IPSFocus* Writer() { return focus.Get(); }

    TEnglishProgramResources resources;
    // Members are destroyed in reverse order, so the focus lets go first, while the manager and
    // the stream it was opened on still exist.
    TVectorStream out;
    TempRef<XTestFontManager> manager;
    TempRef<Sorvex::XPSFocus> focus;
};
