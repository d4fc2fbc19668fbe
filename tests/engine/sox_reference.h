// sox's deemph effect as the reference that the de-emphasis is held against:
// the real program, run on raw CD audio in a private folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// A private folder for the files handed to sox, removed at the end.
class TScratch {
public:
    // mkdtemp overwrites the six X's in place, so it needs a writable string, and Template then
    // holds the real folder's name. If it fails, FPath stays empty, which SoxDeemph checks before
    // using any path.
    TScratch()
    {
        std::string Template = (std::filesystem::temp_directory_path() / "tonvik_deemph_XXXXXX").string();
        if (mkdtemp(Template.data()) != nullptr)
            FPath = Template;
    }
    ~TScratch()
    {
        // The error_code overload reports a failed removal here instead of throwing, since an
        // exception leaving a destructor would end the test program.
        std::error_code Ignored;
        if (!FPath.empty())
            std::filesystem::remove_all(FPath, Ignored);
    }
    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

inline bool OnPath(const std::string& Program)
{
    // getenv gives null when PATH is unset; the empty string then yields no folders and the answer
    // is false.
    const char* Path = std::getenv("PATH");
    std::stringstream Folders(Path != nullptr ? Path : "");
    for (std::string Folder; std::getline(Folders, Folder, ':');)
        if (!Folder.empty() && access((std::filesystem::path(Folder) / Program).c_str(), X_OK) == 0)
            return true;
    return false;
}

inline std::string ReadText(const std::filesystem::path& Path)
{
    std::ifstream File(Path);
    return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

// In (44.1 kHz 16-bit little-endian stereo) through sox's deemph, without dither.
inline ::testing::AssertionResult SoxDeemph(const std::vector<uint8_t>& In, std::vector<uint8_t>& Out)
{
    // Asked first, so that a missing program gets a message of its own instead of a bare shell
    // status.
    if (!OnPath("sox"))
        return ::testing::AssertionFailure()
               << "sox is missing: the comparison needs the sox program (Debian package sox, installed by "
                  "scripts/setup-debian.sh)";
    TScratch Scratch;
    if (Scratch.Path().empty())
        return ::testing::AssertionFailure() << "no scratch folder";
    const auto Input = Scratch.Path() / "in.raw", Output = Scratch.Path() / "out.raw",
               Messages = Scratch.Path() / "sox.txt";
    {
        // The inner block closes the stream at its end, so the buffered samples have reached the
        // file before sox opens it.
        std::ofstream File(Input, std::ios::binary);
        File.write(reinterpret_cast<const char*>(In.data()), static_cast<std::streamsize>(In.size()));
        if (!File.good())
            return ::testing::AssertionFailure() << "cannot write " << Input;
    }
    // Raw audio has no header, so the sample format must be spelled out for the input and again
    // for the output.
    const std::string Raw = " -t raw -e signed -b 16 -c 2 -L ";
    const std::string Command = "sox -D" + Raw + "-r 44100 '" + Input.string() + "'" + Raw + "'" + Output.string() +
                                "' deemph 2>'" + Messages.string() + "'";
    // The messages are read while Scratch still exists; its destructor deletes them on return.
    if (const int Status = std::system(Command.c_str()); Status != 0)
        return ::testing::AssertionFailure() << Command << " ended with " << Status << ":\n" << ReadText(Messages);
    std::ifstream File(Output, std::ios::binary);
    Out.assign(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
    // DecibelsBelow pairs samples by position, so an output of another length could not be
    // compared fairly.
    if (Out.size() != In.size())
        return ::testing::AssertionFailure() << "sox gave " << Out.size() << " bytes for " << In.size() << ":\n"
                                             << ReadText(Messages);
    return ::testing::AssertionSuccess();
}

// How far below Reference's level (RMS, in dB) the difference of Ours from it lies.
inline double DecibelsBelow(const std::vector<uint8_t>& Reference, const std::vector<uint8_t>& Ours)
{
    double Signal = 0, Difference = 0;
    // Both channels go into the same sums. The shorter buffer sets the end, and an odd last byte
    // is left out.
    for (size_t At = 0; At + 2 <= std::min(Reference.size(), Ours.size()); At += 2) {
        int16_t Theirs, Mine;
        std::memcpy(&Theirs, &Reference[At], 2);
        std::memcpy(&Mine, &Ours[At], 2);
        Signal += double(Theirs) * Theirs;
        Difference += (double(Mine) - Theirs) * (double(Mine) - Theirs);
    }
    // Both sums cover the same number of samples, so their ratio equals that of the mean squares:
    // a difference at a hundredth of the level gives 40. The floors keep the division and the
    // logarithm finite when the buffers are equal or silent; two silent ones give 0.
    return 10 * std::log10(std::max(Signal, 1e-9) / std::max(Difference, 1e-9));
}
