// For the fuzz targets of imports that convert into TIFF: the TIFF made read back by the TIFF
// reader, and decoded when the picture is small.
#pragma once

#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Picture/readers/tiff_reader.h"
#include "graphics/shapes/bitmap_interface.h"

#include <cstdint>
#include <vector>

inline void ReadBackTIFF(TStream* tiff, int64_t decodedPixels) {
    std::vector<uint8_t> bytes(size_t(tiff->EoF()));
    tiff->SetPos(0);
    tiff->Read(int32_t(bytes.size()), bytes.data());
    RItem item;
    item.New(int32_t(bytes.size()), 0);
    item.Record()->Write(0, bytes.data(), int32_t(bytes.size()));
    TempRef<CCPTIFFReader> reader(new CCPTIFFReader);
    reader->Initialize(&item, nullptr, nullptr, nullptr, 0, 0);
    TTempPictReader access(reader->AcquireAccess());
    TPictDescription info;
    reader->GetInfo(nullptr, &info);
    if (int64_t(reader->Width()) * reader->Height() > decodedPixels) return;
    TempRef<Sorvex::IBitmap> bitmap;
    bitmap.Attach(reader->AcquirePictBitmap(nullptr, nullptr, false, false));
}
