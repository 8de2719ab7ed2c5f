// The list a document's inventory shows: the document's ordinary components, sorted as the
// inventory sorts, below one row of its own, the components folder, whose sub-tree holds the
// entries of the shared lists (styles, colours, formats) and whose expansion the document keeps.
#pragma once

#include <cstdint>

class CComponentList;
class CIndList;
class CMivoDocument;

// The components folder's entry in the inventory list.
constexpr int32_t kInventoryFolderEntry = -1;
// The part code of the folder row in a token for the document, and the document property that
// keeps whether the folder is open.
constexpr uint32_t kPartInventoryFolderRow = 0x17FE842;
constexpr uint32_t kDocuPropInventoryFolderOpen = 0x14512CA;
// The folder's title: an entry of the program's string list.
constexpr int16_t kInventoryFolderTitleList = 3000;
constexpr int32_t kInventoryFolderTitle = 89;

// A new inventory list over the document's component list (one reference for the caller).
CIndList* CreateInventoryList(CComponentList* list, CMivoDocument* document);
