// The value formats of a document live in the calculation area, above text. A character style
// names one by index and holds one use of it; the calculation area installs how the style
// reaches the document's format list. Without it a style keeps the index and nothing more.
#pragma once

#include <cstdint>

class CMivoDocument;
class CStr;

class IValueFormatAccess {
public:
    // Adds (use) or gives back one use of the format at the index of the document's list;
    // nothing for an index that addresses no format.
    virtual void UseFree(CMivoDocument* document, int16_t index, bool use) = 0;
    // The format's name as a new string, or null when it has none.
    virtual CStr* FormatName(CMivoDocument* document, int16_t index) = 0;
    // Format `index` of document `from` brought into `to`'s list: its index there with one use,
    // 0 when there is none.
    virtual int16_t Transfer(CMivoDocument* from, CMivoDocument* to, int16_t index) = 0;

protected:
    ~IValueFormatAccess() = default;
};

// Installs the access and answers the one installed before (tests put it back).
IValueFormatAccess* SetValueFormatAccess(IValueFormatAccess* access);
IValueFormatAccess* ValueFormatAccess();
