// TFileListProvider: the files of a folder as the entries of a command's list (a file-list
// command's list of templates or documents), found by a lookup of the file finder sorted by
// name. Entries are file specifications; an entry's name is its file's name.
#pragma once

#include "components/commands/list_provider.h"
#include "transfer/files/file_spec.h"

#include <cstdint>
#include <vector>

class CFileLookupRequest;
class CStr;
struct TResSpec;

class TFileListProvider : public TListProvider {
public:
    // The files of `folder` (with a depth, its folders too) that match the criteria of the
    // resource, else the name pattern (null: any name).
    TFileListProvider(CCommand* owner, const CStr* name, const TDirSpec& folder,
                      CObject* listOwner, uint32_t listProperty, const TResSpec* criteria,
                      uint16_t depth);
    ~TFileListProvider() override;

    TListProvider* Clone(CCommand* owner, CObject* listOwner) override;
    // Lists the folder again when its files changed, then sets up the rest of the chain.
    void Setup() override;
    void GetInfo(CCommand::TCommandInfo* info, int32_t base) override;
    bool GetValue(int32_t entry, TValue* out) override;
    int32_t GetIndex(const TValue* value) override;

    // The folders listed, in walk order.
    std::vector<TDirSpec> Folders() const;
    uint16_t Depth() const { return depth; }

private:
    TFileListProvider(CCommand* owner, CFileLookupRequest* request, uint16_t depth);
    // Lists the folder when the provider has not yet; Refresh also when its files changed.
    void Update();
    void Refresh();

    CFileLookupRequest* request = nullptr; // counted
    uint16_t depth = 0;
};
