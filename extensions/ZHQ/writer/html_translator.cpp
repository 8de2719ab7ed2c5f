/*
 * Takes a web export from its options to its finished files. Nearly everything an export remembers
 * sits in one process-wide state, so ResetExport has to come before each export and two exports
 * can't overlap. PrepareOutputFile settles the page's name, and once SetCurrentOutputFile has made
 * that page current, images, anchors and references are attached to it. WriteWholePage then puts
 * head and end around a finished body and shifts the recorded references, and ResolveReferences
 * turns them into links when the anchors of all pages are known. Markup comes from cached string
 * lists, while document text goes through the escaping methods before it is written.
 */
#include "extensions/ZHQ/writer/html_translator.h"

#include "core/collections/property_dict.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/message.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "extensions/ZHQ/module_entry.h"
#include "extensions/ZHQ/writer/css_registries.h"
#include "extensions/ZHQ/writer/css_style_sheets.h"
#include "extensions/ZHQ/writer/css_words.h"
#include "host/files/file_operations.h"
#include "host/files/folder_listing.h"
#include "host/text/utf_text.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"
#include "storage/documents/document.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

TClass CHTMLTranslator::sClass(kCHTMLTranslatorClassTag, kCTranslatorClassTag, 0,
                               &CHTMLTranslator::RegisterClass);

namespace {

// The largest int32, so that the end of the source stops the copy and not this count.
constexpr int32_t kCopyAll = 0x7FFFFFFF;
// The level of the notes in the note alert.
constexpr int8_t kNoteLevel = 1;
// The note added at the end on request.
constexpr int32_t kFinalNote = 6;
// Mode descriptions.
constexpr int32_t kModeDescriptionImages = 1;
constexpr int32_t kModeDescriptionSimple = 2;
constexpr int32_t kModeDescriptionOther = 3;
// The entries of the entity list, in the order of the characters they replace.
constexpr char kEscapedCharacters[] = {'"', '&', '<', '>'};
// The extensions of the files an export writes, the only ones a folder may be cleared of.
constexpr const char* kWebFileExtensions[] = {"html", "jpg", "png", "css", "gif"};
// The markup lists that MakeTag reads.
constexpr int16_t kFirstTagList = 21454;
constexpr int16_t kLastTagListBeforeGap = 21459;
// List 21460 lies between the two ranges, so MakeTag leaves out a part that names it.
constexpr int16_t kFirstTagListAfterGap = 21461;
constexpr int16_t kLastTagList = 21464;

// Everything one export keeps between its files.
struct TExportState {
    THTMLExportOptions options;
    // The number in the name of the latest image file. It is raised before use, so the first image
    // gets 1.
    int32_t imageCount = 0;
    bool spacerWritten = false;
    bool wrapSpacers = false;
    bool navigation = false;
    int32_t pageWidth = 0;
    int32_t pageHeight = 0;
    // Its path is empty until SetCurrentOutputFile is called. Image files, anchors and references
    // all depend on it.
    TFileSpec currentFile;
    std::vector<int32_t> notes; // ascending, each once
    // Pictures written, each with one reference, and their files' names.
    std::vector<std::pair<CPictContents*, std::u16string>> pictures;
    // Maps an anchor's name to the page that contains it.
    std::map<std::u16string, TFileSpec> anchors;
    // Per output file in the order of first use, its cross references.
    std::vector<std::pair<TFileSpec, std::vector<THTMLReference>>> references;

