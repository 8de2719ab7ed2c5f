// The document's own commands: every document keeps a user command list, made on first use,
// through which its commands are found, loaded and handed on to other documents. Installed
// into the documents at start-up.
#pragma once

#include <cstdint>

class CMivoDocument;
class CUserCommandList;

// The boolean document property that keeps whether the document's list is shown expanded.
constexpr uint32_t kPropDocuCommandsExpanded = 0x145701A;
// The property of a command defined in a document: the storage item of its definition, as a
// value of type kTypeDocuCommandItem whose payload is the item record (no reference given).
constexpr uint32_t kPropDocuCommandItem = 0x6A18A;
constexpr uint32_t kTypeDocuCommandItem = 0x1F4000;

// The document's user command list (not counted), made on first use: owned by the
// document's run-time home, the document its next handler, its next list the list of the
// document it inherits from. Null for a null document.
CUserCommandList* DocuCommands(CMivoDocument* document);
