// CWord97: the translator through which the program opens and inserts Word 97 documents. The
// registry makes it and asks it whether a file is one (a compound file whose "WordDocument"
// stream is of version 105 or later); a translate request then opens the stream, decides where
// the text goes (a new document, a new text component handed to a target, or the target text
// itself), reads the file with the document reader and asks the text component to import with
// a set-data message naming the translator; the component pulls the text through the main
// text's access. A new document gets its pages from the file's first section.
#pragma once

#include "core/kernel/token.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>

class COleStorage;
class CPage;
class TImportLayout;
class TMessage;
class TStream;
struct TRect;

namespace Word97 {

class TWord97HeaderHandler;

constexpr uint32_t kCWord97ClassTag = 0x01B4B842;
// In the Word 6/95 module the class is only the base of that module's translator, under a tag of
// that module's own that registers nothing.
constexpr uint32_t kCWord97BaseInWord6ClassTag = 0x01B45842;
// The stream type a transfer hands a Word document's main stream as.
constexpr uint32_t kWordStreamType = 0x0004C040;
// A "WordDocument" stream of an earlier version belongs to another translator.
constexpr uint16_t kLeastImportedNFib = 105;

class CWord97 : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CWord97(CBaseTranslators* owner = nullptr);
    ~CWord97() override;

    // A file opens as a compound file with a "WordDocument" stream of identification 0xA5EC and
    // a version of at least 105; anything that fails while testing does not match.
    bool MatchOne(TMatchParams* params, int32_t index, uint16_t options, TBuffer* buffer) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The handler of the translate message: 0, or a thrown failure after the clean-up.
    int32_t HandleTranslate(TMessage* message);

    // The pages of a new document from the first section (bit i of `floating` set when header
    // story i holds floating objects), with the text flowing from the first page and a text for
    // each header and footer story that has any.
    void BuildPageLayout(uint32_t floating);
    // Whether a header or footer story of the first section (0 to 5) has text.
    bool StoryHasText(int story) const;
    // Whether the story's text holds a floating object.
    bool HasFloatingObjects(int story);
    // The floating flags of the first section's stories that the layout shows.
    uint32_t FloatingStories();
    // The container of a header or footer in the part (its token into `container`), and a new
    // token of its text.
    TToken* CreateStoryContainer(TImportLayout& layout, const TRect& bounds, CPage* part,
                                 bool floating, const char16_t* name, TToken* container);
    // The master containers of imported stories whose text holds fields show a copy of their
    // own on every page, so that each page's fields (its page number) show that page's values;
    // the pages made so far are brought up to date.
    void GiveFieldStoriesPageCopies();
    // Imports one story into its text (the set-data message a clone of the request).
    void ImportStory(TToken* text, int story, int16_t mode, TMessage* message);
    // The text made for a header or footer story (0 to 5), or null.
    TToken* StoryText(int story) const {
        return story >= 0 && story < 6 ? storyTokens[story] : nullptr;
    }
    TToken* PagesToken() const { return pagesToken; }

    // What the last request used (for the tests): the import options and the set-data kind.
    uint16_t OptionBits() const { return optionBits; }
    int16_t SetDataKind() const { return setDataKind; }
    TWord97HeaderHandler* Reader() const { return reader; }

protected:
    // The reader of the request's document stream (the Word 6 import reads an older layout
    // through the same reader); throws the failure that refuses the file.
    virtual TWord97HeaderHandler* CreateReader(TStream* stream, COleStorage* storage,
                                               CObject* document, uint16_t options);

private:
    // Frees the request's tokens (the reader stays until the next request).
    void ReleaseTokens();

    TToken application;
    TToken* documentToken = nullptr;
    TToken* textToken = nullptr;
    TToken* pagesToken = nullptr;
    TToken* mainContainerToken = nullptr;
    TToken* storyTokens[6] = {};
    TToken* storyContainers[6] = {};        // the master containers showing them
    TWord97HeaderHandler* reader = nullptr; // one reference
    uint16_t optionBits = 0x7;
    int16_t setDataKind = 0;
};

// Whether a compound file's "WordDocument" stream, as its first bytes, is one the import reads.
bool IsImportedWordStream(const uint8_t* bytes, size_t size);

} // namespace Word97
