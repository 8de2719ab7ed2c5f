/*
 * Shows a disk folder as a panel of file tiles, with a tree of its sub-folders at the left when it
 * has some. The folder is kept as a file reference in the configuration and resolved on demand,
 * and CSPDirList answers the tree control's questions one level at a time. A new tree selection
 * leads to ShowFolder, which empties the grid and has a background thread list the chosen folder.
 * Panel and thread share loaderThread, restart and shownFolder, by which a running pass learns
 * that it is out of date. Settings are changed in an edit copy that CommitEdit writes back.
 */
#include "ui/palettes/filebrowser/sp_folder_panel.h"

#include "core/collections/collection_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/string_list.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "runtime/generic_threads/generic_thread.h"
#include "transfer/files/file_finder.h"
#include "transfer/files/file_ref.h"
#include "transfer/translator_registry/translator_registry.h"
#include "ui/palettes/filebrowser/sp_controller.h"
#include "ui/palettes/filebrowser/sp_element_view.h"
#include "ui/palettes/filebrowser/sp_elements_view.h"
#include "ui/palettes/filebrowser/sp_service.h"
#include "ui/tree_list/acta.h"
#include "ui/tree_list/acta_selection.h"
#include "ui/tree_list/std_acta_node.h"
#include "ui/views/container.h"
#include "ui/views/menu_interfaces.h"
#include "ui/views/view_iterator.h"

#include <algorithm>
#include <cstring>

using namespace Sorvex;

TClass CSPDirList::sClass(kCSPDirListClassTag, kCActorClassTag, 0, &CSPDirList::RegisterClass);
TClass CSPFolderPanel::sClass(kCSPFolderPanelClassTag, kCSPPanelClassTag, 0,
                              &CSPFolderPanel::RegisterClass);

namespace {

// The tree control's questions of a level (the tree-list node's names).
constexpr uint32_t kPropName = kPropTopicName;
constexpr uint32_t kPropCount = kPropTopicCount;
constexpr uint32_t kPropNodeOptions = kPropListNodeFlags;
constexpr uint32_t kPropEntryToken = kPropTopicToken;
constexpr uint32_t kPropNextLevel = kPropSubTreeList;
constexpr uint32_t kPropExpansion = kPropSubTreeInfo;
// The tree's options: a folder tree, one branch at a time.
constexpr uint16_t kDirListNodeOptions = 0x192;
// Expansion states: has a sub-tree, and it is open.
constexpr uint16_t kEntryClosed = 1;
constexpr uint16_t kEntryOpen = 3;
// Answers of the property handlers.
constexpr int32_t kStatusListAnswer = 0x3C0A8;
constexpr int32_t kStatusChangedAnswer = 0x3C028;
// The cast makes this and the next status negative, which marks a failure: CSPDirList::GetProperty
// accepts an answer of the panel only when it is 0 or more.
constexpr int32_t kStatusDetached = static_cast<int32_t>(0x8003B038);
constexpr int32_t kStatusBadName = static_cast<int32_t>(0x8003B018);
// The listing thread's priority, and the file permission of the PDF test.
constexpr int8_t kLoaderPriority = -10;
constexpr int16_t kPermissionRead = 1;
// The match of a file by any translator.
constexpr uint16_t kMatchFileForKind = 0x4200;
// The texts of list 3334: the prompts of the folder questions; the menu items.
constexpr int32_t kStrChooseFolder = 9;
constexpr int32_t kStrChooseFolderFor = 10;
constexpr int32_t kStrShowInFileManager = 19;
constexpr int32_t kStrUseForNew = 18;
constexpr int32_t kStrAddTo = 16;
constexpr int32_t kStrRemovePanel = 25;
constexpr uint32_t kCmdShowInFileManager = 0x17F7084;
constexpr uint32_t kCmdUseForNew = 0x17F7074;
constexpr uint32_t kCmdAddToFavourites = 0x17F70B4;
constexpr uint32_t kCmdRemovePanel = 0x7D064;
// The tree's width beside the tiles, and its least height.
constexpr int32_t kTreeWidth = 150;
constexpr int32_t kTreeLeastHeight = 100;
constexpr int32_t kTreeGap = 6;

// The message table takes plain functions, so each of these adapters casts the object back to the
// panel. The cast holds because RegisterClass enters them under CSPFolderPanel's own class.
uintptr_t ChooseFolderHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CSPFolderPanel*>(self)->ChooseFolderMessage(message));
}
uintptr_t DeleteHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CSPFolderPanel*>(self)->DeleteMessage(message));
}
uintptr_t ChangedHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CSPFolderPanel*>(self)->ChangedMessage(message));
}

// Null when there is no loom or the caller is not on one of its threads. Callers take that as the
// sign that they can neither yield nor wait.
CThread* RunningThread() {
    return gLoom ? gLoom->ThisThread() : nullptr;
}

void YieldIfDue() {
    if (RunningThread()) gLoom->YieldIfTimeSliceOver();
}

