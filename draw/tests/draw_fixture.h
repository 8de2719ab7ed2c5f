// The drawing tests' fixture: a document with its draw styles, the drawing module, the
// document's module part and one drawing; and tools of test classes derived from CDrawTool,
// which count what they are asked and answer what the tests set.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/identifier.h"
#include "core/tests/fixed_literal.h"
#include "core/tests/kernel_fixture.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_tool.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/resource_spec.h"
#include "ui/views/icon_interfaces.h"

#include <cstdint>
#include <vector>

class CDrawStyleList;
class CMivoDocument;

// Class tags of the test tools.
constexpr uint32_t kToolA = 0x7E570042;     // named, kind 3
constexpr uint32_t kToolB = 0x7E570842;     // no constructor
constexpr uint32_t kToolC = 0x7E571042;     // named, kind 1
constexpr uint32_t kToolPlain = 0x7E571842; // kind 0: no display name
constexpr uint32_t kToolExt = 0x7E572042;   // an extension's tool: falls back to A
constexpr int16_t kExtNameList = 11102;
constexpr int kExtSafeTags = 27;
constexpr uint32_t kFirstSafeTag = 0x7E57A00A;

// What the test tools were asked, in order.
struct TToolLog {
    std::vector<uint32_t> made;      // class tags, in the order the tools were made
    std::vector<uint32_t> converted; // the tools whose EleConv ran
    std::vector<uint32_t> drawn;     // the tools whose Draw ran
};
extern TToolLog gToolLog;

// A test tool: its own field is one 32-bit value after the common record.
class CTestTool : public CDrawTool {
public:
    CTestTool(uint32_t tag, int16_t list, int32_t kind, bool plain = false)
        : CDrawTool(nullptr, list, kind, plain), tag(tag) {}
    TClass* Class() const override;
    void EleConv(TVListEleConvPB* pb) override;
    void Draw(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size, IFocus* focus,
              uint16_t level, bool hitTest) override;
    TRect Extend(CDrawContents* contents, int32_t index) override;
    int32_t GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, TValue* out, int16_t element, bool flag) override;
    void SetDefRectWithMove(CDrawContents* contents, int32_t index, TRect* oldRect, TRect* newRect,
                            bool atOnce) override;
    void CompleteDrawToolInfo(CDrawModuleDocument* document, TDrawToolInfo** info) override;

    uint32_t tag;
    TRect extent;                   // what Extend answers
    TRect lastOld, lastNew;         // what SetDefRectWithMove was given
    int32_t hitCode = kHitCodeFill; // the code its drawing gives for hit tests
};

// What the test icon models were asked: the point, the state (-1 for an invalidation).
struct TIconCall {
    int16_t id;
    TPoint where;
    int32_t state;
};

// An icon model that logs its drawing and invalidation into its service.
class XTestIconService;
class XTestIconModel final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ISorvexIconModel>> {
public:
    XTestIconModel(XTestIconService* service, int16_t id) : service(service), id(id) {}
    void GetSize(TPoint* out) override { *out = TPoint(0x70000, 0x70000); }
    void GetMetrics(float*, float*, float*) override {}
    void DrawInRect(const TRect*, IFocus*, int32_t) override {}
    void DrawAt(const TPoint* where, IFocus* focus, int32_t state) override;
    void InvalidateAt(const TPoint* where, IVLUnknown* focus) override;

private:
    XTestIconService* service; // outlives its models within a test
    int16_t id;
};

// An icon service that makes models which remember their resource and kind.
struct TIconRequest {
    int16_t id;
    bool multiState;
};
class XTestIconService final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ISorvexIconService>> {
public:
    IVLUnknown* CreateIconModel(const TGUID& kind, const TResSpec* resource, const TResSpec*,
                                int16_t options, const TGUID& iid) override;
    void ForgetDomain(CDomain*) override {}
    std::vector<TIconRequest> requests;
    std::vector<int16_t> options;
    std::vector<TIconCall> calls;
    // The models also paint: a black square 5.0 wide centred at each point drawn.
    bool paints = false;
};

// Registers the makers of A, C, the plain tool and the extension tool (B has none).
void RegisterTestTools();

class DrawTest : public KernelTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A record of the tool-info entry, bounds and style, with one 32-bit own field.
    std::vector<uint8_t> Record(int16_t toolIndex, const TRect& bounds, int16_t style = 0,
                                uint32_t flags = 0);
    int32_t Append(const std::vector<uint8_t>& record);
    TDrawObjHeader Header(int32_t index);
    // A line style of the width and frame position (0: none given).
    int16_t LineStyle(Fixed width, uint32_t position);

    CMivoDocument* document = nullptr;
    CDrawStyleList* styles = nullptr;
    CDrawModule* module = nullptr;
    CDrawModuleDocument* moduleDoc = nullptr;
    CDrawContents* contents = nullptr;
};
