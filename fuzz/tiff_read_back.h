// For the fuzz targets of imports that convert into TIFF: the TIFF made read back by the TIFF
// reader, and decoded when the picture is small; and the rows of a bitmap read to the end.
#pragma once

#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Picture/readers/tiff_reader.h"
#include "graphics/shapes/bitmap_interface.h"

#include <cstdint>
#include <vector>

// Every row of the bitmap, read as a user of its pixels does.
inline void ReadBitmapRows(Sorvex::IBitmap* bitmap) {
    if (!bitmap) return;
    TempRef<TStream> rows(bitmap->AcquirePixelStream());
    if (!rows.Get()) return;
    uint8_t buffer[4096];
    rows->SetPos(0);
    while (rows->ReadMax(sizeof buffer, buffer) > 0) {
    }
}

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
    ReadBitmapRows(bitmap.Get());
}