bool IsFolder(const TFileSpec& file) {
    try {
        // The test may throw, for example on a volume that has gone; such an entry then counts as
        // no folder. The exception is caught by pointer, so it has to be released here.
        return file.IsDirectory();
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

// Expects the path of a directory: the whole path becomes the folder, and no last part is cut off.
// Callers check IsFolder first.
TDirSpec FolderOf(const TFileSpec& file) {
    CStr path;
    file.Path(&path);
    TDirSpec folder;
    folder.Set(&path);
    return folder;
}

bool FolderExists(const TDirSpec& folder) {
    if (!folder.Valid()) return false;
    try {
        TFileSpec spec;
        folder.FileSpec(&spec);
        return spec.Exists() && spec.IsDirectory();
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

// The folder's sub-folders in the finder's order, hidden ones left out; a folder that cannot
// be read has none. With `firstOnly` the walk stops at the first.
std::vector<TFileSpec> SubfoldersOf(const TDirSpec& folder, bool firstOnly) {
    std::vector<TFileSpec> found;
    if (!FolderExists(folder)) return found;
    // The finder is asked for folders only, yet each entry is tested again with IsFolder, so an
    // entry that fails or throws there never becomes a tree line.
    TempRef<CFileFinder> finder(CFileFinder::AcquireInstance());
    TempRef<CFileLookupRequest> request(finder->NewRequest());
    request->AddCriteria(nullptr, nullptr, 0, 0, kLookupFolders);
    request->SetDirectory(folder, false);
    TFileLookupIterator entries(request.Get());
    TFileSpec entry;
    while (entries.PlusPlus(&entry)) {
        if (!IsFolder(entry)) continue;
        found.push_back(entry);
        if (firstOnly) break;
    }
    return found;
}

CStr TextOf(const TValue* value) {
    TempRef<CStr> text(value ? value->AcquireStr() : nullptr);
    return text ? *text.Get() : CStr();
}

bool SameText(const CStr& a, const CStr& b) {
    return a.ToUTF16() == b.ToUTF16();
}

// Asks the user for a folder with the prompt; the folder answered, or an invalid one.
TDirSpec AskForFolder(CObject* asker, const CStr& prompt) {
    // Question and answer travel in the same record: the prompt goes in under one key, and the
    // chosen folder is read back under another once AskUser returns. A missing, empty or
    // differently typed answer throws. The folder is returned by value, since the payload belongs
    // to the answer, which is let go on return.
    TRecord question(0);
    TempRef<CStr> promptValueText(new CStr(prompt));
    TValue promptValue(promptValueText.Get(), kTypeCStr);
    question.SetElement(kElemFolderPrompt, &promptValue, true);
    if (!gApplication) ThrowError(kStatusMissing);
    gApplication->AskUser(kQuestionChooseFolder, asker, &question);
    TempRef<TValue> answer(question.LookupElement(kElemChosenFolder));
    if (!answer || answer->IsEmpty() || answer->Type() != kDirSpecValueType || !answer->payload)
        ThrowError(kStatusMissing);
    return *reinterpret_cast<const TDirSpec*>(answer->payload);
}

// A text missing from the resources gives an empty string rather than a failure. The parameter,
// when given, fills placeholder 0 of the text.
CStr ListString(int32_t n, const CStr* parameter) {
    TempRef<CStr> text(ResGetString(n, kStrListSPTexts, nullptr, nullptr));
    if (!text) return CStr();
    if (parameter) text->ReplaceParam(parameter, 0);
    return *text.Get();
}

// The view of a folder panel: the tree at the left, when there is one, the tiles beside it.
class CSPFolderPanelView final : public CContainer {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    explicit CSPFolderPanelView(const CObject* owner) : CContainer(owner, nullptr, nullptr, 0) {}
};

TClass CSPFolderPanelView::sClass(kCSPFolderPanelViewClassTag, kCContainerClassTag, 0, nullptr);

// A tile made on the listing's thread joins the grid on the main thread.
struct TTileAddition {
    CSPFolderPanel* panel;
    CSPElementsView* grid;
    CView* tile;
    const TDirSpec* listed; // the folder the tile was made for
};

// The tiles are placed after each of the first ones and then in steps, so that a folder of
// many files is not laid out once per file; the listing's end places them all.
constexpr int32_t kTilesPlacedOneByOne = 24;
constexpr int32_t kTilesPlacedInSteps = 24;

// Receives the address of a TTileAddition that lives on AddTile's stack, so the pointers in it are
// good only until AddTile returns. A null tile means that the listing has ended and only the
// layout is wanted.
uintptr_t AddTileNow(uintptr_t argument) {
    auto* a = reinterpret_cast<TTileAddition*>(argument);
    // The panel's view may have been made anew or dropped since the tile was created; a tile for
    // an earlier grid must not join the present one.
    if (!a->grid || a->panel->Grid() != a->grid) return 0;
    // A tile of a folder that is no longer shown (another was chosen meanwhile) stays out.
    if (!(*a->listed == a->panel->ShownFolder())) return 0;
    if (a->tile) a->grid->AddSubView(a->tile, nullptr, 0);
    const int32_t count = a->grid->SubViewCount();
    // Tiles 1 to 24 are each followed by a layout, then only counts divisible by 24: tile 25
    // waits, tile 48 places the lot, then tile 72. A folder of 50 files leaves the last two to the
    // closing call with a null tile.
    const bool place =
        !a->tile || count <= kTilesPlacedOneByOne || count % kTilesPlacedInSteps == 0;
    if (place)
        if (CSPController* owner = a->panel->Owner()) owner->LayOutPanels();
    return 0;
}

} // namespace

// ---- a level of the folder tree ----

CSPDirList::CSPDirList(CObject* owner, const TDirSpec* listedFolder, const TDirSpec* singleFolder,
                       CSPFolderPanel* p)
    : CActor(owner), panel(p) {
    // Each level holds the panel, because GetProperty hands it the questions that the level cannot
    // answer itself.
    if (panel) panel->AddRef();
    if (listedFolder) listed = *listedFolder;
    if (singleFolder) single = *singleFolder;
}

CSPDirList::~CSPDirList() {
    if (panel) panel->Release();
}

// Fills the level once; later calls return at the flag, so callers may call it freely before using
// the entries. A level made with a single folder has just that folder as its line, the root of the
// tree. Otherwise the lines are the sub-folders of the listed folder.
void CSPDirList::Build() {
    if (flags & kDirListBuilt) return;
    flags |= kDirListBuilt;
    entries.clear();
    open.clear();
    if (single.Valid()) {
        TFileSpec spec;
        CStr path;
        single.Path(&path);
        RemoveTrailingBackslash(path);
        spec.Set(&path);
        entries.push_back(spec);
        open.push_back(1); // the root starts expanded
        return;
    }
    if (listed.Valid()) entries = SubfoldersOf(listed, false);
}

// Brings a built level in line with the disk. When its folder is gone, the lines are dropped and
// the flags become just the missing mark, without the built one. The next Build therefore fills
// the level again, and this method either empties it once more or, if the folder is back, clears
// the mark and lists afresh.
void CSPDirList::Revalidate() {
    if (!(flags & kDirListBuilt)) return;
    const TDirSpec& folder = single.Valid() ? single : listed;
    const bool there = FolderExists(folder);
    if (there && (flags & kDirListMissing)) {
        flags = static_cast<uint16_t>(flags & ~(kDirListBuilt | kDirListMissing));
        Build();
    } else if (!there) {
        entries.clear();
        open.clear();
        flags = kDirListMissing;
    }
}

int32_t CSPDirList::Count() {
    Build();
    return static_cast<int32_t>(entries.size());
}

// Indexes count from 1, as the tree control does; 0 and numbers past the end give null. The
// pointer leads into the vector and is good only until Build or Revalidate changes it.
const TFileSpec* CSPDirList::Entry(int32_t index) const {
    if (index < 1 || index > static_cast<int32_t>(entries.size())) return nullptr;
    return &entries[static_cast<size_t>(index - 1)];
}

// The binary search needs the open indexes in rising order; SetProperty keeps them so.
bool CSPDirList::IsOpen(int32_t index) const {
    return std::binary_search(open.begin(), open.end(), index);
}

// Two refusals with different effects: kStatusPropertyRefused, for an index without an entry, ends
// the question in GetProperty, while kStatusRefused, for an unknown tag, lets it go on to the
// panel and then to the base class. An entry that is no longer a folder gets a normal answer with
// the output left untouched.
int32_t CSPDirList::EntryProperty(uint32_t tag, TValue* out, int32_t index) {
    const TFileSpec* entry = Entry(index);
    if (!entry) return kStatusPropertyRefused;
    switch (tag) {
    case kPropName: {
        if (!IsFolder(*entry)) return kStatusListAnswer;
        CStr name;
        FolderOf(*entry).DirName(&name);
        RemoveTrailingBackslash(name);
        if (out) out->Set(TempRef<CStr>(new CStr(name)).Get(), kTypeCStr);
        return kStatusListAnswer;
    }
    case kPropEntryToken: {
        if (!out) return kStatusListAnswer;
        // The token pairs this level with the entry's file rather than its index. SetProperty
        // likewise accepts a file specification and looks the entry up by it, which still works
        // when the order of the lines has changed.
        TValue* part = new TValue;
        part->Set(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(*entry)));
        TToken token(this, part);
        part->Release();
        out->Set(&token, true);
        return kStatusListAnswer;
    }
    case kPropNextLevel: {
        if (!IsFolder(*entry)) return kStatusListAnswer;
        const TDirSpec folder = FolderOf(*entry);
        // The next level is made anew at each question and gets the same panel. Sub-folders are
        // thus read from disk only one level at a time, as the tree asks for them.
        TempRef<CSPDirList> next(new CSPDirList(nullptr, &folder, nullptr, panel));
        next->Build();
        if (out) out->Set(next.Get(), kCSPDirListClassTag);
        return kStatusListAnswer;
    }
    case kPropExpansion:
        if (out) out->Set(kTypeInt16, IsOpen(index) ? kEntryOpen : kEntryClosed);
        return kStatusListAnswer;
    case kPropSPEntryFolder:
        if (!IsFolder(*entry)) return kStatusListAnswer;
        if (out)
            out->Set(kDirSpecValueType,
                     reinterpret_cast<uintptr_t>(new TDirSpec(FolderOf(*entry))));
        return kStatusListAnswer;
    default:
        return kStatusRefused;
    }
}

// Without a parameter the question is about the level as a whole; an index parameter asks about
// one line. What neither branch settles goes to the panel, and if that answers with a negative
// status, to the base class.
int32_t CSPDirList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (!parameter) {
        if (tag == kPropCount) {
            // Build has to come before Revalidate, which returns at once for a level that is not
            // built. Build also enters a single root without looking at the disk; Revalidate is
            // what removes it when the folder is missing.
            Build();
            Revalidate();
            if (out) out->Set(kTypeIndex, static_cast<uintptr_t>(entries.size()));
            return 0;
        }
        if (tag == kPropNodeOptions) {
            Build();
            if (out) out->Set(kTypeInt16, kDirListNodeOptions);
            return 0;
        }
    } else if (parameter->Type() == kTypeIndex) {
        Build();
        Revalidate();
        if (entries.empty()) return kStatusPropertyRefused;
        const int32_t answer = EntryProperty(tag, out, parameter->GetIndex());
        if (answer != kStatusRefused) return answer;
    }
    if (panel) {
        const int32_t answer = panel->GetProperty(tag, out, parameter, flag);
        if (answer >= 0) return answer;
    }
    return CActor::GetProperty(tag, out, parameter, flag);
}

// Records which lines are expanded; the tree reads that back through kPropExpansion. The line may
// be named by index or by file. A file that matches no entry leaves the index at 0, for which
// Entry gives null, so nothing changes.
int32_t CSPDirList::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kPropSetExpansion) return CActor::SetProperty(tag, value, parameter);
    if (!parameter) return 0;
    int32_t index = 0;
    if (parameter->Type() == kTypeIndex) {
        index = parameter->GetIndex();
    } else if (parameter->Type() == kFileSpecValueType && parameter->payload) {
        const auto* wanted = reinterpret_cast<const TFileSpec*>(parameter->payload);
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == *wanted) index = static_cast<int32_t>(i + 1);
    } else {
        return CActor::SetProperty(tag, value, parameter);
    }
    if (!Entry(index) || !value || value->IsEmpty()) return 0;
    const bool on = value->GetBoolean();
    // Keeps the list sorted and without duplicates. With {1, 4} open, opening 3 finds the place of
    // 4 and gives {1, 3, 4}; opening 3 again changes nothing; closing 4 then gives {1, 3}.
    auto at = std::lower_bound(open.begin(), open.end(), index);
    if (on && (at == open.end() || *at != index)) open.insert(at, index);
    if (!on && at != open.end() && *at == index) open.erase(at);
    return 0;
}

