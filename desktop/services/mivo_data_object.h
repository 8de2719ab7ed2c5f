// CMivoDataObject: the data object that the OLE manager puts on the system clipboard for the
// program's scrap. It holds the scrap's value (its transfer channel) and renders a flavour only
// when a program asks for it: the formats it lists are those of the channel's types (and of what
// translators make of them) that the clipboard format table knows.
#pragma once

#include "core/kernel/value.h"
#include "transfer/ole/data_object.h"

#include <cstdint>

class CTransfer;

namespace Sorvex::Win {

// The offer and the rendering of a transfer channel as clipboard formats, which every data
// object of the program over a channel shares.
// A new (new[]) array of the formats offered for the channel's types, in the channel's order
// of preference; false when there is no channel or the list cannot be made.
bool BuildTransferFormatList(CTransfer* transfer, FORMATETC** out, int32_t* count);
// Renders the format from the channel into medium; E_OUTOFMEMORY when the channel gives no
// data or the memory cannot be had. The caller has checked that the format is offered.
HRESULT RenderTransferFormat(CTransfer* transfer, const FORMATETC* format, STGMEDIUM* medium);
// The bytes of a metafile (with or without its placeable header) as a metafile picture: the
// header's box in 0.01 mm, else an anisotropic picture of 5000 by 5000. Null without memory.
HGLOBAL MetafilePictOfBytes(const uint8_t* bytes, size_t size);

class CMivoDataObject final : public CDataObject {
public:
    CMivoDataObject() = default;
    // Tells the OLE manager, when this object was the clipboard's, that the program's data
    // has left the clipboard.
    ~CMivoDataObject() override;

    void SetSource(const TValue* value);
    // The source as a counted channel, or null when it is empty or cannot be one.
    CTransfer* AcquireTransfer();

    bool GetFormats(uint32_t direction, FORMATETC** array, int32_t* count) override;
    HRESULT RenderData(FORMATETC* format, STGMEDIUM* medium) override;

    // The maker the OLE manager's SetScrap calls with the scrap's value.
    static CDataObject* Make(const TValue& scrapValue);

private:
    TValue source;
};

} // namespace Sorvex::Win
