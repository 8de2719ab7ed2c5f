// The serial-number extension's own domain: the main program hands it to `__QuibExtInit` when
// the library is loaded, and the extension's string lookups pass it so that its own resource
// file is searched. Null before the extension starts (the program's own domain then serves);
// the tests that link the extension's files set it directly.
#pragma once

class CDomain;

CDomain* SerialcalcModuleDomain();
void SetSerialcalcModuleDomain(CDomain* domain);
// Makes the serial-number functions known to formulas, and takes them back.
void InstallSerialNumberFunctions();
void UninstallSerialNumberFunctions();