// ---- the folder panel ----

void CSPFolderPanel::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgSPChooseFolder, &ChooseFolderHandler);
    RegisterMessageMethod(&sClass, kMsgSPDeletePanel, &DeleteHandler);
    RegisterMessageMethod(&sClass, kMsgChanged, &ChangedHandler);
}

CSPFolderPanel::~CSPFolderPanel() {
    edit.reset();
    LetListingGo();
    StopObservingTree();
    if (folderReference) folderReference->Release();
    if (nameItem) nameItem->Release();
}

// Stops the listing and waits for its thread before the panel is taken apart. Setting restart and
// clearing loaderThread comes first: the pass sees both at its next check and ends instead of
// beginning again, so the wait is short. The panel then lets go of the tree, and the base class
// does its part last.
void CSPFolderPanel::Disconnect() {
    CGenericThread* thread = loaderThread;
    restart = true;
    loaderThread = nullptr;
    CThread* me = RunningThread();
    // A thread that waited for itself would never go on, hence the comparison. The extra count
    // keeps the thread object in being while Pending is asked.
    if (thread && me && thread != me) {
        thread->AddRef();
        while (thread->Pending())
            me->Wait(thread, kWaitUninterruptible);
        thread->Release();
    }
    StopObservingTree();
    CSPGridPanel::Disconnect();
}

