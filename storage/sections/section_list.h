// CSectionList: the sections of a document. A section is a part of a component's content
// linked to a file outside the document, its edition: a subscriber imports the edition and is
// brought up to date when the file changes, a publisher writes its content out to one. The
// document keeps one list (made on first request, stored with the document); each element
// holds the place of a section (the component and a part of it) and its record, followed by
// the translator settings of its last update.
#pragma once

#include "storage/address_lists/var_addr_list.h"
#include "core/kernel/identifier.h"

#include <cstdint>

class CMivoDocument;
class TAddress;
class TMessage;
class TToken;
class TValue;

constexpr uint32_t kCSectionListClassTag = 0x1486042;
// List flags: stable section numbers.
constexpr uint16_t kSectionListFlags = 0x4010;

// Section kinds; a record of the kept kind loses its place but keeps its element when cancelled.
constexpr uint32_t kSectionSubscriber = 0x1452037;
constexpr uint32_t kSectionPublisher = 0x1452047;
constexpr uint32_t kSectionKeptOnCancel = 0x1486037;

// Section flags: the update mode in the low four bits (1 manual, 0 automatic), updated (or, for
// a publisher, changed), saved, depends on changes, edition not found.
constexpr uint16_t kSectionModeMask = 0x000F;
constexpr uint16_t kSectionManual = 0x0001;
constexpr uint16_t kSectionUpdated = 0x0010;
constexpr uint16_t kSectionSaved = 0x0020;
constexpr uint16_t kSectionDependable = 0x0040;
constexpr uint16_t kSectionEditionMissing = 0x0080;

// The section property that names the update mode, as a four-character code: manual, automatic,
// and automatic as a link answers it; an unknown mode or one a publisher cannot have.
constexpr uint32_t kPropSectionUpdateMode = 0x148601A;
constexpr uint32_t kSectionModeManualCode = 0x53554D61;    // 'SUMa'
constexpr uint32_t kSectionModeAutomaticCode = 0x53554175; // 'SUAu'
constexpr uint32_t kSectionModeLinkCode = 0x53554F4F;      // 'SUOO'
constexpr int32_t kStatusSectionBadUpdateMode = static_cast<int32_t>(0x8007D118);

// The update message a section's place is sent to bring it up to date, and its elements.
constexpr uint32_t kMsgUpdateSection = 0x1486044;
constexpr uint32_t kElemSectionNumber = 0x1486027;
constexpr uint32_t kElemSectionForce = 0x1486057;
constexpr uint32_t kElemSectionSecondFlag = 0x7D217;
// The select message a border click posts for the section's place.
constexpr uint32_t kMsgSelectSection = 0x7D134;

// The record that begins every element, as stored (20 bytes, no padding).
#pragma pack(push, 1)
struct TSectionRecord {
    uint32_t kind = 0;
    uint16_t flags = 0;
    int16_t fileIndex = 0; // the edition in the document's file list
    uint32_t modDate = 0;  // the edition's at the last update, or the last change's
    uint32_t kept1 = 0;    // kept and copied with the section
    uint32_t kept2 = 0;
};
#pragma pack(pop)
static_assert(sizeof(TSectionRecord) == 20);

