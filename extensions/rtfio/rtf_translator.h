// CRTF: the RTF import translator. The registry makes one per import and sends it the translate
// request. It opens the RTF (a file, or transferred data), decides where the text goes (a new
// document, a new text component placed into a target, or a given insertion point) and asks the
// text component to import with a set-data message that names the translator; the component then
// asks it for a text access over the RTF. A new document gets its pages from the RTF page setup,
// with the text in the first page's frame.
#pragma once

#include "core/kernel/token.h"
#include "layout/import/import_pages.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/text_import.h"

#include <cstdint>
#include <string>

class CRTFImportAccess;
class ISorvexTextAccess;
class TMessage;
class XRTFTextAccessInterface;
class TStream;
struct TRTFDocumentFormat;

constexpr uint32_t kCRTFClassTag = 0x01A77042;

// Failures of the translate request: no stream, or no document.
constexpr int32_t kStatusRtfNoInput = static_cast<int32_t>(0x81A7C058);

// The page setup of an import, in points (16.16 fixed point).
struct TRTFPageSetup : TImportMargins {
    int32_t width = 612 << 16;
    int32_t height = 792 << 16;
    bool facing = false;
    bool mirror = false;

    TRTFPageSetup() : TImportMargins{90 << 16, 90 << 16, 72 << 16, 72 << 16, 0} {}
    // The RTF's own document format (twips) in points.
    static TRTFPageSetup FromFormat(const TRTFDocumentFormat& format);
};

class CRTF : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CRTF(CBaseTranslators* owner = nullptr);
    ~CRTF() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The handler of the translate message: 0, or a thrown failure.
    int32_t HandleTranslate(TMessage* message);

    // What the last request used (for the tests).
    uint32_t OptionBits() const { return optionBits; }
    const TRTFPageSetup& PageSetup() const { return setup; }
    bool FromFile() const { return fromFile; }

private:
    void ReleaseAll();
    void NewDocument(TMessage* message);
    // The pages of a new document, from the page setup, with the text in the first page and
    // the first section's headers and footers in containers of their own.
    void BuildLayout(TMessage* message, int16_t kind);
    // Fills a header's or footer's text from its group in the RTF.
    void ImportStory(TMessage* message, int16_t kind, int story);

    TToken application;
    TToken* documentToken = nullptr;
    TToken* textToken = nullptr;
    TStream* input = nullptr;
    CRTFImportAccess* oldAccess = nullptr;
    // The access the body text was read through (one reference): it knows where the header
    // and footer groups lie.
    XRTFTextAccessInterface* bodyAccess = nullptr;
    // While a header or footer is filled, the access over its group (one reference).
    ISorvexTextAccess* storyAccess = nullptr;
    TToken* storyTexts[kImportPageStories] = {};
    TToken* storyContainers[kImportPageStories] = {};
    uint32_t optionBits = kTextImportAll;
    TToken* pagesToken = nullptr;
    bool fromFile = false;
    // The RTF file's folder, where the pictures it links to are looked for.
    std::string folder;
    bool newDocument = false;
    TRTFPageSetup setup;
};