    // The list holds plain pointers, so each reference is given back by hand. Clearing the list
    // afterwards keeps the destructor from releasing the same pictures again.
    void ReleasePictures() {
        for (auto& [contents, name] : pictures)
            contents->Release();
        pictures.clear();
    }
    ~TExportState() { ReleasePictures(); }
};

// Built on first use and shared by the whole process. It outlives each translator object, so old
// values stay until ResetExport.
TExportState& State() {
    static TExportState state;
    return state;
}

// The string lists, loaded once each as UTF-8 entries.
std::map<int16_t, std::vector<std::string>>& ListCache() {
    // A std::map doesn't move its elements when others are added. References returned by ListText
    // therefore stay valid while further lists are loaded, until FreeStringLists.
    static std::map<int16_t, std::vector<std::string>> cache;
    return cache;
}

// ListText returns a reference, so its empty answer needs an object that outlives the call.
const std::string& EmptyText() {
    static const std::string empty;
    return empty;
}

// The text with "^0" replaced by the number.
std::string WithNumber(const std::string& pattern, int32_t n) {
    std::string out = pattern;
    // Only the first "^0" is replaced: "page^0" with 3 gives "page3". A pattern without it comes
    // back unchanged, so every number would then give the same name.
    const size_t at = out.find("^0");
    if (at != std::string::npos) out.replace(at, 2, std::to_string(n));
    return out;
}

struct TOptionField {
    uint32_t tag;
    uint32_t type;
};
// This table drives reading, storing and the dialog. A new option needs a row here, a case in
// TakeOption and a case in OptionValue.
constexpr TOptionField kOptionFields[] = {{kElemZHQExportMode, kTypeZHQEnumeration},
                                          {kElemZHQOriginalPictures, kTypeZHQBoolean},
                                          {kElemZHQSingleFile, kTypeZHQBoolean},
                                          {kElemZHQNavigationLinks, kTypeZHQEnumeration},
                                          {kElemZHQFontSizeReduction, kTypeZHQInteger}};

// The counterpart of OptionValue. A tag that isn't in the table leaves the options as they are.
void TakeOption(THTMLExportOptions* options, uint32_t tag, const TValue& value) {
    switch (tag) {
    case kElemZHQExportMode:
        options->exportMode = static_cast<uint32_t>(value.GetEnumeration());
        break;
    case kElemZHQOriginalPictures:
        options->originalPictures = value.GetBoolean();
        break;
    case kElemZHQSingleFile:
        options->singleFile = value.GetBoolean();
        break;
    case kElemZHQNavigationLinks:
        options->navigationLinks = static_cast<uint32_t>(value.GetEnumeration());
        break;
    case kElemZHQFontSizeReduction:
        options->fontSizeReduction = value.GetInt32();
        break;
    default:
        break;
    }
}

void OptionValue(const THTMLExportOptions& options, const TOptionField& field, TValue* out) {
    uintptr_t data = 0;
    switch (field.tag) {
    case kElemZHQExportMode:
        data = options.exportMode;
        break;
    case kElemZHQOriginalPictures:
        data = options.originalPictures ? 1 : 0;
        break;
    case kElemZHQSingleFile:
        data = options.singleFile ? 1 : 0;
        break;
    case kElemZHQNavigationLinks:
        data = options.navigationLinks;
        break;
    case kElemZHQFontSizeReduction:
        // The step through uint32_t keeps a negative number from being sign-extended on 64-bit
        // platforms: -1 is stored as 0xFFFFFFFF.
        data = static_cast<uint32_t>(options.fontSizeReduction);
        break;
    default:
        break;
    }
    out->Set(field.type, data);
}

// Reads the option of the record (when it holds one of the right kind); false when absent.
bool ReadOption(const TRecord* record, const TOptionField& field, THTMLExportOptions* options) {
    TRecordElement element(record, field.tag);
    // The options stay untouched in this case, which lets ReadExportOptions turn to the
    // preferences.
    if (!element.Present()) return false;
    TakeOption(options, field.tag, *element.value);
    return true;
}

// Like the two handlers below, it answers through an element of the message. The return value is 0
// in all three and carries no answer.
uintptr_t CanWriteHTMLHandler(CObject*, TMessage* message) {
    TValue no(kTypeBoolean, 0);
    message->SetElement(kElemZHQCanWriteHTML, &no, true);
    return 0;
}

uintptr_t AlignmentHandler(CObject*, TMessage* message) {
    TValue zero(kTypeEnumeration, 0);
    message->SetElement(kElemZHQAlignHorizontal, &zero, true);
    message->SetElement(kElemZHQAlignVertical, &zero, true);
    return 0;
}

uintptr_t ContainerBoxHandler(CObject*, TMessage* message) {
    TValue one(kTypeInt32, 1);
    message->SetElement(kElemZHQContainerBox, &one, true);
    return 0;
}

// The user-interface preferences, where the options of the last export are kept; null without
// an application or before its preferences are read.
CPropertyDict* UserInterfacePreferences() {
    return gApplication ? gApplication->UIPreferences() : nullptr;
}

// The argument is the owning registry, passed as an integer. RegisterClass declares it as the
// parameter of this maker.
CObject* MakeHTMLTranslator(uintptr_t registry) {
    return new CHTMLTranslator(reinterpret_cast<CBaseTranslators*>(registry));
}

// The folder name of a folder's path, as a string value.
void SetFolderName(TRecord* record, const TDirSpec& folder) {
    TempRef<CStr> name(new CStr(u""));
    folder.DirName(name.Get());
    TValue value;
    value.Set(name.Get(), kCStrClassTag);
    record->SetElement(kElemZHQFolderName, &value, true);
}

// Decides by the text after the last dot, without regard to case. "Page.HTML" counts as a web
// file, while "page.html.bak", "readme" and ".css" (its dot comes first) do not.
// PrepareOutputFolder deletes only names that pass here.
bool IsWebFileName(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string extension = name.substr(dot + 1);
    // The lambda takes an unsigned char because tolower is undefined for the negative values that
    // a plain char can have.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* web : kWebFileExtensions)
        if (extension == web) return true;
    return false;
}

// Asks through the ask-user service. Without one (no user interface), and when the question
// is closed without an answer (as a headless window is), the answer is no.
bool UserAgreesToClear(const TDirSpec& folder) {
    TRecord record(0);
    SetFolderName(&record, folder);
    // The answer is set to no before the question is asked, so a dialog that writes nothing back
    // counts as a refusal.
    TValue no(kTypeBoolean, 0);
    record.SetElement(kElemZHQClearFolder, &no, true);
    if (!gApplication || !gAskUserService) return false;
    try {
        gApplication->AskUser(kAlertZHQClearFolder, gApplication, &record);
    } catch (CException* e) {
        // Only a cancelled question is turned into a no, and other exceptions go on to the caller.
        // An exception that ends here has to be released by hand, since it was thrown as a
        // pointer.
        if (!dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
        return false;
    }
    TRecordElement answer(&record, kElemZHQClearFolder);
    return answer.Present() && answer.value->GetBoolean();
}

void WarnForeignFolder(const TDirSpec& folder) {
    // Without a user interface the warning is dropped and the export continues.
    if (!gApplication || !gAskUserService) return;
    TRecord record(0);
    SetFolderName(&record, folder);
    try {
        gApplication->AskUser(kAlertZHQForeignFolder, gApplication, &record);
    } catch (CException* e) {
        // The warning only tells; closing it goes on with the export.
        if (!dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
    }
}

TFileSpec InFolder(const TDirSpec& folder, const std::string& utf8Name) {
    TFileSpec file;
    TempRef<CStr> name(new CStr(HostText::Utf8ToUtf16(utf8Name).c_str()));
    file.Set(folder, *name.Get());
    return file;
}

} // namespace

// ---- the class ----

void CHTMLTranslator::RegisterClass() {
    // The number returned for the maker links the parameter to it, so the maker has to be
    // registered first.
    const int32_t maker = RegisterMaker(sClass.tag, &MakeHTMLTranslator);
    gConstructorList->AddParameter(maker, kElemTranslatorRegistry, kTypeTranslatorRegistry, 0, 4,
                                   0);
    RegisterMessageMethod(&sClass, kMsgZHQCanWriteHTML, &CanWriteHTMLHandler);
    RegisterMessageMethod(&sClass, kMsgZHQAlignment, &AlignmentHandler);
    RegisterMessageMethod(&sClass, kMsgZHQContainerBox, &ContainerBoxHandler);
}

CHTMLTranslator::CHTMLTranslator(CBaseTranslators* owner) : CTranslator(owner) {}

// Drops the reference to the summary target and the cached lists. The export state is left alone,
// and the lists load again when ListText next needs them.
CHTMLTranslator::~CHTMLTranslator() {
    SetOptionSummaryTarget(nullptr);
    FreeStringLists();
}

// The new target is referenced before the old one is released. If both are the same object, the
// other order could destroy it in between. Null just lets go of the old target.
void CHTMLTranslator::SetOptionSummaryTarget(CObject* target) {
    if (target) target->AddRef();
    if (optionSummaryTarget) optionSummaryTarget->Release();
    optionSummaryTarget = target;
}

// Fills the options that the record lacks from the preferences or the defaults, shows the dialog,
// then reads the answers back and stores them. If anything throws, the record gets back the set of
// options it came with.
void CHTMLTranslator::OptionsDialog(TRecord* record) {
    if (!record) return;
    ReadExportOptions(record, true);
    // Remembers which options were added here, so that the handler below removes those and leaves
    // the caller's own elements in place.
    std::vector<uint32_t> added;
    for (const TOptionField& field : kOptionFields) {
        TRecordElement element(record, field.tag);
        if (element.Present()) continue;
        TValue value;
        OptionValue(State().options, field, &value);
        record->SetElement(field.tag, &value, true);
        added.push_back(field.tag);
    }
    try {
        // Cancel has to leave by an exception, because the next statement uses gApplication. The
        // handler below then takes the added options out again.
        if (!gApplication) Cancel();
        // The dialog shows the record's options and writes the answers back into it.
        gApplication->AskUser(kDialogZHQOptions, this, record, record);
        // This time the preferences are not consulted: the dialog's answers are in the record, and
        // older stored values must not fill in for them. The result is stored at once and becomes
        // the starting point of the next dialog.
        ReadExportOptions(record, false);
        StoreExportOptions();
    } catch (CException*) {
        for (uint32_t tag : added)
            record->DeleteElement(tag);
        throw;
    }
    ShowModeDescription(record, 0);
}

uint16_t CHTMLTranslator::SelectWithModeDescription(bool selected, CObject* dialog,
                                                    uint32_t changedProperty,
                                                    const TRecord* record) {
    if (!selected) {
        // Letting go of the dialog here keeps later descriptions from being sent to one that is no
        // longer selected.
        SetOptionSummaryTarget(nullptr);
        return 0;
    }
    SetOptionSummaryTarget(dialog);
    // The low 16 bits of changedProperty serve as the status. If they aren't zero,
    // ShowModeDescription returns at once, so the text is set only when they are 0.
    ShowModeDescription(record, static_cast<uint16_t>(changedProperty));
    return 1;
}

uint16_t CHTMLTranslator::ShowModeDescription(const TRecord* record, uint16_t status) {
    if (status != 0) return status;
    // This replaces the shared options as a side effect, even when there is no target to show the
    // text.
    ReadExportOptions(record, true);
    const uint32_t mode = State().options.exportMode;
    // A mode other than images or simple, kZHQModeAbsolute included, gets the third description.
    const int32_t entry = mode == kZHQModeImages   ? kModeDescriptionImages
                          : mode == kZHQModeSimple ? kModeDescriptionSimple
                                                   : kModeDescriptionOther;
    if (optionSummaryTarget) {
        TempRef<CStr> text(
            new CStr(HostText::Utf8ToUtf16(ListText(kZHQModeDescriptionList, entry)).c_str()));
        TValue value;
        value.Set(text.Get(), kCStrClassTag);
        optionSummaryTarget->SetProperty(kPropZHQModeDescription, &value, nullptr);
    }
    return 0;
}

// ---- options and state ----

const THTMLExportOptions& CHTMLTranslator::Options() {
    return State().options;
}

// Each option is taken from the record first, then from the preferences if allowed, and otherwise
// keeps its default.
void CHTMLTranslator::ReadExportOptions(const TRecord* record, bool usePreferences) {
    THTMLExportOptions& options = State().options;
    // Starting from the defaults keeps values of an earlier read from showing through where
    // neither source has the option.
    options = THTMLExportOptions();
    for (const TOptionField& field : kOptionFields) {
        if (ReadOption(record, field, &options)) continue;
        CPropertyDict* preferences = usePreferences ? UserInterfacePreferences() : nullptr;
        if (!preferences) continue;
        TValue kept;
        // A failed lookup, or a value of type 0, means that nothing was kept, and the default
        // stays.
        if (preferences->GetDictProperty(field.tag, &kept) >= 0 && kept.Type() != 0)
            TakeOption(&options, field.tag, kept);
    }
}

void CHTMLTranslator::StoreExportOptions() {
    CPropertyDict* preferences = UserInterfacePreferences();
    // Without an application there is nowhere to keep the options, and the current ones stay in
    // force for this export only.
    if (!preferences) return;
    for (const TOptionField& field : kOptionFields) {
        TValue value;
        OptionValue(State().options, field, &value);
        preferences->SetDictProperty(field.tag, &value);
    }
}

// Has to run before the output file, page size, navigation and wrap spacers are set, since it
// wipes all of them. The options come from the message alone: one that is missing there takes its
// default and not the stored preference.
void CHTMLTranslator::ResetExport(const TMessage* message) {
    TExportState& state = State();
    state.imageCount = 0;
    state.spacerWritten = false;
    THTMLClassRegistries::Clear();
    state.currentFile = TFileSpec();
    state.references.clear();
    state.anchors.clear();
    // Used instead of a plain clear because the state owns a reference to each picture.
    state.ReleasePictures();
    state.notes.clear();
    state.wrapSpacers = false;
    state.navigation = false;
    state.pageWidth = 0;
    state.pageHeight = 0;
    state.options = THTMLExportOptions();
    for (const TOptionField& field : kOptionFields)
        ReadOption(message, field, &state.options);
}

int32_t CHTMLTranslator::ImageFileCount() {
    return State().imageCount;
}
bool CHTMLTranslator::SpacerWritten() {
    return State().spacerWritten;
}
bool CHTMLTranslator::WrapSpacersUsed() {
    return State().wrapSpacers;
}
void CHTMLTranslator::SetWrapSpacersUsed(bool used) {
    State().wrapSpacers = used;
}
bool CHTMLTranslator::NavigationShown() {
    return State().navigation;
}
void CHTMLTranslator::SetNavigationShown(bool shown) {
    State().navigation = shown;
}
int32_t CHTMLTranslator::PageWidth() {
    return State().pageWidth;
}
int32_t CHTMLTranslator::PageHeight() {
    return State().pageHeight;
}
// The page box rule and the position of the lower navigation bar use these numbers, so they must
// be set before the style sheets are written.
void CHTMLTranslator::SetPageSize(int32_t width, int32_t height) {
    State().pageWidth = width;
    State().pageHeight = height;
}
const TFileSpec& CHTMLTranslator::CurrentOutputFile() {
    return State().currentFile;
}
void CHTMLTranslator::SetCurrentOutputFile(const TFileSpec& file) {
    State().currentFile = file;
}
TDirSpec* CHTMLTranslator::OutputFolder(TDirSpec* out) {
    return State().currentFile.GetParentDir(out);
}

// ---- the markup vocabulary ----

const std::string& CHTMLTranslator::ListText(int16_t list, int32_t entry) {
    // Loads a list as a whole on its first use and answers from the cache afterwards. The returned
    // reference points into the cache and must not be used after FreeStringLists.
    auto& cache = ListCache();
    auto it = cache.find(list);
    if (it == cache.end()) {
        std::vector<std::string> entries;
        TStringList strings(list, ZHQModuleDomain());
        strings.Init();
        for (int32_t i = 1; i <= strings.Count(); ++i) {
            TempRef<CStr> text(strings.GetString(i, nullptr));
            // A missing string still takes its place as an empty entry, otherwise all later
            // entries would move down by one number.
            entries.push_back(text ? HostText::Utf16ToUtf8(text->ToUTF16()) : std::string());
        }
        it = cache.emplace(list, std::move(entries)).first;
    }
    // Entries count from 1. In a list of three, entry 3 is read at index 2, while 0 and 4 give the
    // empty text instead of an error.
    if (entry < 1 || static_cast<size_t>(entry) > it->second.size()) return EmptyText();
    return it->second[static_cast<size_t>(entry) - 1];
}

void CHTMLTranslator::FreeStringLists() {
    ListCache().clear();
}

// Joins the parts without adding spaces, so the entries must contain whatever separates them. An
// opening tag and an end tag differ here only in their first entry.
std::string CHTMLTranslator::MakeTag(bool opening, std::initializer_list<THTMLMarkupPart> parts) {
    std::string tag = Markup(opening ? kMarkupTagOpen : kMarkupEndTagOpen);
    for (const THTMLMarkupPart& part : parts) {
        const bool known = (part.list >= kFirstTagList && part.list <= kLastTagListBeforeGap) ||
                           (part.list >= kFirstTagListAfterGap && part.list <= kLastTagList);
        if (known) tag += ListText(part.list, part.entry);
    }
    tag += Markup(kMarkupTagClose);
    return tag;
}

// ---- writing ----

void CHTMLTranslator::WriteText(TStream* stream, const CStr* text, bool lineEnd) {
    // A null text is treated as empty, so the line end is still written when asked for.
    WriteText(stream, text ? HostText::Utf16ToUtf8(text->ToUTF16()) : std::string(), lineEnd);
}

// The bytes go out as they are. Text from a document must have gone through EscapeText or
// EscapeAttribute before.
void CHTMLTranslator::WriteText(TStream* stream, std::string_view utf8, bool lineEnd) {
    if (!utf8.empty()) stream->Write(static_cast<int32_t>(utf8.size()), utf8.data());
    // The two bytes are spelled out, so a line ends the same way on all platforms and positions
    // counted in the stream stay predictable.
    if (lineEnd) stream->Write(2, "\r\n");
}

void CHTMLTranslator::WriteMarkup(TStream* stream, std::initializer_list<int32_t> entries,
                                  bool lineEnd) {
    // The entries are joined first, so that one WriteText call writes them together with the line
    // end.
    std::string text;
    for (int32_t entry : entries)
        text += Markup(entry);
    WriteText(stream, text, lineEnd);
}

std::string CHTMLTranslator::EscapeText(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendEscaped(&out, text);
    return out;
}

namespace {

// Appends the entity of an escaped ASCII character; false for any other character.
bool AppendEntity(std::string* out, char c) {
    if (c != '"' && c != '&' && c != '<' && c != '>') return false;
    // The test above lets only the four listed characters through, so the search always finds one.
    // Its position gives the list entry: '&' at index 1 asks for entry 2.
    const char* const at =
        std::find(std::begin(kEscapedCharacters), std::end(kEscapedCharacters), c);
    const std::string& entity = CHTMLTranslator::ListText(
        kZHQEntityList, static_cast<int32_t>(at - kEscapedCharacters) + 1);
    // A missing entity list must not let the character through as markup.
    if (entity.empty())
        out->append("&#").append(std::to_string(static_cast<int>(c))).push_back(';');
    else
        out->append(entity);
    return true;
}

} // namespace

// Handles one UTF-16 unit at a time, or two for a surrogate pair. ASCII is escaped or copied, and
// the rest is converted to UTF-8.
void CHTMLTranslator::AppendEscaped(std::string* out, std::u16string_view text) {
    constexpr char32_t kReplacement = 0xFFFD;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            if (!AppendEntity(out, static_cast<char>(c))) out->push_back(static_cast<char>(c));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Joins the two halves of a pair into one code point. 0xD83D and 0xDE00 give 0x10000 +
            // 0xF400 + 0x200, which is 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // The low half has been used and must not be read again as a character of its own.
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Half of a pair without its partner has no valid UTF-8 form, so the replacement
            // character stands in for it.
            c = kReplacement;
        }
        HostText::AppendUtf8(out, c);
    }
}

