// The dialog in which the user chooses the records of a mail-merge print: the first and the
// last record and, where the print job can end its output between records, whether each record
// is printed as a job of its own.
#pragma once

#include <cstdint>

class CObject;
class TRecord;

// Shows the dialog for the mail-merge question with the record's bounds (texts) and choice (a
// boolean, offered only when the record holds one); false for another question. An end with OK
// writes the fields back into the record; a cancel throws the cancel exception.
bool AskMailMergeRecords(uint32_t question, CObject* asker, TRecord* record);
