// What the import translators of texts (RTF, Word) share in handling a translate request: the
// three format options a request brings and the option bits they give, asked of the user once
// when a file's request lacks one; a new component of the receiving document named after the
// file; and the set-data message that hands the translator (or a component it made) to a text,
// with the document's style notices held while the text is pulled.
#pragma once

#include <cstdint>

class CMivoDocument;
class CObject;
class TClass;
class CStr;
class RClusterItem;
class TMessage;
class TToken;

// The option bits of a text import: the style sheet, character and paragraph formatting.
constexpr uint32_t kTextImportStyleSheet = 0x1;
constexpr uint32_t kTextImportCharFormat = 0x2;
constexpr uint32_t kTextImportParaFormat = 0x4;
constexpr uint32_t kTextImportAll = 0x7;
// The request's three format options (booleans).
constexpr uint32_t kElemImportCharFormat = 0x1A;
constexpr uint32_t kElemImportParaFormat = 0x2A;
constexpr uint32_t kElemImportStyleSheet = 0x0A;
// The question through which the user sets them.
constexpr uint32_t kQuestionTextImportOptions = 7;

// The option bits after the three options (0 false, 1 true, -1 absent): all three by default;
// the style sheet follows its option only while some formatting is imported.
uint32_t TextImportOptionBits(int8_t charFormat, int8_t paraFormat, int8_t styleSheet);

// The option bits of a request. A file's request that lacks one of the three asks the user once
// (the asker sends the question), then reads them again; where the program has no dialog for
// them the import goes on with the options as they are, and only a cancel ends it.
uint32_t ReadTextImportOptions(TMessage* request, CObject* asker, bool fromFile);

// Registers a translator class: its maker, which takes the registry that owns the translator
// (constructor parameter 0x8A887), and its handler of the translate message.
using TTranslatorMaker = CObject* (*)(uintptr_t registry);
using TTranslateHandler = uintptr_t (*)(CObject* self, TMessage* message);
void RegisterTranslatorClass(TClass* translatorClass, TTranslatorMaker make,
                             TTranslateHandler translate);

// The document of an import's target: the target object's document, else the object itself.
TToken ImportTargetDocument(const TToken& target);

// A new component of the class in the document, named `name` unless that is empty or the list
// holds the name already (then it stays unnamed); an empty item when none could be made.
RClusterItem CreateImportComponent(CMivoDocument* document, uint32_t classTag, const CStr* name);

// Sends the message to the receiver while the document (may be null) is held and its style
// notices, and those of its text styles, wait; they resume unless the document ended meanwhile.
int32_t SendWithStyleNoticesHeld(CMivoDocument* document, CObject* receiver, TMessage* message);

// Sends the set-data message to the object of `to`: a clone of the request naming `to` as its
// target, `value` as its data and `kind` as the import kind. While it runs the document's style
// notices are held (when a document is given). `newText` says the target was made for the
// import. Answers the handler's status.
int32_t SendImportSetData(TMessage* request, TToken* to, TToken* value, int16_t kind,
                          CMivoDocument* document, bool newText = false);
