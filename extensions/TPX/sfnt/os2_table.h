// The 'OS/2' table: its fields by version, with the defaults of the fields a version lacks.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/tt_table_access.h"

#include <cstdint>

namespace TPX {

// Read access to the fields of an 'OS/2' table. Values come back as stored, in font design units
// where they are measures, and without scaling.
class ITTOS2Table : public IVLUnknown {
public:
    // The version the fields are read by, which is 0 for a table that claims a later one but is
    // shorter than 86 bytes.
    virtual uint16_t GetVersion() = 0;
    virtual int16_t GetAvgCharWidth() = 0;
    virtual uint16_t GetWeightClass() = 0;
    virtual uint16_t GetWidthClass() = 0;
    virtual uint16_t GetFsType() = 0;
    // Either pointer may be null; the other value is still written.
    virtual void GetSubscriptSize(int16_t* x, int16_t* y) = 0;
    virtual void GetSubscriptOffset(int16_t* x, int16_t* y) = 0;
    virtual void GetSuperscriptSize(int16_t* x, int16_t* y) = 0;
    virtual void GetSuperscriptOffset(int16_t* x, int16_t* y) = 0;
    virtual int16_t GetStrikeoutSize() = 0;
    virtual int16_t GetStrikeoutPosition() = 0;
    virtual int16_t GetFamilyClass() = 0;
    // The array size is not enforced by the language, so the caller must provide ten bytes. Null
    // is skipped.
    virtual void GetPanose(uint8_t out[10]) = 0;
    virtual void GetUnicodeRange(uint32_t out[4]) = 0;
    // The four bytes as stored, first in the high byte.
    virtual uint32_t GetVendorID() = 0;
    virtual uint16_t GetFsSelection() = 0;
    virtual uint16_t GetFirstCharIndex() = 0;
    virtual uint16_t GetLastCharIndex() = 0;
    virtual int16_t GetTypoAscender() = 0;
    virtual int16_t GetTypoDescender() = 0;
    virtual int16_t GetTypoLineGap() = 0;
    // Unsigned, unlike the typographic pair above: the descent counts downward as a positive
    // number, where the typographic descender is normally negative.
    virtual uint16_t GetWinAscent() = 0;
    virtual uint16_t GetWinDescent() = 0;
    // False (nothing written) below version 1.
    virtual bool GetCodePageRange(uint32_t out[2]) = 0;
    // Below version 2: 0, 0, 0, 32 and -1.
    virtual int16_t GetXHeight() = 0;
    virtual int16_t GetCapHeight() = 0;
    virtual uint16_t GetDefaultChar() = 0;
    virtual uint16_t GetBreakChar() = 0;
    virtual int16_t GetMaxContext() = 0;

protected:
    ~ITTOS2Table() = default;
};

// Each length is the end of the version's last field: 76 + 2 = 78, 82 + 4 = 86 and 94 + 2 = 96. A
// getter for a further field has to stay below the length of the version it tests for.
constexpr int32_t kOS2Version0Length = 78;
constexpr int32_t kOS2Version1Length = 86;
constexpr int32_t kOS2Version2Length = 96;

// Holds the table and a pointer into its bytes, and copies no field but the version. The getters
// do no bounds check of their own and rely on the constructor's.
class XTTOS2Table final : public Sorvex::XBase<Sorvex::TInterfaceList<ITTOS2Table>> {
public:
    // Takes a reference to the table. Shorter than version 0's fields, or a version 2 or later
    // table shorter than its fields: 0x8313A018; a version 1 or later one without version 1's
    // fields is read as version 0.
    explicit XTTOS2Table(ITTTableData* os2);
    ~XTTOS2Table() override;

    uint16_t GetVersion() override { return version; }
    // The numbers are byte offsets from the table's start. Those up to 76 exist in every accepted
    // table and need no version test.
    int16_t GetAvgCharWidth() override { return S(2); }
    uint16_t GetWeightClass() override { return U(4); }
    uint16_t GetWidthClass() override { return U(6); }
    uint16_t GetFsType() override { return U(8); }
    void GetSubscriptSize(int16_t* x, int16_t* y) override { Pair(10, x, y); }
    void GetSubscriptOffset(int16_t* x, int16_t* y) override { Pair(14, x, y); }
    void GetSuperscriptSize(int16_t* x, int16_t* y) override { Pair(18, x, y); }
    void GetSuperscriptOffset(int16_t* x, int16_t* y) override { Pair(22, x, y); }
    int16_t GetStrikeoutSize() override { return S(26); }
    int16_t GetStrikeoutPosition() override { return S(28); }
    int16_t GetFamilyClass() override { return S(30); }
    void GetPanose(uint8_t out[10]) override;
    void GetUnicodeRange(uint32_t out[4]) override;
    uint32_t GetVendorID() override;
    uint16_t GetFsSelection() override { return U(62); }
    uint16_t GetFirstCharIndex() override { return U(64); }
    uint16_t GetLastCharIndex() override { return U(66); }
    int16_t GetTypoAscender() override { return S(68); }
    int16_t GetTypoDescender() override { return S(70); }
    int16_t GetTypoLineGap() override { return S(72); }
    uint16_t GetWinAscent() override { return U(74); }
    uint16_t GetWinDescent() override { return U(76); }
    bool GetCodePageRange(uint32_t out[2]) override;
    // The version test must come before the read: a version 1 table may end at byte 86, exactly
    // where this field would start.
    int16_t GetXHeight() override { return version < 2 ? 0 : S(86); }
    int16_t GetCapHeight() override { return version < 2 ? 0 : S(88); }
    uint16_t GetDefaultChar() override { return version < 2 ? 0 : U(90); }
    // The default 32 is the space character.
    uint16_t GetBreakChar() override { return version < 2 ? 32 : U(92); }
    int16_t GetMaxContext() override { return version < 2 ? -1 : S(94); }

private:
    uint16_t U(uint32_t offset) const;
    // Reinterprets the same 16 bits as signed: 0xFF38 becomes -200.
    int16_t S(uint32_t offset) const { return static_cast<int16_t>(U(offset)); }
    void Pair(uint32_t offset, int16_t* x, int16_t* y) const;

    ITTTableData* table = nullptr;
    // Points into the bytes of the table above, so it is valid only while that reference is held.
    const uint8_t* data = nullptr;
    uint16_t version = 0;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ITTOS2Table>) {
    return TPX::IID_ITTOS2Table;
}
