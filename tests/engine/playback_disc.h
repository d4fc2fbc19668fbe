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
// offset in [Low, High]; the offset found goes to Start.
inline ::testing::AssertionResult IsOneStretch(const std::vector<uint8_t>& Image, const std::vector<uint8_t>& Played,
                                               int64_t Low, int64_t High, int64_t& Start)
{
    if (Played.size() < 4096)
        return ::testing::AssertionFailure() << "only " << Played.size() << " bytes played";
    for (Start = Low; Start <= High; Start += 2) {
        if (Start < 0 || Start + Played.size() > Image.size() || std::memcmp(&Image[Start], Played.data(), 4096) != 0)
            continue;
        for (size_t i = 0; i < Played.size(); ++i)
            if (Image[Start + i] != Played[i])
                return ::testing::AssertionFailure() << "the capture leaves the image at byte " << i << " of "
                                                     << Played.size() << " (started at image byte " << Start << ")";
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the capture's start is not at image bytes " << Low << ".." << High;
}
