/*
 * Defines the class record that ties CItemDocument to its parent class.
 */
#include "storage/item_document.h"

TClass CItemDocument::sClass(kCItemDocumentClassTag, kCDocumentClassTag, 2,
                             &CItemDocument::RegisterClass);