std::string CHTMLTranslator::EscapeText(const CStr* text) {
    return text ? EscapeText(text->ToUTF16()) : std::string();
}

std::string CHTMLTranslator::EscapeAttribute(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // Going byte by byte is correct for UTF-8: the bytes of a longer character are all 0x80 or
    // above and can't be mistaken for one of the four escaped characters.
    for (char c : utf8)
        if (!AppendEntity(&out, c)) out.push_back(c);
    return out;
}

std::u16string CHTMLTranslator::SafeFileName(std::u16string_view name) {
    std::u16string out;
    for (char16_t c : name) {
        // Covers control characters, path separators and characters that common file systems
        // refuse. '#', '%' and '&' are included because the name also appears in links, where they
        // have a meaning. "A/B: 50%" becomes "A_B_ 50_".
        const bool unsafe = c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':' ||
                            c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
                            c == u'|' || c == u'#' || c == u'%' || c == u'&';
        out.push_back(unsafe ? u'_' : c);
    }
    // No leading dot (a hidden file, "." or ".."), and nothing that reads as a parent folder.
    size_t dots = 0;
    while (dots < out.size() && out[dots] == u'.')
        ++dots;
    // Leading dots are replaced one for one, and the loop after this replaces pairs of dots
    // further on. "..a...b" first becomes "__a...b" and then "__a__.b".
    if (dots > 0) out.replace(0, dots, dots, u'_');
    for (size_t at = out.find(u".."); at != std::u16string::npos; at = out.find(u"..", at))
        out.replace(at, 2, u"__");
    // An empty name would leave the spec pointing at the folder, so it becomes a single
    // underscore.
    if (out.empty()) out.assign(1, u'_');
    return out;
}

