// The cell-format servers of the Excel import: the XF table and the font table, lists of the
// workbook's XF and FONT records. For now they take their records without keeping them, so that
// the record loop has its one place to hand them to; the cells keep the sheet's default format.
#pragma once

#include "core/lists/fixed_list.h"

#include <cstdint>

struct TBIFFRecord;
class CXCLTranslator;

class CXFServer : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CXFServer() = default;
    // Binds the table to the translator for one reading; Unbind empties it again.
    void Bind(CXCLTranslator* translator) { owner = translator; }
    void Unbind() { owner = nullptr; }
    void ReadXF(const TBIFFRecord& record);
    void ReadStyle(const TBIFFRecord& record);

private:
    CXCLTranslator* owner = nullptr;
};

class CXCLFontServer : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CXCLFontServer() = default;
    void Bind(CXCLTranslator* translator) { owner = translator; }
    void Unbind() { owner = nullptr; }
    void ReadFont(const TBIFFRecord& record);

private:
    CXCLTranslator* owner = nullptr;
};

// The number formats and the palette of a workbook: read past for now.
void ReadXclFormat(const TBIFFRecord& record);
void ReadXclPalette(const TBIFFRecord& record);
