// Making the chart module document of an owner's document for CGModule::CreateModuleDocument.
// The module document is its own concept; the module only asks for a new one here.
#pragma once

class CModuleDocument;
class CObject;

// A new chart module document (one reference for the caller) of the owner, a document; null
// for any other owner.
CModuleDocument* NewCGModuleDocument(const CObject* owner);
