// CLegacyFocus: the abstract base of the device-context focus. It answers most focus operations
// with neutral defaults and keeps what every focus of its kind needs: the view it draws for
// (the first one held as owner under a zombie hold), the focus seed and view serial that cached
// device data is checked against, the output flags, locking, clip-update handlers, hit-test
// bookkeeping, the separation plate and the output profile.
#pragma once

#include "graphics/focus/output_profile.h"
#include "graphics/focus/separation_plate.h"
#include "core/kernel/object.h"
#include "graphics/focus/focus_interfaces.h"

#include <cstdint>

class CFixedList;
class CView;

constexpr uint32_t kCLegacyFocusClassTag = 0x6B042;

// State bits kept by the device-context focus.
constexpr uint16_t kFocusMatrixUnsaved = 0x02;
// Each state is a single bit, so several fit in stateBits together: an unsaved matrix and an
// unsaved clip make 0x02 | 0x04 = 0x06. A new state needs a bit that no other state uses.
constexpr uint16_t kFocusClipUnsaved = 0x04;
constexpr uint16_t kFocusOriginMoved = 0x10;
constexpr uint16_t kFocusBackgroundInk = 0x80;

// Called on the object at the view's address plus the entry's offset, with a fresh focus.
using TClipUpdateHandler = void (*)(void* object, IFocus* focus, uint32_t data);

struct TClipUpdateEntry {
    CView* view;
    uint32_t data;
    TClipUpdateHandler handler;
    int32_t offset;
};

