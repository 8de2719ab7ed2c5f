// The folder panel of the file browser: the documents and pictures of one folder, chosen by the
// user, shown as tiles, beside a tree of the folder's sub-folders in which the user picks the
// folder whose files are shown. CSPFolderPanel lists the shown folder on a thread of its own;
// CSPDirList is one level of the folder tree, the data the tree control asks for.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "transfer/files/file_spec.h"
#include "ui/palettes/filebrowser/sp_panel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Sorvex {
class ICollectionTextString;
}
class CActa;
class CGenericThread;
class CSPFolderPanel;

constexpr uint32_t kCSPDirListClassTag = 0x17FC842;
// The view that holds a folder panel's tree and tiles.
constexpr uint32_t kCSPFolderPanelViewClassTag = ClassId(12294); // 0x1803042

// The view templates of a folder panel without and with sub-folders.
constexpr uint32_t kSPFolderTemplate = 0x17F7087;
constexpr uint32_t kSPFolderTreeTemplate = 0x17F7097;
// The tags of the views of a folder panel: the tree's box, the tree, the tiles.
constexpr uint32_t kSPFolderTreeBoxTag = 0x17FA837;
constexpr uint32_t kSPFolderTreeTag = 0x17FA83A;
constexpr uint32_t kSPFolderGridTag = 0x17FA817;
// Properties: the edited folder's path, the panel's name, the template kind, the folder tree,
// a tree entry's folder; the record element of a new panel's folder.
constexpr uint32_t kPropSPEditedFolder = 0x17F702A;
constexpr uint32_t kPropSPPanelName = 0x17F601A;
constexpr uint32_t kPropSPTemplateKind = 0x17F706A;
constexpr uint32_t kPropSPFolderTree = 0x17FA82A;
constexpr uint32_t kPropSPEntryFolder = 0x17FA83A;
constexpr uint32_t kElemSPPanelFolder = 0x17FA81A;
// The messages: choose the edited folder, delete the panel.
constexpr uint32_t kMsgSPChooseFolder = 0x17F7030;
constexpr uint32_t kMsgSPDeletePanel = 0x7D060;
// Flags of a tree level: built, its folder was missing at the last check.
constexpr uint16_t kDirListBuilt = 0x0001;
constexpr uint16_t kDirListMissing = 0x0004;

class CSPDirList final : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A level that lists the sub-folders of `listed`, or that holds `single` alone (the root).
    CSPDirList(CObject* owner, const TDirSpec* listed, const TDirSpec* single,
               CSPFolderPanel* panel);
    ~CSPDirList() override;

    void Build();
    void Revalidate();
    // The entries (built first), 1-based access; null beyond them.
    int32_t Count();
    const TFileSpec* Entry(int32_t index) const;
    bool IsOpen(int32_t index) const;
    uint16_t Flags() const { return flags; }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

private:
    int32_t EntryProperty(uint32_t tag, TValue* out, int32_t index);

    std::vector<TFileSpec> entries;
    std::vector<int32_t> open; // sorted entry indices
    TDirSpec listed;
    TDirSpec single;
    uint16_t flags = 0;
    // Counted: the tree's levels answer through the panel for as long as they live (the panel
    // lets go of its tree when it is disconnected or its view goes).
    CSPFolderPanel* panel;
};

class CSPFolderPanel final : public CSPGridPanel {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CSPFolderPanel(CSPController* owner) : CSPGridPanel(owner) {}
    ~CSPFolderPanel() override;

    int32_t PanelKind() const override { return kSPPanelFolder; }
    // Stops the listing and waits for its thread.
    void Disconnect() override;
    void CreateConfiguration(TRecord* settings, Sorvex::IMutableDictionary* entry) override;
    void LoadConfiguration(Sorvex::IMutableDictionary* entry) override;
    bool GetTitle(CStr* out) override;
    // The tree (when the folder has sub-folders) beside the tiles; the listing starts.
    CView* CreatePanelView(CView* container) override;
    CView* ShownView() const override { return panelView; }
    void ForgetView() override;
    bool BuildContextMenu(CSPElementView* element, TValue* out) override;

    // The template the panel's view takes: with a tree when the folder has a sub-folder.
    uint32_t PanelTemplate();
    // The folder, resolved from its reference once (invalid when it cannot be).
    const TDirSpec& FolderSpec();
    // -1 none, 1 at least one sub-folder, 0 not checked yet.
    int8_t SubfolderState() const { return subfolders; }
    void CheckSubfolders();
    // Lists the folder: the tiles go at once, the listing (re)starts.
    void ShowFolder(const TDirSpec& folder);
    const TDirSpec& ShownFolder() const { return shownFolder; }
    bool ListingRunning() const { return loaderThread != nullptr; }
    // Waits until the listing has ended (nothing without a loom).
    void WaitForListing();
    CActa* Tree() const { return tree; }

    // The settings editor: the edit copy holds the name and the folder until committed.
    void BeginEdit() override;
    bool CanCommitEdit() const override;
    // Renames and changes the folder; answers whether anything changed. An empty name throws
    // 0x8003B018, a panel without its name 0x80041018.
    bool CommitEdit() override;
    void EndEdit() override;
    bool Editing() const override { return edit != nullptr; }
    uint32_t SettingsTemplate(bool) const override;
    std::vector<uint32_t> SettingsTexts() const override;

    // A new panel: asks the user for a folder and has the host's controller make a folder
    // panel of it, named after the folder (cancelled when the user chooses none).
    TSPDialogEnd AddNewPanel(TSPDialogHost* host) override;

    // Whether a translator of the program opens the file as a document.
    static bool ProgramOpens(const TFileSpec& file);
    // Whether the file is shown: a file a translator opens, a PDF file, or a picture whose
    // thumbnail the file browser makes (PNG, JPEG).
    static bool IsBrowsableFile(const TFileSpec& file);
    static bool IsPDFFile(const TFileSpec& file);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    int32_t ChooseFolderMessage(TMessage* message);
    int32_t DeleteMessage(TMessage* message);
    int32_t ChangedMessage(TMessage* message);
    // Places the tree and the tiles of the panel's view at the width; answers the height.
    static Fixed FlowView(CView* view, Fixed width);

private:
    struct TEditCopy {
        CStr name;
        TDirSpec folder;
    };
    static int32_t LoaderMain(int call, CGenericThread* thread);
    void LoadFolderContents(CGenericThread* thread);
    // Lists one pass of the shown folder; false when the pass was cut short by a restart.
    bool ListPass(CGenericThread* thread);
    // Hands the tile (none: only the placing) to the main thread's grid.
    void AddTile(Sorvex::IFileReference* file, bool emphasis, const TDirSpec& listed);
    void StartListing();
    void LetListingGo();
    Sorvex::ICollectionTextString* NameItem() const { return nameItem; }
    void SetFolderReference(Sorvex::IFileReference* reference);
    void StoreFolder(const TDirSpec& folder);
    void FollowTree();
    void StopObservingTree();

    Sorvex::ICollectionTextString* nameItem = nullptr; // counted
    Sorvex::IFileReference* folderReference = nullptr; // counted
    TDirSpec folder;
    TDirSpec shownFolder;
    CView* panelView = nullptr; // not counted: the window's views hold it
    CActa* tree = nullptr;      // counted, observed
    int8_t subfolders = 0;
    bool restart = false;
    CGenericThread* loaderThread = nullptr; // not counted: the loom holds it while it runs
    std::unique_ptr<TEditCopy> edit;
};