// Gives the listing up without waiting. The thread notices at its next check that it is no longer
// the panel's loader and ends.
void CSPFolderPanel::LetListingGo() {
    loaderThread = nullptr;
    restart = true;
}

void CSPFolderPanel::ForgetView() {
    StopObservingTree();
    panelView = nullptr;
    CSPGridPanel::ForgetView();
}

void CSPFolderPanel::StopObservingTree() {
    // The member is cleared before the observer is removed, so a call that comes back to the panel
    // meanwhile finds no tree. The release matches the AddRef made in CreatePanelView.
    CActa* was = tree;
    tree = nullptr;
    if (!was) return;
    was->RemoveObserver(this);
    was->Release();
}

void CSPFolderPanel::SetFolderReference(IFileReference* reference) {
    // The new reference is counted before the old one is released, so passing the reference
    // already held does not destroy it.
    if (reference) reference->AddRef();
    if (folderReference) folderReference->Release();
    folderReference = reference;
    // Both values were derived from the old reference; cleared, they are worked out again by
    // FolderSpec and CheckSubfolders.
    folder.Dispose();
    subfolders = 0;
}

// Writes the folder into the panel's configuration entry and takes the same reference into use. It
// needs a configuration to be present and throws without one. The resolved folder is forgotten on
// the way, so a caller that knows it may set it again afterwards, as CommitEdit does.
void CSPFolderPanel::StoreFolder(const TDirSpec& chosen) {
    IMutableDictionary* entry = Configuration();
    TempRef<IFileReference> reference(NewFolderReference(chosen));
    if (!entry || !reference) ThrowError(kStatusMissing);
    TempRef<IMutableDictionary> stored(static_cast<IMutableDictionary*>(entry->SetNew(
        SPKey(kSPKeyFolder), kCollectionKindDictionary, IID_IMutableDictionary, false)));
    if (!stored) ThrowError(kStatusMissing);
    reference->StoreInto(stored.Get());
    SetFolderReference(reference.Get());
}

void CSPFolderPanel::CreateConfiguration(TRecord* settings, IMutableDictionary* entry) {
    if (!entry) ThrowError(kStatusMissing);
    entry->SetName(SPKey(kSPKeyType), SPKey(kSPKeyFolder), false);
    if (settings) {
        TempRef<TValue> name(settings->LookupElement(kPropName));
        if (name && !name->IsEmpty()) {
            const CStr text = TextOf(name.Get());
            TempRef<ICollectionTextString> stored(static_cast<ICollectionTextString*>(entry->SetNew(
                SPKey(kSPKeyName), kCollectionKindTextString, IID_ICollectionTextString, false)));
            if (stored) stored->SetText(&text);
        }
        TempRef<TValue> chosen(settings->LookupElement(kElemSPPanelFolder));
        if (chosen && chosen->Type() == kDirSpecValueType && chosen->payload) {
            // StoreFolder writes to the entry that Configuration() returns, so the base class is
            // given the entry first. The panel's own LoadConfiguration cannot be used yet: it
            // throws when no folder is stored.
            CSPPanel::LoadConfiguration(entry);
            StoreFolder(*reinterpret_cast<const TDirSpec*>(chosen->payload));
        }
    }
    // Reads back what was just written, which sets the reference and the name item. If the
    // settings held no folder and the entry has none either, this throws.
    LoadConfiguration(entry);
}

void CSPFolderPanel::LoadConfiguration(IMutableDictionary* entry) {
    CSPPanel::LoadConfiguration(entry);
    if (!entry) ThrowError(kStatusMissing);
    bool transient = false;
    TempRef<IFileReference> reference;
    if (entry->KindFor(SPKey(kSPKeyFolder), &transient) == kCollectionKindDictionary) {
        TempRef<IMutableDictionary> stored(static_cast<IMutableDictionary*>(
            entry->AcquireFor(SPKey(kSPKeyFolder), IID_IMutableDictionary)));
        reference.Attach(FileReferenceFromDictionary(stored.Get()));
    }
    // A panel without a folder cannot be loaded. The check also assures the display name lookup
    // further down of a reference.
    if (!reference) ThrowError(kStatusMissing);
    SetFolderReference(reference.Get());
    TempRef<ICollectionTextString> name(static_cast<ICollectionTextString*>(entry->SetNew(
        SPKey(kSPKeyName), kCollectionKindTextString, IID_ICollectionTextString, false)));
    // The panel needs a count of its own, since the TempRef gives its count up at the end of the
    // method. As with the reference, counting the new item comes before releasing the old one.
    if (name) name->AddRef();
    if (nameItem) nameItem->Release();
    nameItem = name.Get();
    if (!nameItem) return;
    TempRef<CStr> text(nameItem->AcquireText());
    // An empty name is replaced by the folder's display name and written to the configuration, so
    // the panel starts with a title.
    if (!text || text->IsEmpty()) {
        TempRef<CStr> display(folderReference->AcquireDisplayName());
        if (display) nameItem->SetText(display.Get());
    }
}