// ---- files of the output folder ----

namespace {

// The default page name when the exported thing has no name of its own.
constexpr int16_t kZHQPageNameList = 3000;
constexpr int32_t kZHQPageNameEntry = 50;

// A page's file: type 'TEXT' and the extension "html".
void GiveHTMLType(TFileSpec* file) {
    file->SetFileType(TFileType(kZHQFileTypeText, "html"), kReplaceOldExtension, nullptr);
}

} // namespace

// The result is empty for a null thing, a failed lookup or an empty name. The callers each choose
// their own substitute.
std::u16string CHTMLTranslator::ThingName(CObject* thing, const TValue* part) {
    TValue named;
    if (!thing || thing->GetProperty(kPropZHQThingName, &named, part, false) < 0 || named.IsEmpty())
        return {};
    TempRef<CStr> text(named.AcquireStr());
    return text ? text->ToUTF16() : std::u16string();
}

CStr* CHTMLTranslator::PageTitle(CObject* thing, const TValue* part, const TFileSpec& file) {
    // The thing's own name; else the name of the document it belongs to (a text of its own
    // shows only the generic "Component ", which names nothing); else the file's.
    std::u16string name = ThingName(thing, part);
    if (name.empty() && thing)
        if (CDocument* document = thing->Document()) name = document->DisplayName(0);
    // The caller takes over this reference. The length given to Set counts bytes, which is two for
    // each UTF-16 unit.
    auto* title = new CStr(u"");
    if (name.empty())
        file.GetFileNameOnly(title);
    else
        title->Set(name.data(), static_cast<int32_t>(name.size() * 2), kStrEncodingUTF16);
    return title;
}

