// A PostScript writer that keeps nothing: a font program is written into it first, so that a
// font that cannot be written leaves no half of a program in the output. Writers that keep
// some of it (the tests') override what they keep.
#pragma once

#include "core/kernel/interface_impl.h"
#include "print/postscript/ps_focus_interfaces.h"

namespace TPX {

class XDiscardingFocus : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IPSFocus>> {
public:
    void SendInsertion(TPSInsertion*) override {}
    void AddInsertion(Sorvex::IPSInsertion*) override {}
    void AddInsertionAfter(Sorvex::IPSInsertion*, IVLUnknown*) override {}
    void RemoveInsertion(TPSInsertion*) override {}
    void RemoveInsertion(Sorvex::IPSInsertion*) override {}
    IVLUnknown* Reserved1() override { return nullptr; }
    IVLUnknown* AcquireSaveLevel(const TGUID&) override { return nullptr; }
    IVLUnknown* CommonSaveLevel(IVLUnknown*, IVLUnknown*, const TGUID&) override {
        return nullptr;
    }
    void MarkProcSetIncluded(int16_t, CDomain*) override {}
    void WriteResource(int16_t, CDomain*) override {}
    void SetLineStyle(const RStyle*) override {}
    bool SetInk(const RInk*, const RStyle*) override { return false; }
    void WriteFormatted(const char*, ...) override {}
    void WriteText(const char*) override {}
    void WriteBytes(const char*, int32_t) override {}
    void WriteFixed(const char*, int32_t, ...) override {}
    void WriteName(const char*) override {}
    void WriteString(const uint8_t*, int32_t, int32_t) override {}
    void BeginEncodedData(int8_t) override {}
    void WriteData(int32_t, const char*) override {}
    void EndEncodedData() override {}
    int16_t GetColumn() override { return 0; }
    void SetScreen(const double*, const double*, uint32_t, const CStr*) override {}
    IVLUnknown* Reserved2() override { return nullptr; }
    TStream* GetOutputStream() override { return nullptr; }
    void FlushGSave() override {}
    void FontManagerRequest(int32_t) override {}
    void ClearUserWord() override {}
    void WriteColorOperator(const TColor*) override {}
    void SetCustomColor(const TDirectColor*, Fixed, const char*) override {}
};

} // namespace TPX