// False means that there is no name item at all; an item without text gives an empty title and
// true.
bool CSPFolderPanel::GetTitle(CStr* out) {
    if (!nameItem) return false;
    TempRef<CStr> text(nameItem->AcquireText());
    if (out) *out = text ? *text.Get() : CStr();
    return true;
}

// Resolves the reference at first use and keeps the result. A failed attempt is not remembered:
// the caller gets an invalid folder, and the next call tries again, so a folder that becomes
// reachable later is found.
const TDirSpec& CSPFolderPanel::FolderSpec() {
    if (folder.Valid() || !folderReference) return folder;
    if (!folderReference->Resolve()) return folder;
    TempRef<IFileRefToFileSpec> named(static_cast<IFileRefToFileSpec*>(
        folderReference->AcquireInterface(IID_IFileRefToFileSpec)));
    TDirSpec resolved;
    if (named && named->DirSpec(&resolved)) folder = resolved;
    return folder;
}

// The field has three states: 0 not yet looked, 1 has sub-folders, -1 has none. The -1 is entered
// before the look, so a look that throws also counts as none and is not repeated until
// SetFolderReference resets the field.
void CSPFolderPanel::CheckSubfolders() {
    if (subfolders != 0) return;
    subfolders = -1;
    if (!SubfoldersOf(FolderSpec(), true).empty()) subfolders = 1;
}

uint32_t CSPFolderPanel::PanelTemplate() {
    CheckSubfolders();
    return subfolders > 0 ? kSPFolderTreeTemplate : kSPFolderTemplate;
}

// Builds the tree, if there are sub-folders, and the grid, then starts showing a folder. An
// earlier tree is let go first, since the tree member can hold just one. The folder last shown is
// preferred to the panel's own, so a view made anew comes back to where the user was.
CView* CSPFolderPanel::CreatePanelView(CView*) {
    StopObservingTree();
    CheckSubfolders();
    auto* made = new CSPFolderPanelView(this);
    try {
        if (subfolders > 0) {
            const TDirSpec& root = FolderSpec();
            auto* acta = new CActa(this, nullptr, nullptr, kSPFolderTreeTag, 0, nullptr, {},
                                   kActaSingleSelection, 0, 0);
            TempRef<CActa> held;
            held.Attach(acta);
            acta->SetTag(kSPFolderTreeTag);
            acta->Resize(0, 0, IntToFixed(kTreeWidth), IntToFixed(kTreeLeastHeight), 0);
            // The top level has the panel's folder as its one line, already open, so the tree
            // shows the folder itself with its sub-folders below it.
            TempRef<CSPDirList> top(new CSPDirList(nullptr, nullptr, &root, this));
            top->Build();
            TempRef<CStdActaNode> node(new CStdActaNode(acta, top.Get(), 0));
            acta->SetRoot(node.Get());
            made->AddSubView(acta, nullptr, 0);
            acta->AddRef(); // held while observed
            tree = acta;
            tree->AddObserver(this);
        }
        TempRef<CSPElementsView> tiles(MakeGrid(kSPFolderGridTag));
        made->AddSubView(tiles.Get(), nullptr, 0);
    } catch (...) {
        // On failure the members must not point into a view that is about to go: the tree is let
        // go and the grid forgotten before the half-made view is released.
        StopObservingTree();
        grid = nullptr;
        made->Release();
        throw;
    }
    panelView = made;
    const TDirSpec& shown = shownFolder.Valid() ? shownFolder : FolderSpec();
    if (shown.Valid()) ShowFolder(shown);
    return made;
}

// Works out the layout for a given width and returns the height needed. A sub-view that is not the
// tile grid is taken to be the tree. With a tree the tiles begin at 150 + 6 = 156, so a width of
// 400 leaves them 244; without one they get the full width. The tiles are flowed at no less than
// one tile's width, and the tree is stretched to the tiles' height, or to 100 if they need less.
Fixed CSPFolderPanel::FlowView(CView* view, Fixed width) {
    if (!view) return 0;
    CView* treeView = nullptr;
    CSPElementsView* tiles = nullptr;
    TViewIterator* parts = view->SubViews(0, nullptr);
    CView* part = nullptr;
    while (parts && parts->PlusPlus(&part)) {
        if (part->IsA(kCSPElementsViewClassTag))
            tiles = static_cast<CSPElementsView*>(part);
        else
            treeView = part;
    }
    if (parts) parts->Release();
    const Fixed treeWidth = treeView ? IntToFixed(kTreeWidth) : 0;
    const Fixed left = treeView ? treeWidth + IntToFixed(kTreeGap) : 0;
    Fixed height = tiles ? tiles->Flow(std::max<Fixed>(width - left, IntToFixed(kSPTileWidth))) : 0;
    if (tiles) tiles->Resize(left, 0, width, height, 0);
    if (treeView) {
        height = std::max(height, IntToFixed(kTreeLeastHeight));
        treeView->Resize(0, 0, treeWidth, height, 0);
    }
    return height;
}

// Switches the grid to a folder. The new folder is recorded before restart is set, so the running
// pass, once it starts over, copies the new one. Nothing happens without a grid, an owner or a
// valid folder.
void CSPFolderPanel::ShowFolder(const TDirSpec& shown) {
    if (!grid || !Owner() || !shown.Valid()) return;
    shownFolder = shown;
    grid->RemoveAllSubViews(false);
    restart = true;
    // The layout comes right after the emptying, so the panel shrinks at once instead of waiting
    // for the first new tile.
    if (Owner()) Owner()->LayOutPanels();
    if (loaderThread) return; // the running listing notices the restart
    StartListing();
}