// Does nothing and returns false when the spec doesn't name a folder. Otherwise the folder is
// prepared and the spec is changed to a page inside it.
bool CHTMLTranslator::NameFileInFolder(TFileSpec* file, CObject* thing, const TValue* part) {
    TDirSpec folder;
    if (!file->IsDirectory(&folder)) return false;
    // This must come before Set below, because it needs the spec while it still names the folder.
    PrepareOutputFolder(*file);
    std::u16string name = ThingName(thing, part);
    if (name.empty()) {
        TStringList names(kZHQPageNameList, ZHQModuleDomain());
        names.Init();
        TempRef<CStr> text(names.GetString(kZHQPageNameEntry, nullptr));
        if (text) name = text->ToUTF16();
    }
    // The substitute name from the string list goes through the same replacement as a name from
    // the document.
    const std::u16string safe = SafeFileName(name);
    file->Set(folder, CStr(safe.c_str()));
    return true;
}

void CHTMLTranslator::PrepareOutputFile(TFileSpec* file, CObject* thing, const TValue* part) {
    // For a spec that already names a file, its parent folder is prepared here instead.
    // PrepareOutputFolder expects a file spec that names a folder, so one is built from the
    // parent's path.
    if (!NameFileInFolder(file, thing, part)) {
        TDirSpec parent;
        file->GetParentDir(&parent);
        TFileSpec folder;
        folder.SetNativePath(parent.NativePath());
        PrepareOutputFolder(folder);
    }
    // The name the page will have (CreateHTMLFile gives the same), so that the current output
    // file, beside which images go and whose references are resolved, is the page itself.
    GiveHTMLType(file);
}

