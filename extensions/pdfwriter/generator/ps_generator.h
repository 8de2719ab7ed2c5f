// XPSGenerator: the PostScript of one conversion session. It makes the program's PostScript
// focus on the stream the session's job opened, with a font manager, writes the document
// header and the document-information mark (the pdfmark that gives the PDF its author and its
// creator), hands out the drawing focus page by page and finishes the document.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/kernel/interface_impl.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CException;
class CObject;
class CStr;
class IFocus;
class TStream;

namespace Sorvex {
class IPSFocus;
class IPSFocusControl;
} // namespace Sorvex

namespace Pdfwriter {

// The font manager's class, made by the typography extension.
inline constexpr TGUID CLSID_PSFontManager = {
    0x97EDECFE, 0xC81D, 0x11D7, {0x96, 0xE5, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

class XPSGenerator final : public Sorvex::XBase<Sorvex::TInterfaceList<IVLUnknown>> {
public:
    explicit XPSGenerator(CObject* exportSession) : exportSession(exportSession) {}
    ~XPSGenerator() override;

    // Sets the focus up on the stream and writes the header and the mark. The print job (a
    // CPrintJob) gives the colour mode and the paper.
    void BeginDocument(CObject* printJob, TStream* stream);
    // The page's drawing focus (its IFocus), with a reference for the caller.
    IVLUnknown* BeginPage(CObject* printJob, uint32_t flags, const TPoint& pageSize);
    int32_t EndPage(CObject* printJob, uint32_t flags);
    // Finishes the document unless an error is passed; the focuses go in every case. True when
    // the document was finished.
    bool EndDocument(CObject* printJob, uint32_t flags, CException* error);

    bool HasDocument() const { return focus != nullptr; }

private:
    void ReleaseFocuses();

    CObject* exportSession; // not counted: the export session owns what owns the generator
    IFocus* focus = nullptr;
    Sorvex::IPSFocus* writer = nullptr;
    Sorvex::IPSFocusControl* control = nullptr;
};

} // namespace Pdfwriter
