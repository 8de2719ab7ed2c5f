// CDrawModule: the one object per program run that stands for the drawing component kind. It
// makes one tool of each tool class the first time the tool is asked for and keeps it to the
// end, keeps the tags of the tools with a display name in tag order, holds the handle marks
// the tools draw at selection handles, the limits of content-sensitive resizing and the offset
// by which duplicated objects move. It provides the frame service, and keeps the drawing
// targeteer on the drawing of the document's target selection.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "core/services/startup_actions.h"
#include "draw/drawings/frame_service.h"
#include "runtime/hooks/mivo_module.h"

#include <cstdint>
#include <vector>

class CDrawContents;
class CDrawSelection;
class CDrawTool;
class CList32;
class CObjectDict;
class RItem;
class TToken;
struct TListFilterData;

namespace Sorvex {
class ISorvexIconModel;
}

constexpr uint32_t kCDrawModuleClassTag = 0x014E6042;
// The configuration-cache value that lists the tool classes made at start.
inline constexpr char kToolCommandsValue[] = "Varnholtia:ToolCommands";
// The kind (constructor class tag) of the tool commands' templates, and the property by which a
// tool command answers its tool class.
constexpr uint32_t kToolCommandKind = 0x014F7940;
constexpr uint32_t kPropToolClassTag = 0x014F701A;
// Application properties of the duplication offset, and its default.
constexpr uint32_t kPropDuplOffsetH = 0x014E601A;
constexpr uint32_t kPropDuplOffsetV = 0x014E602A;
constexpr Fixed kDefaultDuplOffset = 0x140000;
// The application's object keys of the named tool list and of the drawing targeteer.
constexpr uint32_t kObjKeyNamedTools = 0x014E6017;
constexpr uint32_t kObjKeyDrawTargeteer = 0x014E6037;
// The resource-dictionary key of the content-sensitive limits (four 32-bit fractions, low byte
// first).
constexpr uint32_t kResKeyContSenLimits = 0x014E6027;
constexpr int32_t kContSenLimitsBytes = 16;
// The class of the frame servers of drawing objects.
constexpr uint32_t kCDrawFrameServerClassTag = 0x01508842;
// The handle-mark icons.
constexpr int16_t kHandleMarkFirstId = 4400;
constexpr int kHandleMarkCount = 5;

// The content-sensitive resizing limits, 16.16 fractions.
struct TContSenLimits {
    Fixed hLower = 0x4000;
    Fixed hUpper = 0xC000;
    Fixed vLower = 0x4000;
    Fixed vUpper = 0xC000;
};

class CDrawModule : public CMivoModule, public IFrameService {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CDrawModule();
    ~CDrawModule() override;

    // Makes the tools listed in the application's configuration cache (the group and
    // subscriber tools after them), registers the named tool list, observes the document
    // selection's targeteer, reads the content-sensitive limits, loads the handle marks and
    // provides the frame service; answers 0.
    int32_t Initialize() override;
    // Stops observing and providing; answers null.
    CDomain* Terminate(bool) override;

    // IFrameService (and the module's own interface ids through CObject).
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CMivoModule::AddRef(); }
    int32_t Release() override { return CMivoModule::Release(); }
    // A frame server of the document (a hidden drawing whose objects frame components).
    IVLUnknown* CreateFrameServer(CMivoDocument* document, const TGUID& iid) override;
    // The frame servers are the drawing tools' (CDrawFrameServer), which install their maker.
    using TFrameServerMaker = IVLUnknown* (*)(CMivoDocument* document, const TGUID& iid);
    static TFrameServerMaker SetFrameServerMaker(TFrameServerMaker maker);
    // Registers the module with the service registry as the frame service's provider, and
    // takes it off again (kStatusMissing without a registry).
    void RegisterFrameService();
    void UnregisterFrameService();

    // Reads the content-sensitive limits from the resource dictionary; the defaults without
    // a resource or with one shorter than the four limits.
    static void ReadContSenLimits();
    // The limits from the first 16 bytes (low byte first); the defaults for fewer.
    static void SetContSenLimits(const uint8_t* bytes, int32_t size);

    // The change notice of an observed object: a change of the document selection's
    // targeteer points the drawing targeteer at the drawing of the target selection (or
    // clears it); any other sender is passed on (kStatusPassToBase).
    int32_t TargetChanged(CObject* changed, uint32_t change);
    // The drawing of a target selection: a drawing selection's own drawing; for another
    // component selection the drawing that holds the containers of all its selected tokens
    // (null when a token has none, or two tokens lie in different drawings); null for a target
    // that is no component selection.
    static CDrawContents* DrawingOfSelection(CObject* target);
    // The first drawing on the walk up the container tree from a container (itself first).
    static CDrawContents* DrawingAbove(const TToken& container);
    // The named tool list's filter: kind 0 answers the element's tool name, kind 1 its tag.
    static bool NamedToolsFilter(TListFilterData* data);

    // The tools of a tool-commands value: the data is a row of 32-bit class tags, low byte
    // first, made in order (a tool whose making fails or that has no constructor is left
    // out); then the group and the subscriber tool. A trailing part shorter than a tag is
    // ignored.
    void MakeTools(const uint8_t* tags, int32_t size);
    // The first start: the tools of the tool-command templates, made in template order from the
    // tool class that each command of the application's command list answers (a template
    // without command, or a command without tool class, is passed by). Answers the tags, low
    // byte first: the data of the tool-commands value.
    std::vector<uint8_t> MakeToolsOfCommands();
    // The active tool of the class; with `create`, made when it does not exist yet.
    CDrawTool* LookupTool(uint32_t tag, bool create);
    // The active tools, in the order of their class tags (1-based; null past the end).
    int32_t ActiveToolCount() const;
    CDrawTool* ActiveToolAt(int32_t index) const;
    // The tags of the active tools with a display name, in ascending order.
    CList32* NamedTools() const { return namedTools; }

    // Loads the five handle marks once, from the icon service (kStatusMissing without one).
    void LoadHandles();
    Sorvex::ISorvexIconModel* HandleMark(int which) const;

    static CDrawModule* sDrawModule;
    static void GetContSenLimits(TContSenLimits* out);
    static TPoint GetDuplOffset(CDrawSelection* selection);
    static void IncrDuplOffset(const TPoint& delta);
    static void ResetDuplSelection(CDrawSelection* selection);

private:
    // LookupTool (tag, true) with a failure left out.
    void MakeTool(uint32_t tag);

    CObjectDict* tools = nullptr;  // owned
    CList32* namedTools = nullptr; // owned
    Sorvex::ISorvexIconModel* handleMarks[kHandleMarkCount] = {};

    static TContSenLimits sContSenLimits;
    static TPoint sDuplicateOffset;
    static CDrawSelection* sDuplSelection;
};

// Registers the drawing targeteer with the application once the desktop exists.
class TRegisterDrawTargeteerAction : public Sorvex::TStartupAction {
public:
    bool DoStartup() override;
};
