// Reads bytes as the sound import reads a file or transferred sound data: the waveform check,
// then, for bytes it takes, the sound's set-data-from-a-transfer into a loose sound, whose data
// must then be the same bytes and pass the check again. No document is open; nothing may
// crash, hang, read past the bytes or allocate by a size the bytes give.
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/streams/item_stream.h"
#include "extensions/Sound/contents/sound_contents.h"
#include "extensions/Sound/import/wave_file.h"
#include "fuzz/fuzz_kernel.h"
#include "transfer/channels/transfer_channels.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > (1 << 20)) return 0;
    TempRef<TStream> bytes(new TPtrStream(data, static_cast<int32_t>(size)));
    const TWaveFileKind kind = CheckWaveStream(bytes.Get());
    if (kind == TWaveFileKind::kWave && !LooksLikeWave(data, int32_t(size))) std::abort();
    if (kind != TWaveFileKind::kWave) return 0;
    bytes->SetTextType(kSoundDataType);
    Guarded([&] {
        TempRef<CSoundContents> sound(new CSoundContents(nullptr, 0));
        TempRef<CStreamTransfer> transfer(new CStreamTransfer(nullptr, bytes.Get()));
        const TToken self(sound.Get(), nullptr);
        if (sound->SetDataFromTransfer(&self, kSoundDataType, transfer.Get()) < 0) std::abort();
        if (!sound->IsPlayable() || sound->DataSize() != int32_t(size)) std::abort();
        std::vector<uint8_t> back(size);
        sound->Data().Record()->Read(0, back.data(), int32_t(size));
        if (std::memcmp(back.data(), data, size) != 0) std::abort();
        TempRef<TStream> stored(new TItemStream(&sound->Data()));
        if (CheckWaveStream(stored.Get()) != TWaveFileKind::kWave) std::abort();
    });
    return 0;
}
