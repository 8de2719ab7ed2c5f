// CHTMLTranslator: the translator base of every web exporter. It owns what the exporters share:
// the options of the running export, the markup vocabulary of the module's string lists, the
// writing of UTF-8 text with CR LF line ends, the HTML, style-sheet and image files of the
// output folder, the page skeleton, the notes shown at the end and the cross references between
// pages. The export state is module-wide: one export runs at a time, and each top-level export
// starts by resetting it (`ResetExport`).
//
// Document texts, names and file names are outside data: text goes through `EscapeText` and
// every attribute value through `EscapeAttribute`, so that nothing a document holds can add
// markup or script to a page, and names that become file names go through `SafeFileName`.
#pragma once

#include "extensions/ZHQ/writer/export_options.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class CMivoDocument;
class CObject;
class CPictContents;
class CStr;
class TDirSpec;
class TFileSpec;
class TMessage;
class TRecord;
class TStream;
class TValue;

constexpr uint32_t kCHTMLTranslatorClassTag = 0x2B8E042;

// The module's string lists.
constexpr int16_t kZHQMarkupList = 21454;
constexpr int16_t kZHQEntityList = 21455;
constexpr int16_t kZHQAlignmentList = 21459;
constexpr int16_t kZHQCSSList = 21462;
constexpr int16_t kZHQFileNameList = 21464;
constexpr int16_t kZHQButtonList = 21466;
constexpr int16_t kZHQNotesList = 21468;
constexpr int16_t kZHQStyleList = 21469;
constexpr int16_t kZHQModeDescriptionList = 21470;
// The spacer picture of the module's resource file.
constexpr uint32_t kResTypeZHQSpacer = ResType("GIFf");
constexpr int16_t kZHQSpacerResource = 21450;

// The markup list's entries that open a tag, close it and open an end tag.
constexpr int32_t kMarkupTagOpen = 5;
constexpr int32_t kMarkupTagClose = 6;
constexpr int32_t kMarkupEndTagOpen = 7;

// Entries of the file-name list.
constexpr int32_t kFileImagePattern = 1;
constexpr int32_t kFilePagePattern = 2;
constexpr int32_t kFileSpacer = 11;
constexpr int32_t kFileMainStyleSheet = 12;
constexpr int32_t kFileOldBrowserStyleSheet = 13;
constexpr int32_t kFileMetaValue = 25;

// The exporters' queries and the elements their answers set.
constexpr uint32_t kMsgZHQCanWriteHTML = 0x2B8E814;
constexpr uint32_t kElemZHQCanWriteHTML = 0x2B8E887;
constexpr uint32_t kMsgZHQAlignment = 0x2B8E824;
constexpr uint32_t kElemZHQAlignHorizontal = 0x2B8E8A7;
constexpr uint32_t kElemZHQAlignVertical = 0x2B8E8B7;
constexpr uint32_t kMsgZHQContainerBox = 0x2B8E834;
constexpr uint32_t kElemZHQContainerBox = 0x2B8E8E7;

// The options dialog, the mode description property and the folder alerts.
constexpr uint32_t kDialogZHQOptions = 0x2B8E8C7;
constexpr uint32_t kPropZHQModeDescription = 0x8B0F7;
constexpr uint32_t kAlertZHQClearFolder = 0x2B8E817;
constexpr uint32_t kAlertZHQForeignFolder = 0x2B8E827;
// The name of an exported thing, asked with its token's part code; and the name the export
// shows for what it exports.
constexpr uint32_t kPropZHQThingName = 0x8B04A;
constexpr uint32_t kPropThingName = 0x7D3EA;
constexpr uint32_t kElemZHQFolderName = 0x7D01A;
constexpr uint32_t kElemZHQClearFolder = 0x2B8E83A;

// Data kind and encoding word of a written page.
constexpr uint32_t kZHQPageDataKind = 0x4C040;
constexpr uint16_t kZHQPageEncodingWord = 0x8000;

// The files an export writes: readable and writable by their owner, readable by others.
constexpr int16_t kZHQCreatePermission = 51;
constexpr uint32_t kZHQFileTypeText = ResType("TEXT");
constexpr uint32_t kZHQFileTypeGIF = ResType("GIFf");
constexpr uint32_t kZHQFileTypePNG = ResType("PNGf");
constexpr uint32_t kZHQFileTypeJPEG = ResType("JPEG");
// The lines around what only old browsers read.
constexpr const char* kZHQOldBrowsersBegin = "<!--[if gte IE 5.5000]>";
constexpr const char* kZHQOldBrowsersEnd = "<![endif]-->";