// Leaves an empty folder alone, asks before clearing one that holds nothing but web files, and
// only warns about one that holds anything else. A path that is no folder, or a folder that can't
// be listed, throws.
void CHTMLTranslator::PrepareOutputFolder(const TFileSpec& file) {
    TDirSpec folder;
    if (!file.IsDirectory(&folder)) ThrowError(kStatusZHQBadOutput);
    if (folder.IsEmpty()) return;
    const std::string native = folder.NativePath();
    std::vector<HostFile::TFileEntry> entries;
    int error = 0;
    if (!HostFile::ListFolder(native, &entries, &error)) ThrowError(kStatusZHQBadOutput);
    std::vector<std::string> webFiles;
    bool foreign = false;
    for (const HostFile::TFileEntry& entry : entries) {
        if (entry.name == "." || entry.name == "..") continue;
        // A slash is added only when the folder's path lacks one: "/out" and "/out/" both give
        // "/out/a.css".
        const std::string path = native + (native.ends_with('/') ? "" : "/") + entry.name;
        // A link (to a file or a folder) is never followed nor deleted: it makes the folder
        // foreign, as does any subfolder and any file that an export does not write.
        if (HostFile::IsSymbolicLink(path) || (entry.attributes & HostFile::kAttributeFolder) ||
            !IsWebFileName(entry.name)) {
            foreign = true;
            // A single foreign entry settles the matter. The names gathered so far are not used,
            // because nothing is deleted from such a folder.
            break;
        }
        webFiles.push_back(entry.name);
    }
    if (foreign) {
        WarnForeignFolder(folder);
        return;
    }
    // A refusal keeps the old files but doesn't stop the export.
    if (!UserAgreesToClear(folder)) return;
    // Only the files listed, each checked again: one that became a link in between stays.
    for (const std::string& name : webFiles) {
        const std::string path = native + (native.ends_with('/') ? "" : "/") + name;
        if (HostFile::IsSymbolicLink(path)) continue;
        TFileSpec child;
        child.SetNativePath(path);
        child.Delete();
    }
}

// The type is set before Create because it changes the extension, and the caller sees the final
// name through the pointer. The caller owns the stream and closes it.
TStream* CHTMLTranslator::CreateHTMLFile(TFileSpec* file) {
    GiveHTMLType(file);
    TStream* stream = file->Create(true, kZHQCreatePermission);
    stream->SetTextType(kZHQPageDataKind);
    stream->SetEncoding(kZHQPageEncodingWord);
    return stream;
}

void CHTMLTranslator::NewImageFileSpec(TFileSpec* out, uint32_t typeCode, const char* extension) {
    TExportState& state = State();
    // Images go beside the page being written; without one they would land in the working
    // folder.
    if (state.currentFile.NativePath().empty()) ThrowError(kStatusZHQBadOutput);
    // Raised before the name is made: after four images the next spec carries the number 5. This
    // method only names the file, and creating it is left to the caller.
    ++state.imageCount;
    TDirSpec folder;
    state.currentFile.GetParentDir(&folder);
    const std::string name = WithNumber(FileName(kFileImagePattern), state.imageCount);
    *out = InFolder(folder, name);
    out->SetFileType(TFileType(typeCode, extension), kReplaceOldExtension, nullptr);
}

std::string CHTMLTranslator::NumberedName(int32_t fileNameEntry, int32_t number) {
    return WithNumber(FileName(fileNameEntry), number);
}

TFileSpec CHTMLTranslator::FileInFolder(const TDirSpec& folder, const std::string& utf8Name) {
    return InFolder(folder, utf8Name);
}

