// A document's inventory window: a document window made from its template that lists the
// document's components in a tree list below the components folder; a double click or Return
// on a component opens the component's window.
#pragma once

#include <cstdint>

class CMivoDocument;
class CObject;
class CWindow;

// The inventory window's template (and the window's tag) and its tree list's view tag.
constexpr uint32_t kInventoryWindowTemplate = 0x1451037;
constexpr uint32_t kInventoryTreeViewTag = 0x1454027;
// The window's layout, which makes the tree list fill it.
constexpr uint32_t kInventoryWindowLayout = 0x1451047;

// A new inventory window of the document, shown (no reference), or null without a desktop.
CObject* MakeInventoryWindow(CMivoDocument* document, int16_t how);
// The document's inventory window comes to the front, or a new one opens.
void OpenInventoryWindow(CMivoDocument* document, uint16_t how);
// The document's inventory window, or null.
CWindow* FindInventoryWindow(CMivoDocument* document);