void CSPFolderPanel::StartListing() {
    if (!RunningThread()) {
        // Without a loom the folder is listed now.
        restart = false;
        while (!ListPass(nullptr)) {
        }
        return;
    }
    // The count is taken before the thread is made, so the panel is already held when the thread
    // begins. LoaderMain gives it back in the destroy call; if no thread was made, it is given
    // back here.
    AddRef(); // the thread holds the panel until it is destroyed
    loaderThread =
        NewGenericThread(&LoaderMain, reinterpret_cast<uintptr_t>(this), gLoom, kLoaderPriority, 0);
    if (!loaderThread) {
        Release();
        ThrowMemoryException();
    }
    // From here on loaderThread is a pointer without a count. It must be cleared when the thread
    // ends, which LoaderMain and LoadFolderContents both see to.
    loaderThread->Release(); // the loom holds the thread while it lives
}

// Lets the running listing finish, unlike Disconnect, which tells it to stop. Returns at once when
// there is no listing, outside a loom thread, or on the listing's own thread.
void CSPFolderPanel::WaitForListing() {
    CGenericThread* thread = loaderThread;
    CThread* me = RunningThread();
    if (!thread || !me || thread == me) return;
    thread->AddRef();
    while (thread->Pending())
        me->Wait(thread, kWaitUninterruptible);
    thread->Release();
}

// Called with different purposes, told apart by the first argument: the destroy call gives back
// the panel's count, other calls do the listing. The panel may be deleted by that release, so
// nothing touches it afterwards.
int32_t CSPFolderPanel::LoaderMain(int call, CGenericThread* thread) {
    auto* panel = reinterpret_cast<CSPFolderPanel*>(thread->Param());
    if (!panel) return 0;
    if (call == kGenericThreadDestroy) {
        if (panel->loaderThread == thread) panel->loaderThread = nullptr;
        panel->Release();
        return 0;
    }
    panel->LoadFolderContents(thread);
    return 0;
}

void CSPFolderPanel::LoadFolderContents(CGenericThread* thread) {
    // The destructor clears loaderThread even when an exception ends the listing; otherwise
    // ShowFolder would go on trusting a thread that has stopped. The comparison keeps it from
    // wiping out a newer thread.
    struct TEnd {
        CSPFolderPanel* panel;
        CGenericThread* thread;
        ~TEnd() {
            if (panel->loaderThread == thread) panel->loaderThread = nullptr;
        }
    } end{this, thread};
    while (loaderThread == thread) {
        // Cleared before the pass copies shownFolder. A folder chosen after this point sets the
        // flag again and brings another pass.
        restart = false;
        if (ListPass(thread)) break;
    }
}

// Lists shownFolder once. True means that the thread is done, either because the list is complete
// or because it is no longer the panel's loader; false asks for another pass. If B is chosen while
// A is being listed, the loop breaks, the closing AddTile for A is dropped as A is no longer
// shown, false is returned, and the next pass lists B.
bool CSPFolderPanel::ListPass(CGenericThread* thread) {
    const auto goOn = [&] { return !restart && (!thread || loaderThread == thread); };
    CSPController* owner = Owner();
    if (!owner) return true;
    CSPService* service = owner->Service();
    TempRef<IFileReference> defaultFile(service ? service->AcquireDefaultFile() : nullptr);
    // A copy, since ShowFolder may change the member while this pass yields. It also goes along
    // with each tile, so that AddTileNow can tell late ones.
    const TDirSpec listed = shownFolder;
    TempRef<CFileFinder> finder(CFileFinder::AcquireInstance());
    TempRef<CFileLookupRequest> request(finder->NewRequest());
    request->AddCriteria(nullptr, nullptr, 0, 0, 0);
    request->SetDirectory(listed, false);
    request->SetSortByName(true);
    YieldIfDue();
    if (!goOn()) return !thread || loaderThread != thread ? true : false;
    TFileLookupIterator entries(request.Get());
    TFileSpec file;
    while (entries.PlusPlus(&file)) {
        if (!goOn()) break;
        // Judging a file may mean opening it, and the yield lets other threads change the panel.
        // The state is therefore checked again before a tile is made from the result.
        const bool browsable = IsBrowsableFile(file);
        YieldIfDue();
        if (!goOn()) break;
        if (!browsable) continue;
        TempRef<IFileReference> reference(NewFileReference(file));
        const bool emphasis = defaultFile && defaultFile->Equals(reference.Get());
        AddTile(reference.Get(), emphasis, listed);
        YieldIfDue();
    }
    AddTile(nullptr, false, listed); // the tiles take their places
    // A pass cut short by a restart of this same listing begins again.
    return !(restart && (!thread || loaderThread == thread));
}

void CSPFolderPanel::AddTile(IFileReference* reference, bool emphasis, const TDirSpec& listed) {
    CSPElementsView* tiles = grid;
    if (!tiles) return;
    TempRef<CSPFileView> tile(reference ? new CSPFileView(tiles, this, reference, 0, emphasis, 1)
                                        : nullptr);
    TTileAddition addition{this, tiles, tile.Get(), &listed};
    // Views are changed on the main thread only, so a loader thread hands the step over through
    // DoUIOperation. On the main thread, or without a loom, it is called directly.
    CThread* main = gLoom ? gLoom->MainThread() : nullptr;
    if (main && RunningThread() && !main->IsCurrentThread())
        gLoom->DoUIOperation(&AddTileNow, reinterpret_cast<uintptr_t>(&addition));
    else
        AddTileNow(reinterpret_cast<uintptr_t>(&addition));
}