// Writes a picture once per export and returns its file name. Later calls with the same data get
// that name back without another file.
void CHTMLTranslator::WritePictureFile(CPictContents* contents, std::u16string* outName) {
    TExportState& state = State();
    for (const auto& [written, name] : state.pictures) {
        if (contents->SharesDataWith(written)) {
            *outName = name;
            return;
        }
    }
    const uint32_t type = contents->PictType();
    uint32_t code = 0;
    const char* extension = nullptr;
    if (type == kZHQPictTypePNG) {
        code = kZHQFileTypePNG;
        extension = "png";
    } else if (type == kZHQPictTypeJPEG) {
        code = kZHQFileTypeJPEG;
        extension = "jpg";
    } else {
        // A type without a web format is refused before NewImageFileSpec, so no number is used up
        // and no file is made.
        ThrowError(kStatusZHQBadOutput);
    }
    TFileSpec file;
    NewImageFileSpec(&file, code, extension);
    TempRef<TStream> into(file.Create(true, kZHQCreatePermission));
    TempRef<CStr> name(new CStr(u""));
    file.FileName(name.Get());
    *outName = name->ToUTF16();
    // The original data is copied as it is, so the picture is neither decoded nor compressed
    // again.
    TTempPictReader reader(contents->AcquireOrgReader(0));
    if (reader.Get()) {
        TTempPRStream source(reader.Get());
        if (source.Stream()) {
            // Copying must begin at the first byte, wherever the stream stood before.
            source.Stream()->SetPos(0);
            source.Stream()->Copy(kCopyAll, into.Get());
        }
    }
    into->Close();
    if (!reader.Get()) return;
    // The reference keeps the contents alive, so that later calls can compare against them.
    // ReleasePictures gives it back. A picture without a reader isn't remembered, so its name is
    // not handed out again.
    contents->AddRef();
    state.pictures.emplace_back(contents, *outName);
}

void CHTMLTranslator::WriteSpacerFile() {
    TExportState& state = State();
    // One spacer file serves the whole export, and ResetExport makes the next export write its
    // own.
    if (state.spacerWritten) return;
    RItem item(AcquireDomainResource(ZHQModuleDomain(), kResTypeZHQSpacer, kZHQSpacerResource));
    if (item.IsEmpty()) ThrowError(kStatusZHQBadOutput);
    TDirSpec folder;
    state.currentFile.GetParentDir(&folder);
    TFileSpec file = InFolder(folder, FileName(kFileSpacer));
    file.SetFileType(TFileType(kZHQFileTypeGIF, "gif"), kReplaceOldExtension, nullptr);
    TempRef<TStream> into(file.Create(true, kZHQCreatePermission));
    THandle handle;
    item.Lock(&handle, false);
    try {
        // The item stays locked while its bytes are written. It has to be unlocked on both paths,
        // which is why the handler does so before throwing on.
        into->Write(item.Size(), handle.Lock());
    } catch (CException*) {
        item.Unlock(&handle);
        throw;
    }
    item.Unlock(&handle);
    into->Close();
    // Set last, so that a failure above leaves the flag false and the next call tries again.
    state.spacerWritten = true;
}

void CHTMLTranslator::WriteSpacerImage(TStream* stream, int32_t width, int32_t height) {
    // The file must exist before a page refers to it. A single image is enough for all sizes
    // because width and height are given in the tag.
    WriteSpacerFile();
    std::string text = Markup(5) + Markup(111) + Markup(46) +
                       EscapeAttribute(FileName(kFileSpacer)) + "\"" + Markup(33) +
                       std::to_string(width) + "\"" + Markup(29) + std::to_string(height) + "\"" +
                       Markup(6);
    WriteText(stream, text, false);
}

// ---- the page skeleton ----

void CHTMLTranslator::WritePageHead(CMivoDocument* document, TStream* stream,
                                    bool linkedStyleSheets, bool wrapSpacers, const CStr* title) {
    WriteMarkup(stream, {5, 9, 210, 6}, true);
    WriteMarkup(stream, {5, 108, 6}, true);
    WriteMarkup(stream, {5, 105, 6}, true);
    WriteMarkup(stream, {5, 144, 14, 153, 147, 1, 6}, true);
    WriteMarkup(stream, {5, 144, 154, 149, 147, 3, 6}, true);
    WriteText(stream,
              Markup(5) + Markup(144) + Markup(154) + Markup(148) + Markup(147) +
                  EscapeAttribute(FileName(kFileMetaValue)) + "\"" + Markup(6),
              true);
    // A null or empty title writes no title element at all.
    if (title && title->ByteLength() > 0) {
        WriteText(stream,
                  Markup(5) + Markup(203) + Markup(6) + EscapeText(title) + Markup(7) +
                      Markup(203) + Markup(6),
                  true);
    }
    // The parameter wrapSpacers matters only for the embedded sheet. The linked sheets have their
    // own copy of it in WriteStyleSheetFiles.
    if (linkedStyleSheets) {
        auto link = [&](int32_t entry) {
            WriteText(stream,
                      Markup(5) + Markup(135) + StyleWord(kStyleSheetRelation) +
                          StyleWord(kStyleType) + Markup(12) + EscapeAttribute(FileName(entry)) +
                          "\"" + Markup(6),
                      true);
        };
        link(kFileMainStyleSheet);
        WriteText(stream, kZHQOldBrowsersBegin, true);
        // Linked after the main sheet, so that its rules win over equally specific ones there.
        link(kFileOldBrowserStyleSheet);
        WriteText(stream, kZHQOldBrowsersEnd, true);
    } else {
        THTMLStyleSheets::WriteEmbeddedStyleSheet(stream, wrapSpacers);
    }
    // Written for both kinds of style sheet, and it must stay ahead of the next line, which closes
    // the head.
    THTMLStyleSheets::WriteLinkStyles(stream, document);
    WriteMarkup(stream, {7, 105, 6}, true);
    WriteMarkup(stream, {5, 50, 6}, true);
}

// Closes the two elements that WritePageHead leaves open (entries 50 and 108), the inner one
// first, so the two methods have to be called as a pair.
void CHTMLTranslator::WritePageEnd(TStream* stream) {
    WriteMarkup(stream, {7, 50, 6}, true);
    WriteMarkup(stream, {7, 108, 6}, true);
}