class CSectionList : public CVarAddrList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CSectionList(const CObject* owner);
    CSectionList(const RItem& item, TClassInstanceSize size);

    // A new section at the place with the record (no translator settings yet); its number.
    int32_t AddSection(const TAddress& place, const TSectionRecord& record);
    // The section's record; false (the record untouched) for a number that names none.
    bool ReadSection(int32_t section, TSectionRecord* record);
    TAddress SectionPlace(int32_t section);
    // The entry of the section's edition in the document's file list (0 for none, and for a
    // number that names no section), with the section's flags when asked.
    int16_t LinkIndex(int32_t section, uint16_t* flags = nullptr);

    // Frees the section's place (the place's owner is told to free the address); then, unless
    // the record is of the kept kind, deletes the element.
    void CancelSection(int32_t section, bool flag);
    // Registers a subscriber of the edition `file` at the place the token names (the token's
    // object makes the address of its part for the new section): its section number. A missing
    // token, file or message throws 0x80041018, a token without object 0x8003B018; a failure
    // to make the place cancels the new section and passes on.
    int32_t CreateSubscriber(const TToken* where, const TValue* file, uint16_t flags,
                             TMessage* message);
    // Makes a copy of section `section` of the list `from` (this list or another document's)
    // at the place the token names: the object makes the place for the new section, which
    // takes the source's kind, flags, dates and translator settings. The edition's link comes
    // along into this document (see TEditions::transferLink). A token without object throws
    // 0x8003B018, a number that names no section of `from` kStatusBadParameter; a failure of
    // the object to make the place cancels the copy and passes on. Answers the new number.
    int32_t CloneSection(CSectionList* from, int32_t section, const TToken* where, int32_t mode);
    // Cancels every section whose place lies in the object.
    void CancelAllSections(CObject* object);
    // Brings a subscriber up to date from its edition when the edition changed or `force` is
    // set: the place is sent the edition's data (kStatusBadParameter for another kind). A
    // first import that fails cancels the section.
    void UpdateSection(int32_t section, bool force, bool second);
    // A publisher's content changed: it is marked changed with the time of now. Other kinds
    // and numbers that name no section are left alone.
    void SetDirty(int32_t section);
    // The section's own properties: only the update mode here (manual 'SUMa', otherwise
    // 'SUOO'); other tags and numbers that name no section are refused (0x8003C038).
    int32_t GetSectionProperty(int32_t section, uint32_t tag, TValue* out, bool flag);
    // Sets the update mode (the only settable section property); other tags are refused.
    int32_t SetSectionProperty(int32_t section, uint32_t tag, const TValue* value);
    // 'SUMa' makes the section manual; 'SUAu' and 'SUOO' automatic, for subscribers only.
    // Another code, or an automatic one for another kind, throws 0x8007D118. An unchanged mode
    // answers 0, a change 0x0003C028.
    int32_t SetUpdateMode(int32_t section, uint32_t code);
    // Marks every section saved.
    void Save(bool);

    // What the files area adds: where the edition of a file-list index is and when it was last
    // changed. `locate` answers 0 (not found), else the edition's modification date in
    // *editionDate; `fileSpec` puts the edition's file specification into the value. Without
    // them no edition can be found and updates fail with kStatusMissing.
    struct TEditions {
        bool (*locate)(CMivoDocument* document, int16_t fileIndex, uint32_t* editionDate) = nullptr;
        bool (*fileSpec)(CMivoDocument* document, int16_t fileIndex, TValue* spec) = nullptr;
        // Enters the edition of `fileIndex` in `from`'s file list into `to`'s: the index
        // there (0 when it cannot). Without it a section copied into another document has no
        // edition until it is linked again.
        int16_t (*transferLink)(CMivoDocument* from, CMivoDocument* to,
                                int16_t fileIndex) = nullptr;
    };
    static TEditions SetEditions(const TEditions& editions);

    // Where the edition stands against the record: 0 not found, 1 unchanged, 2 changed (with
    // the edition's date in *editionDate).
    int LocateEdition(int32_t section, uint32_t* editionDate);
    // Stores the edition file's modification date in the section, when the file is found;
    // nothing for a number that names no section.
    void UpdateModDate(int32_t section);

    // A click on the border of a section's place: a single click (part up to 1) posts the
    // select message of the place, from the list, so that the place becomes the selection.
    void BorderClick(int32_t section, int32_t part, TMessage* message);
    // How the select message is posted: through the application's dispatcher unless another
    // poster is put in its place (answers the one before).
    using TPoster = void (*)(TMessage* message, CObject* receiver);
    static TPoster SetPoster(TPoster poster);

private:
    void WriteSection(int32_t section, const TSectionRecord& record);
    CMivoDocument* OwnDocument() const;
    static TEditions sEditions;
    static TPoster sPoster;
};
