// CVL3Translator: the translator through which documents and templates of version 3 of the
// product are imported. The registry offers it for the two file types of its 'Tran' description
// and sends it the translate request; the handler reads the file header and, from it, builds the
// new document.
#pragma once

#include "core/kernel/token.h"
#include "extensions/legacyio/vl3_file_header.h"
#include "extensions/legacyio/vl3_pages.h"
#include "extensions/legacyio/vl3_problem_list.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class CGroupManager;
class CPipeManager;
class CSlotArray;
struct TRect;
struct TVL3SlotRecord;
class CVL3Managers;
class CVL3Unit;
class TFileSpec;
class TMessage;
class TProgress;
class TRecord;
class TStream;

constexpr uint32_t kCVL3TranslatorClassTag = 0x1A45042;

// The import options, as booleans of the request; their user-interface defaults are true.
constexpr uint32_t kElemVL3FirstOption = 0x1A4501A;
constexpr uint32_t kElemVL3PictureOption = 0x1A4502A;
constexpr uint32_t kElemVL3HalfPointOption = 0x1A4503A;
// The options dialog, asked for when the request lacks any of the three options.
constexpr uint32_t kVL3OptionsDialog = 0x1A45007;
// A boolean of the request: true opens a template as an ordinary document.
constexpr uint32_t kElemOpenTemplateAsDocument = 512455;
// Permission of the file's stream: read, others may read.
constexpr int16_t kVL3OpenPermission = 0x21;
// Slot kinds whose data sizes make up the progress range: all four unit kinds.
constexpr uint16_t kVL3UnitKindMask = 15;
// The warn-first flag of the request and the caution it shows (list, entry).
constexpr uint32_t kElemTranslateWarnFirst = 21306119;
constexpr int16_t kVL3AlertList = 20550;
constexpr int32_t kVL3CautionWarnFirst = 1;
// The progress texts: title, text.
constexpr int16_t kVL3ProgressList = 20553;
constexpr int32_t kVL3ProgressTitle = 1;
constexpr int32_t kVL3ProgressText = 2;
// The interaction level while the document is built: no questions, no nested progress.
constexpr int16_t kVL3ImportInteractionLevel = 64;
// The highest number tried before the extension when the converted template's name is taken.
constexpr int32_t kVL3MaxTemplateNameNumber = 9999;