// ---- notes ----

void CHTMLTranslator::AddNote(int32_t note) {
    std::vector<int32_t>& notes = State().notes;
    // The search finds the first note not below the new one, which keeps the list sorted and
    // without repeats. Adding 3 to 2 and 5 gives 2, 3, 5, and adding 5 again changes nothing.
    auto at = std::lower_bound(notes.begin(), notes.end(), note);
    if (at == notes.end() || *at != note) notes.insert(at, note);
}

int32_t CHTMLTranslator::ShowNotes(bool addFinalNote) {
    std::vector<int32_t>& notes = State().notes;
    if (notes.empty()) return 0;
    // The final note joins others but never causes an alert by itself. AddNote changes the same
    // vector that notes refers to, so it has to be done before the loop starts. The returned count
    // includes it.
    if (addFinalNote) AddNote(kFinalNote);
    TNoteAlert alert;
    for (int32_t note : notes) {
        TempRef<CStr> text(new CStr(HostText::Utf8ToUtf16(ListText(kZHQNotesList, note)).c_str()));
        alert.PostNote(text.Get(), 0, kNoteLevel);
    }
    alert.ShowAlert();
    return static_cast<int32_t>(notes.size());
}

const std::vector<int32_t>& CHTMLTranslator::Notes() {
    return State().notes;
}

// ---- cross references ----

void CHTMLTranslator::AddAnchor(const std::u16string& name) {
    // The page must have been made current before. A name used twice keeps the page where it was
    // added last.
    State().anchors[name] = State().currentFile;
}

// The two positions count from the start of the body as long as it is written to a stream of its
// own. WriteWholePage later turns them into positions in the page.
void CHTMLTranslator::AddReference(int32_t start, int32_t end, const std::u16string& name) {
    TExportState& state = State();
    auto it = std::find_if(state.references.begin(), state.references.end(),
                           [&](const auto& entry) { return entry.first == state.currentFile; });
    if (it == state.references.end()) {
        state.references.emplace_back(state.currentFile, std::vector<THTMLReference>());
        // Adding an element may move the vector's storage, so the old iterator can't be used and
        // is taken again.
        it = state.references.end() - 1;
    }
    it->second.push_back(THTMLReference{start, end, name});
}

// Each call adds to the earlier shifts, so it must run just once for a given head.
void CHTMLTranslator::MoveReferences(int32_t by) {
    TExportState& state = State();
    for (auto& [file, references] : state.references) {
        if (!(file == state.currentFile)) continue;
        for (THTMLReference& reference : references) {
            reference.start += by;
            reference.end += by;
        }
    }
}

// The body is written first and the head afterwards, since the head's styles depend on the classes
// that the body registered. The page has to be the current output file, or its references would
// not be moved.
void CHTMLTranslator::WriteWholePage(TFileSpec* file, CMivoDocument* document, const CStr* title,
                                     TStream* body) {
    // Without the flush, bytes still held in a buffer could be missing from the length and from
    // the read below.
    body->Flush();
    // A negative length is taken as an empty body, which also keeps the string's size valid.
    const int32_t length = std::max(body->BSEoF(), 0);
    std::string bytes(static_cast<size_t>(length), '\0');
    if (length > 0) body->BSRead(length, 0, bytes.data());
    TempRef<TStream> page(CreateHTMLFile(file));
    try {
        WritePageHead(document, page.Get(), false, WrapSpacersUsed(), title);
        // The position after the head is the distance by which the body moves. With a head of 300
        // bytes, a reference from 40 to 52 becomes 340 to 352. This must happen before the body is
        // written, while the position still equals the head's length.
        MoveReferences(page->GetPos());
        WriteText(page.Get(), bytes, false);
        WritePageEnd(page.Get());
    } catch (...) {
        // A second error while closing is released and dropped, so that the caller receives the
        // one that came first.
        try {
            page->Close();
        } catch (CException* e) {
            e->Release();
        }
        throw;
    }
    page->Close();
}

// Call it after the last page, when all anchors are known and the positions have been shifted.
// Results are appended to the list, and the files themselves are not changed here.
void CHTMLTranslator::ResolveReferences(std::vector<THTMLFileReplacements>* out) {
    TExportState& state = State();
    for (const auto& [file, references] : state.references) {
        THTMLFileReplacements replacements;
        for (const THTMLReference& reference : references) {
            auto anchor = state.anchors.find(reference.anchor);
            // A reference to an unknown anchor, or to one on its own page, gets no replacement,
            // and the text already in the page stays.
            if (anchor == state.anchors.end() || anchor->second == file) continue;
            TempRef<CStr> name(new CStr(u""));
            anchor->second.FileName(name.Get());
            // The new text is the target page's file name, '#' and the anchor, as in
            // "page2.html#note1". Both names are escaped because the text goes straight into the
            // page.
            replacements.replacements.push_back(
                THTMLReplacement{reference.start, reference.end,
                                 EscapeAttribute(HostText::Utf16ToUtf8(name->ToUTF16())) + "#" +
                                     EscapeAttribute(HostText::Utf16ToUtf8(reference.anchor))});
        }
        // A file in which nothing has to be replaced is left out, so the caller doesn't open it
        // for no reason.
        if (replacements.replacements.empty()) continue;
        TempRef<CStr> path(new CStr(u""));
        file.Path(path.Get());
        replacements.file = path->ToUTF16();
        out->push_back(std::move(replacements));
    }
}
