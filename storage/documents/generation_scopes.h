// The page scopes (the layouts) that the document's index and table of contents are generated
// into: the commands' own token list, or those the user chooses when the command names none.
#pragma once

#include <cstdint>
#include <vector>

class CMivoDocument;
class CObject;
class TMessage;

// The commands that generate the index and the table of contents, and their token list of
// page scopes.
constexpr uint32_t kMsgGenerateIndex = 0x1485010;
constexpr uint32_t kMsgGenerateTOC = 0x1451060;
constexpr uint32_t kElemPageScopes = 0x14510A7;
// The dialogs that ask the user for the scopes of the index and of the table of contents.
constexpr uint32_t kQuestionIndexScopes = 0x145D3E7;
constexpr uint32_t kQuestionTOCScopes = 0x145D3F7;
// The page scopes of a document (its layouts), and the error of a generation without any.
constexpr uint32_t kClassPageScope = 0x14B5842;
constexpr int32_t kStatusNoPageScopes = static_cast<int32_t>(0x81451058);

// Asks the user which of the scopes the question's generation goes into; answers those chosen,
// none when the user gave no answer. The user interface installs it.
using TAskPageScopes = std::vector<CObject*> (*)(CMivoDocument* document, uint32_t question,
                                                 const std::vector<CObject*>& scopes);
// Installs the asker and answers the one installed before (tests put it back).
TAskPageScopes SetAskPageScopes(TAskPageScopes ask);

// The scopes of a generation the user asked for: the message's own (as
// CMivoDocument::GenerationScopes), else those the user chooses among the document's layouts
// (0x81451058 without a layout; no answer throws kStatusMissing). Without an asker, every
// layout.
std::vector<CObject*> ChosenGenerationScopes(CMivoDocument* document, TMessage* message,
                                             uint32_t question);
