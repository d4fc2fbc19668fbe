// Tonvik: the digital playback engine: ring buffer, reading thread and wave output.
#include "engine/digital_playback.h"

void InitializeEngine()
{
    // The block length comes from the requested ring size, before the
    // allocation may fall back to a smaller ring.
    WaveBlockSectors = ReadBufferSize / (WaveBlockLimit + 3) / CdSectorSize;
    AllocateReadBuffer(ReadBufferSize);
}

bool FinalizeEngine(int ReaderTimeoutMs)
{
    if (WaveOutput || WaveBlockCount > 0)
        CloseWaveOutput();
    // The ring is freed only once no reader can write into it.
    if (!EndReadingThread(ReaderTimeoutMs))
        return false;
    ReleaseReadBuffer();
    return true;
}