// The object holds a separate base part for CObject and for each interface, so pointers to two of
// them may differ in address. Convert between them with C++ casts that know the class, not by
// reinterpreting the pointer.
class CLegacyFocus : public CObject,
                     public IFocus,
                     public Sorvex::IDisplayFocus,
                     public Sorvex::IFocusHitTest,
                     public Sorvex::IFocusColorSep,
                     public Sorvex::IFocusColorManagement {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CLegacyFocus(const CObject* maker);
    ~CLegacyFocus() override;

    // Every interface counts the one object.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    // The qualified name calls CObject's version directly; an unqualified call would dispatch back
    // to this override and recurse without end.
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }

    // Own operations.
    virtual void* GetDefaultHandle() { return nullptr; }
    // The arguments come as a va_list because that is the form in which a variadic call such as
    // Escape can hand them to another function.
    virtual void DoEscape(uint32_t, va_list) {}
    // True saves and false restores. SaveState and RestoreState both come here, so a subclass
    // overrides this one method to give both a meaning.
    virtual void SaveOrRestoreState(bool) {}
    // The offset comes before the data here, while TClipUpdateEntry stores the data before the
    // handler and the offset last. Fill an entry field by field rather than in parameter order.
    virtual void AddClipUpdateHandler(CView* view, TClipUpdateHandler handler, int32_t offset,
                                      uint32_t data);
    virtual void CallClipUpdateHandlers();

    // IFocus
    void Setup() override;
    void SetView(CView* view) override;
    void SetFocusSeed(int16_t seed) override { focusSeed = seed; }
    void ConcatMatrix(const TSMatrix&) override {}
    void Translate(int32_t, int32_t) override {}
    void SaveState() override { SaveOrRestoreState(true); }
    void RestoreState() override { SaveOrRestoreState(false); }
    uint8_t ClipShape(int16_t, RShape, int16_t) override { return 0; }
    // The base consults no clip and reports everything as visible, so a caller that skips hidden
    // drawing skips nothing.
    bool HasVisibleClip() override { return true; }
    bool IsRectVisible(const TRect&) override { return true; }
    // Nothing is written, so the caller's rectangle keeps its earlier contents. GetMousePosition
    // below treats its point the same way.
    void GetClipBounds(TRect*) override {}
    RShape GetClipShape() override { return RShape(); }
    int32_t DrawShape(RShape) override { return 0; }
    void SetBackgroundInk(RInk) override {}
    CObject* AcquireOwner() override;
    // No reference is added for the caller, who must not release the result.
    CView* GetView() override { return currentView; }
    bool IsPrinting() override { return focusFlags & kFocusPrinting; }
    uint32_t GetFlags() override { return focusFlags; }
    uint32_t SetFlags(uint32_t mask, bool on) override;
    // On this false answer the output byte is left unwritten, so read it only after a true one.
    bool GetColorDepth(uint32_t, uint8_t*) override { return false; }
    TPoint GetResolution() override;
    bool IsPreciseOutput() override { return focusFlags & kFocusPreciseOutput; }
    void Escape(uint32_t selector, ...) override;

    // IDisplayFocus
    TPoint LocalToDevice(TPoint point) override { return point; }
    TPoint DeviceToLocal(TPoint point) override { return point; }
    // Unlike the two identity conversions above, this drops the given point and returns a
    // value-initialised one.
    TPoint ConvertScreenPoint(TPoint, CView*, bool) override { return TPoint{}; }
    void OffsetPatternOrigin(int32_t, int32_t) override {}
    void GetPatternOrigin(int32_t* x, int32_t* y) override;
    void SetDisplayFactor(int32_t) override {}
    // The answer stays at one whatever SetDisplayFactor was given, because the base setter
    // discards its argument.
    Fixed GetDisplayFactor() override { return kFixedOne; }
    void GetMousePosition(TPoint*) override {}
    void InvalidateShape(RShape) override {}
    void InvalidateRect(const TRect&) override {}
    void ScrollRect(const TRect&, int32_t, int32_t) override {}
    int32_t SaveOrRestoreBits(RShape&, RShape*, TIntRect*, uint32_t) override;
    void FlushDisplay() override {}
    void Refresh() override;
    // Locks nest: after two calls of Lock and one of Unlock the count is 1 and IsLocked still
    // answers true. Each Lock needs its own Unlock.
    void Lock() override { ++lockCount; }
    void Unlock() override { --lockCount; }
    bool IsLocked() override { return lockCount > 0; }
    IFocus* AcquireOffscreenFocus(RShape, bool) override;
    int32_t DrawOffscreenFocus(IFocus*) override;
    bool SetDirectDrawing(bool, TRect*, bool) override { return false; }
    void NotifyClipChanged() override {}

    // IFocusHitTest
    void BeginHitTest(TPoint* where, TValue* target, int32_t parameter, uint8_t option) override;
    void SetHitTarget(TValue* target, int32_t parameter, uint8_t option) override;
    void EndHitTest(THitDescription* hit, TSimpleValue* target, int32_t* parameter) override;
    TValue* GetHitTarget() override;
    bool IsHitTesting() override { return hitTest != nullptr; }
    bool HasHit() override;
    void ReportHit(RShape shape, int32_t part, int32_t index, int32_t extra) override;
    void AcceptHit() override;

    // IFocusColorSep
    void SetPlate(int16_t plate) override;
    void SetPlateName(CObject* name) override;
    void NoteColor(TDirectColor*, CStr*) override {}
    // A named plate also answers 0, because setting a name resets the number. Ask HasPlateName as
    // well to tell a spot plate from composite output.
    int16_t GetPlate() override { return separationPlate.Number(); }
    bool HasPlateName() override { return separationPlate.HasName(); }
    // Read from the output flags alone; the plate held in separationPlate plays no part in the
    // answer.
    bool IsSeparating() override { return focusFlags & kFocusSeparating; }
    bool IsPlateNamed(const CStr& colourName) override;

    // IFocusColorManagement
    void SetProfile(TValue* profile) override;
    uint32_t GetColorSpace() override;
    CColorWorld* AcquireColorWorld(TValue* source, int32_t intent, bool useDefault) override;
    TRGBColor* InkToRGB(TInkData* ink, TRGBColor* out) override;

    int16_t FocusSeed() const { return focusSeed; }
    int16_t ViewSerial() const { return viewSerial; }
    uint16_t StateBits() const { return stateBits; }
    // Borrowed from outputProfile and null when no profile is set. Setting another profile
    // destroys the value this pointed to, so don't keep the pointer across a change.
    TValue* OutputProfile() const { return outputProfile.Get(); }

protected:
    // Only declared here, since the class keeps just a pointer to it; its fields can change
    // without touching this header.
    struct THitTestRecord;

    CObject* ownerView = nullptr; // zombie-held
    CView* currentView = nullptr; // no reference
    int16_t focusSeed = 0;
    uint16_t stateBits = 0;
    uint32_t focusFlags = 0;
    int8_t lockCount = 0;
    int8_t clipUpdateSuspension = 0;
    CFixedList* clipUpdateHandlers = nullptr; // owned
    // The pointer doubles as the flag for a running hit test: IsHitTesting only compares it with
    // null.
    THitTestRecord* hitTest = nullptr;
    // Neither this member nor outputProfile can be copied, so a focus has no implicit copy either.
    // Both free what they hold in their own destructors.
    TSeparationPlate separationPlate;
    TOutputProfile outputProfile;
    int16_t viewSerial = 0;
};