class CVL3Translator : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CVL3Translator(CBaseTranslators* owner = nullptr);
    ~CVL3Translator() override;

    // The translate request. Failures are thrown; a cancellation passes silently.
    int32_t Translate(TMessage* message);
    // The three options from the request; when any is missing the options dialog is asked for
    // once (it writes them into the request), and options still missing keep their defaults.
    // A cancel in the dialog throws the cancel exception.
    void ReadOptions(TMessage* request);
    // Whether the file is a version-3 template to be saved as a template of this program (the
    // request does not ask for it as an ordinary document with 512455 = true).
    static bool SavesAsTemplate(const TFileSpec& file, TMessage* request);
    // Opens the file, switches byte swapping on and reads and checks the header (steps that
    // come before anything is made). The stream stays with the translator.
    void ReadHeader(TFileSpec& file);
    // The name under which a converted template is saved: the file's name with the program's
    // template extension in place of the version-3 one, or, when a file of that name exists,
    // the first free one with a number before the extension ("Plan 2.vlt"). An existing file is
    // never chosen; when no number up to kVL3MaxTemplateNameNumber is free, throws
    // kStatusNoTargetFile.
    static TFileSpec ConvertedTemplateSpec(const TFileSpec& file);

    // Steps of the import, in the order Translate calls them once the header is read.
    void CreateNewDocument(const TFileSpec& file);
    // The pages element with one page per page slot, the page setup applied; the page tokens
    // are kept by slot number.
    void BuildPages();
    // Applies the file's page setup item to the token (nothing when the header names none);
    // with `withPageCount` also the page origin and the counts of pages across and down.
    void ApplyPageSetup(const TToken& token, bool withPageCount);
    // The window of the pages (and of the main page when it is another element), made by the
    // document with the header's window rectangle and the window flags; a failure leaves the
    // document with whatever window it got.
    void SetupDocumentWindow();
    // The ruler step and minor-tick count of the header's ruler row.
    TVL3RulerSteps RulerUnits() const;
    // The containers and frames of every page, converted through the unit readers.
    void ConvertContents();
    // Converts one container through its unit reader, and the containers chained to it;
    // `fresh` asks for a reader of its own (a text anchored in a text). Failures of the
    // reader are reported as problems, a cancellation is thrown on.
    void ConvertContainer(const TVL3SlotRecord& slot, int32_t slotNumber, bool fresh,
                          const TToken* parent, const TRect* offset, const TVL3SlotRecord* anchor);
    // The unit reader of a slot kind: kind 3 sheets, 4 pictures, 6 charts, any other the text
    // reader (a new one with `fresh`, which the caller releases).
    CVL3Unit* UnitForSlotKind(uint8_t kind, bool fresh);
    // The drawing element of a container in its page (or the parent), framed, filled and
    // turned as the slot says; the token of the element that takes the contents, or null
    // when the slot's page is not known.
    TToken* CreateContainer(const TVL3SlotRecord& slot, const int32_t* naturalSize,
                            const TToken* parent, const TRect* offset,
                            const TVL3SlotRecord* anchor);
    // The line element of a graphic frame (slot kind 5).
    TToken* CreateGraphicFrame(const TVL3SlotRecord& slot, const TToken* parent,
                               const TRect* offset, const TVL3SlotRecord* anchor);
    // The shadow behind a frame, in the colour: the rectangle grown by the line width and moved
    // by 6 points, as a shape of the frame's class or, with `polygon`, as the polygon of the two
    // sides that show.
    TToken* CreateShadowFrame(const TRect& rect, const TToken* parent, bool polygon, int16_t color,
                              int32_t lineWidth, uint32_t shapeClass);
    // The lines of the visible edges of a frame whose other edges are hidden (one reference
    // each for the caller).
    std::vector<TToken*> CreateEdgeLines(uint32_t flags, const TRect& rect, const TToken* parent,
                                         int32_t lineWidth);
    // The page token kept for a page slot, or null.
    TToken* PageToken(int32_t pageSlot) const;
    // A sheet that the file makes its main page: it becomes the main page in place of the
    // pages that the pages step named.
    void SetMainPageToken(const TToken& token) {
        mainPageToken = token;
        pagesSetMainPage = false;
    }
    CPipeManager* Chains() const { return chains; }
    // The slots whose group field names the group, read from the slot table once per import.
    const std::vector<int16_t>& GroupMembers(int16_t group);
    // Marks a line, group or grouped container as drawn inside a text; false when it already
    // was, so that each stands in the document once whatever the number of texts naming it.
    bool MarkDrawnInText(int16_t slot) { return drawnInTexts.insert(slot).second; }
    void UnmarkDrawnInText(int16_t slot) { drawnInTexts.erase(slot); }
    bool DrawnInText(int16_t slot) const { return drawnInTexts.count(slot) != 0; }
    // Frees the readers, lists and tokens of the import; with `close` the new document is
    // closed, otherwise it ends its import state and its initialisation.
    void FinishImport(bool close);
    void AdvanceProgress(int32_t delta);

    const TVL3FileHeader& Header() const { return header; }
    CVL3Managers* Managers() const { return managers; }
    CSlotArray* Slots() const { return slots; }
    CGroupManager* Groups() const { return groups; }
    const TToken& DocumentToken() const { return documentToken; }
    const TToken& PagesToken() const { return pagesToken; }
    int32_t PageTokenCount() const { return static_cast<int32_t>(pageTokens.size()); }
    CErrAccumListVL3* Problems() const { return problems.get(); }
    int32_t ProgressRange() const { return progressRange; }
    TStream* Stream() const { return stream; }
    bool OlderFile() const { return olderFile; }
    uint8_t RulerTable() const { return rulerTable; }
    bool FirstOption() const { return firstOption; }
    bool PictureOption() const { return pictureOption; }
    bool HalfPointOption() const { return halfPointOption; }
    bool SaveAsTemplate() const { return saveAsTemplate; }
    int16_t Version() const { return header.Version(); }

private:
    struct TVL3PageEntry {
        int32_t slot;
        TToken* token; // owned
    };
    void ReleaseStream();
    void AddPageToken(int32_t pageSlot, const TToken& page);
    void MakeUnits();
    // The document's link to the file named by the header's file link number, when it has one.
    void SetFileLink();
    // The document's two rulers: descriptions of the file's ruler step and grid, named in the
    // window record and the document's preferences.
    void MakeRulers(TRecord* window);
    void SaveAsConvertedTemplate(const TFileSpec& file);

    TVL3FileHeader header;
    TStream* stream = nullptr;
    bool olderFile = false;
    uint8_t rulerTable = 0;
    bool firstOption = true;
    bool pictureOption = true;
    bool halfPointOption = true;
    bool saveAsTemplate = false;
    TToken documentToken;
    TToken pagesToken;
    TToken mainPageToken;
    bool pagesSetMainPage = false;
    CVL3Managers* managers = nullptr; // counted
    CSlotArray* slots = nullptr;      // the managers'
    CGroupManager* groups = nullptr;  // counted
    CPipeManager* chains = nullptr;   // counted
    CVL3Unit* sheetUnit = nullptr;    // counted, each
    CVL3Unit* textUnit = nullptr;
    CVL3Unit* pictUnit = nullptr;
    CVL3Unit* chartUnit = nullptr;
    std::vector<TVL3PageEntry> pageTokens; // sorted by slot
    std::unique_ptr<CErrAccumListVL3> problems;
    TProgress* progress = nullptr; // while the document is built
    int32_t progressPosition = 0;
    int32_t progressRange = 0;
    uint8_t currentChainKind = 0;
    std::map<int16_t, std::vector<int16_t>> groupMembers;
    bool groupMembersRead = false;
    std::set<int16_t> drawnInTexts;
};
