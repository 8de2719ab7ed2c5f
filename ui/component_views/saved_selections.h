// The selections a document window keeps in its element of the document's persistent window
// list, so that a window reopened from the list comes back with them: 8-byte entries (the
// storage item id of a component and the part of the selection's address in it), the window's
// current selection first. Stored entries are outside data: ones that name nothing are skipped.
#pragma once

#include <cstdint>

class CMivoComponent;
class CWindow;
namespace Sorvex {
class ITaggedAccess;
}

constexpr uint32_t kElemSavedSelections = 0x6619A;
constexpr uint32_t kTypeSavedSelections = 0x81452040;
constexpr int32_t kSavedSelectionBytes = 8;
// The selection flag of selections that are not saved.
constexpr uint16_t kSelFlagHidden = 0x2;

// Frees the addresses of the saved selections of `block` from byte `kept` of their entries on
// (a failure on one entry does not keep the others) and shrinks the element to the kept
// entries, or removes it when none is kept.
void FreeSavedSelections(CWindow* window, Sorvex::ITaggedAccess* block, int32_t kept);
// A component goes: when a saved selection of the window's element in the document's
// persistent window list lies in it, all the window's saved selections are freed.
void FreeSavedSelectionsOfComponent(CWindow* window, CMivoComponent* component);
// The entries brought up to date with the chain of the window's target (hidden selections on
// top skipped): entries that still name their selection stay, the others are replaced.
void SaveSelections(CWindow* window, Sorvex::ITaggedAccess* block);
// The chain made again from the last entry up; none at all when the bottom selection's
// container is gone.
void RestoreSelections(CWindow* window, Sorvex::ITaggedAccess* block);