// Picture types written as they are.
constexpr uint32_t kZHQPictTypePNG = 0x5B840;
constexpr uint32_t kZHQPictTypeJPEG = 0x172D840;

// Failures: an output that is no folder, a picture of another type, a missing spacer.
constexpr int32_t kStatusZHQBadOutput = static_cast<int32_t>(0x8003B018);

// One part of a tag: an entry of one of the markup lists.
struct THTMLMarkupPart {
    int16_t list;
    int32_t entry;
};

// A cross-reference link of a written file: the bytes [start, end) hold its target text.
struct THTMLReference {
    int32_t start = 0;
    int32_t end = 0;
    std::u16string anchor;
};

// One stretch of a written file to be replaced by a link into another file.
struct THTMLReplacement {
    int32_t start = 0;
    int32_t end = 0;
    std::string text; // UTF-8: "file.html#anchor"
};

// The replacements of one written file.
struct THTMLFileReplacements {
    std::u16string file; // the file's full path
    std::vector<THTMLReplacement> replacements;
};

class CHTMLTranslator : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CHTMLTranslator(CBaseTranslators* owner = nullptr);
    // Frees the cached string lists; they load again when next used.
    ~CHTMLTranslator() override;

    // The options dialog of the file dialog: shows dialog 0x2B8E8C7 over the record's options
    // and keeps what the user confirmed in the preferences; a cancellation takes the elements
    // it added out of the record again and is thrown on.
    void OptionsDialog(TRecord* record) override;
    // Sets the chosen mode's description on the option summary target; a status that is not 0
    // is answered unchanged.
    uint16_t ShowModeDescription(const TRecord* record, uint16_t status);
    CObject* OptionSummaryTarget() const { return optionSummaryTarget; }
    // The file dialog chose the exporter (the dialog then shows the mode's description and is
    // kept as the option summary target) or let it go (the target is forgotten). Answers 1
    // when chosen, 0 otherwise.
    uint16_t SelectWithModeDescription(bool selected, CObject* dialog, uint32_t changedProperty,
                                       const TRecord* record);
    // Referenced; null clears it.
    void SetOptionSummaryTarget(CObject* target);

    // ---- Options and state of the running export (module-wide) ----
    static const THTMLExportOptions& Options();
    // The defaults, then per option the record's element of its tag and type, else (when asked)
    // the user-interface preferences' value, else the default. A null record gives nothing.
    static void ReadExportOptions(const TRecord* record, bool usePreferences);
    // The five options into the user-interface preferences under their tags.
    static void StoreExportOptions();
    // Starts a top-level export: clears every registry and list of the export and reads the
    // options from the translate message (a missing element keeps its default).
    static void ResetExport(const TMessage* message);

    static int32_t ImageFileCount();
    static bool SpacerWritten();
    static bool WrapSpacersUsed();
    static void SetWrapSpacersUsed(bool used);
    static bool NavigationShown();
    static void SetNavigationShown(bool shown);
    static int32_t PageWidth();
    static int32_t PageHeight();
    static void SetPageSize(int32_t width, int32_t height);
    // The HTML file being written; the images and style sheets go into its folder.
    static const TFileSpec& CurrentOutputFile();
    static void SetCurrentOutputFile(const TFileSpec& file);
    static TDirSpec* OutputFolder(TDirSpec* out);

    // ---- The markup vocabulary ----
    // Entry `entry` (1-based) of a list of the module's resource file, as UTF-8; empty when the
    // list or the entry is missing. Each list is loaded once and kept.
    static const std::string& ListText(int16_t list, int32_t entry);
    static const std::string& Markup(int32_t entry) { return ListText(kZHQMarkupList, entry); }
    static const std::string& CSSWord(int32_t entry) { return ListText(kZHQCSSList, entry); }
    static const std::string& FileName(int32_t entry) { return ListText(kZHQFileNameList, entry); }
    static const std::string& StyleWord(int32_t entry) { return ListText(kZHQStyleList, entry); }
    static void FreeStringLists();
    // One tag: the tag opener (or the end-tag opener), the parts' texts (lists 21454 to 21459 and
    // 21461 to 21464; other lists add nothing), the tag closer.
    static std::string MakeTag(bool opening, std::initializer_list<THTMLMarkupPart> parts);

    // ---- Writing ----
    // The string as UTF-8, then CR LF when lineEnd is true.
    static void WriteText(TStream* stream, const CStr* text, bool lineEnd);
    static void WriteText(TStream* stream, std::string_view utf8, bool lineEnd);
    // The markup list's entries one after the other.
    static void WriteMarkup(TStream* stream, std::initializer_list<int32_t> entries, bool lineEnd);
    // Text of a document as UTF-8 with quotation mark, ampersand, less-than and greater-than
    // replaced by the entity list's entries 1 to 4.
    static std::string EscapeText(std::u16string_view text);
    static std::string EscapeText(const CStr* text);
    // The same, appended to `out` without making a string of its own (a lone surrogate
    // writes U+FFFD).
    static void AppendEscaped(std::string* out, std::u16string_view text);
    // UTF-8 text escaped the same way, for attribute values (link targets, titles, sources,
    // class names) written between quotation marks.
    static std::string EscapeAttribute(std::string_view utf8);
    // A document or component name made into a file name: separators, controls and the
    // characters that files and links cannot carry become "_", a leading dot and ".." cannot
    // stay, and an empty result becomes "_".
    static std::u16string SafeFileName(std::u16string_view name);

    // ---- Files of the output folder ----
    // Checks the folder named by the output file before anything is written: not a folder
    // 0x8003B018; empty: used as it is; only web files: asks (alert 0x2B8E817) and clears only
    // those files when the user agrees; anything else: warns (alert 0x2B8E827) and keeps it.
    static void PrepareOutputFolder(const TFileSpec& file);
    // When `file` names a folder: the folder checked (PrepareOutputFolder) and `file` made the
    // page inside it named after the thing (its name property asked with `part`, else the
    // default page name), made safe as a file name. False, `file` unchanged, for a file.
    static bool NameFileInFolder(TFileSpec* file, CObject* thing, const TValue* part);
    // Readies the place of a whole page: a folder gets the page named after the thing
    // (NameFileInFolder); a file's own folder is checked (PrepareOutputFolder). Either way
    // `file` ends with the page's own name, its "html" extension included.
    static void PrepareOutputFile(TFileSpec* file, CObject* thing, const TValue* part);
    // The thing's name property asked with `part`; empty when it has none.
    static std::u16string ThingName(CObject* thing, const TValue* part);
    // The title of a whole page of the thing: its name, else the name the export shows for it,
    // else the page file's name without its extension (one reference).
    static CStr* PageTitle(CObject* thing, const TValue* part, const TFileSpec& file);
    // The file with type 'TEXT' and extension "html", made anew; its stream (one reference).
    static TStream* CreateHTMLFile(TFileSpec* file);
    // The next numbered image file in the folder of the current output file (the first of an
    // export is number 1), with the type code and extension given; 0x8003B018 while no output
    // file is named.
    static void NewImageFileSpec(TFileSpec* out, uint32_t typeCode, const char* extension);
    // A file list entry (UTF-8) with its "^0" replaced by the number.
    static std::string NumberedName(int32_t fileNameEntry, int32_t number);
    // The file of that name (UTF-8, one name, no folders) inside the folder.
    static TFileSpec FileInFolder(const TDirSpec& folder, const std::string& utf8Name);
    // One picture's own data as a PNG or JPEG file; a picture that shares its data with an
    // earlier one gets that one's file. outName receives the file name.
    static void WritePictureFile(CPictContents* contents, std::u16string* outName);
    // The spacer picture, written at most once per export.
    static void WriteSpacerFile();
    static void WriteSpacerImage(TStream* stream, int32_t width, int32_t height);

    // ---- The page skeleton ----
    static void WritePageHead(CMivoDocument* document, TStream* stream, bool linkedStyleSheets,
                              bool wrapSpacers, const CStr* title);
    static void WritePageEnd(TStream* stream);
    // A whole page into the new HTML file: the head (whose style sheet holds the classes the
    // body registered), the body written before it into a scratch stream, and the end. The
    // cross references recorded while the body was written move behind the head.
    static void WriteWholePage(TFileSpec* file, CMivoDocument* document, const CStr* title,
                               TStream* body);

    // ---- Notes ----
    static void AddNote(int32_t note);
    // The notes collected (after note 6 when asked and there is one), ascending; when there
    // is at least one they are shown in one note alert. Answers their number.
    static int32_t ShowNotes(bool addFinalNote);
    static const std::vector<int32_t>& Notes();

    // ---- Cross references between output files ----
    static void AddAnchor(const std::u16string& name);
    static void AddReference(int32_t start, int32_t end, const std::u16string& name);
    // The references recorded for the current output file move by `by` bytes.
    static void MoveReferences(int32_t by);
    // For every file holding a link to an anchor of another file, the stretches to rewrite.
    static void ResolveReferences(std::vector<THTMLFileReplacements>* out);

private:
    CObject* optionSummaryTarget = nullptr;
};
