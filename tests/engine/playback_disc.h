// Shared by the playback tests: the demo disc they play, and the check that a
// capture is one unbroken stretch of it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/demo_disc.h"

struct TPlaybackDisc {
    std::string Cue;
    std::vector<uint8_t> Image;
};

// The demo disc of Seconds seconds made with Seed. Every test runs in a process
// of its own under CTest, and making the disc is the slow part under the
// sanitizers, so it is made once per user, seed and length and kept: written
// to a fresh folder and renamed into place, so that parallel tests never see
// half a disc.
inline ::testing::AssertionResult LoadPlaybackDisc(uint32_t Seed, int Seconds, TPlaybackDisc& Disc)
{
    const auto Base = std::filesystem::temp_directory_path();
    const auto Folder = Base / ("tonvik_playback_disc_" + std::to_string(::getuid()) + "_" + std::to_string(Seed) +
                                "_" + std::to_string(Seconds));
    if (!std::filesystem::exists(Folder / "demo.cue")) {
        const auto Fresh = Base / ("tonvik_playback_disc_new_" + std::to_string(::getpid()));
        std::string Made, Error;
        if (!WriteDemoDisc(Fresh.string(), Seed, Seconds, &Made, &Error))
            return ::testing::AssertionFailure() << Error;
        std::error_code Ignored;
        std::filesystem::rename(Fresh, Folder, Ignored);
        std::filesystem::remove_all(Fresh, Ignored);
    }
    Disc.Cue = (Folder / "demo.cue").string();
    std::ifstream Bin(Folder / "demo.bin", std::ios::binary);
    Disc.Image.resize(std::filesystem::file_size(Folder / "demo.bin"));
    Bin.read(reinterpret_cast<char*>(Disc.Image.data()), static_cast<std::streamsize>(Disc.Image.size()));
    return ::testing::AssertionSuccess();
}

// True when Played is one unbroken stretch of Image that starts at an even
// offset in [Low, High]; the offset found goes to Start. Bytes before the
// image's start and after its end count as silence, as a drive returns them: a
// read that starts early puts silence before the first sector.
inline ::testing::AssertionResult IsOneStretch(const std::vector<uint8_t>& Image, const std::vector<uint8_t>& Played,
                                               int64_t Low, int64_t High, int64_t& Start)
{
    if (Played.size() < 4096)
        return ::testing::AssertionFailure() << "only " << Played.size() << " bytes played";
    const int64_t Size = static_cast<int64_t>(Image.size());
    const auto ImageByte = [&](int64_t At) { return At >= 0 && At < Size ? Image[At] : 0; };
    const auto Matches = [&](int64_t From, int64_t Count) {
        for (int64_t i = 0; i < Count; ++i)
            if (ImageByte(From + i) != Played[i])
                return i;
        return Count;
    };
    // Every start is tried: silence before the image matches many of them for a while.
    const int64_t Length = static_cast<int64_t>(Played.size());
    int64_t Best = -1, BestStart = Low;
    for (Start = Low; Start <= High; Start += 2) {
        const int64_t Equal = Matches(Start, Length);
        if (Equal == Length)
            return ::testing::AssertionSuccess();
        if (Equal > Best) {
            Best = Equal;
            BestStart = Start;
        }
    }
    if (Best >= 4096)
        return ::testing::AssertionFailure() << "the capture leaves the image at byte " << Best << " of " << Length
                                             << " (started at image byte " << BestStart << ")";
    return ::testing::AssertionFailure() << "the capture's start is not at image bytes " << Low << ".." << High;
}
