// The notifiers that turn the PostScript output's reports into the print job's progress: the
// page-closing code keeps them on its stack and hands them to the focus, which passes them to
// its insertions and to the alpha-bitmap encoder. They count no references.
#pragma once

#include "print/postscript/ps_notifiers.h"

class TProgress;

// Texts of list 700: sending a resource (^0 its name), sending anything else, encoding the
// transparency bitmaps.
constexpr int32_t kTextSendingResource = 97;
constexpr int32_t kTextSendingInsertion = 98;
constexpr int32_t kTextEncodingBitmaps = 110;
// The insertion kind of resources.
constexpr uint32_t kInsertionKindResource = 0x237827;

class XPrintInsertionNotifier final : public Sorvex::IPSInsertionNotifier {
public:
    explicit XPrintInsertionNotifier(TProgress* progress) : progress(progress) {}

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    bool AboutToSendInsertion(Sorvex::IPSInsertion*, Sorvex::IPSFocus*) override { return true; }
    void DidSendInsertion(Sorvex::IPSInsertion*, Sorvex::IPSFocus*) override {}
    void SetTaskText(const CStr& name, uint32_t kind, Sorvex::IPSInsertion*,
                     Sorvex::IPSFocus*) override;

private:
    TProgress* progress;
};

class XPrintAlphaBitmapNotifier final : public Sorvex::IPSAlphaBitmapNotifier {
public:
    explicit XPrintAlphaBitmapNotifier(TProgress* progress) : progress(progress) {}

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    void StartEncoding(int32_t steps) override;
    void EncodingProgress(int32_t done) override;

private:
    TProgress* progress;
};