// Needs both the extension and the file's first five bytes, so a text file renamed to .pdf is not
// taken. The extension is compared without regard to case: P, code 80, plus 32 gives p, 112.
bool CSPFolderPanel::IsPDFFile(const TFileSpec& file) {
    CStr extension;
    file.FileExtension(&extension);
    const std::u16string ext = extension.ToUTF16();
    if (ext.size() != 3) return false;
    std::u16string lower;
    for (char16_t c : ext)
        lower.push_back(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    if (lower != u"pdf") return false;
    try {
        TFileSpec named = file;
        TempRef<TStream> stream;
        stream.Attach(named.Open(kPermissionRead));
        char head[5] = {};
        if (stream->ReadMax(5, head) != 5) return false;
        return std::memcmp(head, "%PDF-", 5) == 0;
    } catch (CException* e) {
        // The exception that ends a thread must travel on; swallowed here, the listing would
        // continue after it was told to stop.
        if (e->IsA(kCKillThreadExceptionClassTag)) ThrowThreadException(e);
        e->Release(); // a file that cannot be read is not shown
        return false;
    }
}

// True when at least one registered translator claims the file. Without a registry the answer is
// no, and so it is when the lookup throws, except for the exception that ends the thread, which is
// passed on.
bool CSPFolderPanel::ProgramOpens(const TFileSpec& file) {
    if (!file.Valid() || IsFolder(file)) return false;
    CTranslators* registry = CTranslators::List(false);
    if (!registry) return false;
    try {
        TMatchParams params;
        params.flags = kMatchFileForKind;
        params.listMask = 0xFFFF;
        params.SetFile(file);
        return registry->Lookup(&params) > 0;
    } catch (CException* e) {
        if (e->IsA(kCKillThreadExceptionClassTag)) ThrowThreadException(e);
        e->Release(); // a file no translator can judge
        return false;
    }
}

bool CSPFolderPanel::IsBrowsableFile(const TFileSpec& file) {
    if (!file.Valid() || IsFolder(file)) return false;
    if (ProgramOpens(file)) return true;
    // PDF files, and the pictures the file browser makes thumbnails of, are shown too; the
    // desktop's application for them opens them.
    return IsPDFFile(file) || CSPService::IsPictureFile(&file);
}

// ---- the settings editor ----

void CSPFolderPanel::BeginEdit() {
    edit = std::make_unique<TEditCopy>();
    GetTitle(&edit->name);
    edit->folder = FolderSpec();
}

// Without an edit there is nothing to object to, so the answer is true; with one, the name must
// not be empty.
bool CSPFolderPanel::CanCommitEdit() const {
    return !edit || !edit->name.IsEmpty();
}

void CSPFolderPanel::EndEdit() {
    edit.reset();
}

bool CSPFolderPanel::CommitEdit() {
    if (!edit) return false;
    bool changed = false;
    if (!nameItem) ThrowError(kStatusMissing);
    // Checked before anything is written, so an empty name leaves both title and folder as they
    // were.
    if (edit->name.IsEmpty()) ThrowError(kStatusBadName);
    CStr title;
    GetTitle(&title);
    if (!SameText(title, edit->name)) {
        nameItem->SetText(&edit->name);
        changed = true;
    }
    // The folder is stored only if it differs. StoreFolder forgets the resolved folder, so the
    // known one is put back by hand, which spares resolving the new reference.
    const TDirSpec current = FolderSpec();
    if (edit->folder.Valid() && !(edit->folder == current) && Owner()) {
        StoreFolder(edit->folder);
        folder = edit->folder;
        changed = true;
        ShowFolder(folder);
    }
    if (changed) {
        Changed(0, true);
        if (Owner()) Owner()->PanelChanged(this);
    }
    return changed;
}

// ---- properties and messages ----

int32_t CSPFolderPanel::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // During an edit the dialog sees the copy's values. Questions with a parameter skip this, as
    // they come from the tree's levels.
    if (edit && !parameter) {
        if (tag == kPropName) {
            if (out) out->Set(TempRef<CStr>(new CStr(edit->name)).Get(), kTypeCStr);
            return 0;
        }
        if (tag == kPropSPEditedFolder) {
            if (edit->folder.Valid() && out) {
                CStr path;
                edit->folder.Path(&path);
                out->Set(TempRef<CStr>(new CStr(path)).Get(), kTypeCStr);
            }
            return kStatusListAnswer;
        }
    }
    if (!parameter) {
        switch (tag) {
        case kPropSPPanelName: {
            if (!nameItem) return kStatusPropertyRefused;
            CStr title;
            GetTitle(&title);
            if (out) out->Set(TempRef<CStr>(new CStr(title)).Get(), kTypeCStr);
            return 0;
        }
        case kPropSPTemplateKind:
            if (out) out->Set(kTypeTag, 0x17FA827);
            return kStatusListAnswer;
        case kPropSPFolderTree: {
            const TDirSpec& root = FolderSpec();
            // A missing folder gives status 0 with the output untouched, so the caller gets no
            // tree rather than an empty one.
            if (!FolderExists(root)) return 0;
            TempRef<CSPDirList> top(new CSPDirList(nullptr, nullptr, &root, this));
            top->Build();
            if (out) out->Set(top.Get(), kCSPDirListClassTag);
            return 0;
        }
        default:
            break;
        }
    }
    return CSPPanel::GetProperty(tag, out, parameter, flag);
}

int32_t CSPFolderPanel::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (edit && !parameter && tag == kPropName) {
        const CStr text = TextOf(value);
        // An unchanged text returns before Changed is called, so observers hear only of real
        // changes.
        if (SameText(text, edit->name)) return 0;
        edit->name = text;
        Changed(0, true);
        return kStatusChangedAnswer;
    }
    if (edit && !parameter && tag == kPropSPEditedFolder) {
        // A typed path: it must name a folder that is there; the edit keeps its folder else.
        const CStr path = TextOf(value);
        TDirSpec typed;
        if (path.IsEmpty() || typed.Set(&path) < 0 || !FolderExists(typed)) return kStatusBadName;
        if (typed == edit->folder) return 0;
        edit->folder = typed;
        Changed(0, true);
        return kStatusChangedAnswer;
    }
    return CSPPanel::SetProperty(tag, value, parameter);
}

int32_t CSPFolderPanel::ChooseFolderMessage(TMessage* message) {
    if (!Owner()) return kStatusDetached;
    if (!edit) return kStatusNotHandled;
    // A query only asks whether the command is available; it must not open the dialog.
    if (message && message->IsQuery()) return 0;
    CStr title;
    GetTitle(&title);
    const TDirSpec chosen = AskForFolder(this, ListString(kStrChooseFolderFor, &title));
    // A new folder also replaces the edited name with the folder's own, even one the user had
    // typed. Both stay in the copy until CommitEdit.
    if (!(chosen == edit->folder)) {
        edit->folder = chosen;
        CStr name;
        chosen.DirName(&name);
        RemoveTrailingBackslash(name);
        edit->name = name;
        Changed(0, true);
    }
    return 0;
}

int32_t CSPFolderPanel::DeleteMessage(TMessage* message) {
    return RemoveAfterCaution(message);
}

int32_t CSPFolderPanel::ChangedMessage(TMessage* message) {
    TempRef<TValue> change(message ? message->LookupElement(kElemDirectObject) : nullptr);
    if (tree && change && !change->IsEmpty() && change->GetTag() == kNoticeActaSelectionChanged)
        FollowTree();
    return 0;
}

// Turns the tree's selection into the shown folder. The node's data list is the CSPDirList of that
// level, and the topic is the line's index in it, counted from 1 as Entry expects. Choosing the
// folder already shown does nothing, which spares emptying and listing it again.
void CSPFolderPanel::FollowTree() {
    if (!tree || !Owner()) return;
    CActaSelection* selection = tree->Selection();
    if (!selection || selection->CountSelection() < 1) return;
    CActaNode* node = nullptr;
    int32_t topic = 0;
    selection->GetSelectedTopic(1, &node, &topic);
    CObject* data = node ? node->DataList() : nullptr;
    if (!CObject::IsA(data, kCSPDirListClassTag)) return;
    const TFileSpec* entry = static_cast<CSPDirList*>(data)->Entry(topic);
    if (!entry || !IsFolder(*entry)) return;
    const TDirSpec chosen = FolderOf(*entry);
    if (!(chosen == shownFolder)) ShowFolder(chosen);
}

// For a file tile the menu has its open, show, favourites and New items, followed by the item that
// removes the panel. For another element, or none, only the last is there. The file commands are
// aimed at the tile, the removal at the panel.
bool CSPFolderPanel::BuildContextMenu(CSPElementView* element, TValue* out) {
    CSPController* owner = Owner();
    if (!owner) return false;
    TempRef<ISorvexMenu> menu(owner->CreatePopupMenu());
    if (!menu) return false;
    if (element && element->IsA(kCSPFileViewClassTag)) {
        auto* file = static_cast<CSPFileView*>(element);
        owner->AddFileOpenItems(file, false, menu.Get());
        owner->AddMenuItem(kStrShowInFileManager, nullptr, kCmdShowInFileManager, file, menu.Get());
        owner->AddSeparator(menu.Get());
        // One favourites panel takes the file by its name; several are offered in a sub-menu.
        if (owner->FavouritesCount() > 1) {
            owner->AddMoveToMenu(file, nullptr, menu.Get());
            owner->AddSeparator(menu.Get());
        } else if (CSPFavouritePanel* favourites = owner->CurrentFavouritesPanel()) {
            CStr title;
            favourites->GetTitle(&title);
            owner->AddMenuItem(kStrAddTo, &title, kCmdAddToFavourites, file, menu.Get());
            owner->AddSeparator(menu.Get());
        }
        // Only a document of the program can be the default for New.
        TFileSpec spec;
        TempRef<IFileRefToFileSpec> named(
            file->FileReference()
                ? static_cast<IFileRefToFileSpec*>(
                      file->FileReference()->AcquireInterface(IID_IFileRefToFileSpec))
                : nullptr);
        if (named && named->FileSpec(&spec) && !IsPDFFile(spec) &&
            !CSPService::IsPictureFile(&spec)) {
            owner->AddMenuItem(kStrUseForNew, nullptr, kCmdUseForNew, file, menu.Get());
            owner->AddSeparator(menu.Get());
        }
    }
    CStr title;
    GetTitle(&title);
    owner->AddMenuItem(kStrRemovePanel, &title, kCmdRemovePanel, this, menu.Get());
    if (out) out->Set(static_cast<IVLUnknown*>(menu.Get()));
    return true;
}

TSPDialogEnd CSPFolderPanel::AddNewPanel(TSPDialogHost* host) {
    // Without a dialog host the panel's own owner is used, so the method works from a dialog as
    // well as from an existing panel.
    CSPController* controller = host ? host->controller : Owner();
    if (!controller) ThrowError(kStatusMissing);
    TDirSpec chosen;
    try {
        chosen = AskForFolder(controller, ListString(kStrChooseFolder, nullptr));
    } catch (CException* e) {
        // Only the user's cancel is turned into a result; other exceptions travel on to the
        // caller.
        if (!e->IsA(kCCancelExceptionClassTag)) throw;
        e->Release(); // no folder: no panel
        return TSPDialogEnd::kCancelled;
    }
    CStr name;
    chosen.DirName(&name);
    RemoveTrailingBackslash(name);
    controller->AddFolderPanel(chosen, name);
    return TSPDialogEnd::kDone;
}

uint32_t CSPFolderPanel::SettingsTemplate(bool) const {
    return kSPFolderDialog;
}

// The two text fields of the dialog, named by the properties that GetProperty and SetProperty
// serve from the edit copy.
std::vector<uint32_t> CSPFolderPanel::SettingsTexts() const {
    return {kPropName, kPropSPEditedFolder};
}
