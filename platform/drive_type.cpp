/*
 * Works out what a drive letter stands for by counting drives and comparing the letter's distance
 * from C with the total. GetDriveTypeA checks the form of the path, then asks CdRomDriveCount,
 * which adds the real and the virtual count. Nothing is cached: each query that gets that far
 * reads the environment and the file system again.
 */
#include "platform/drive_type.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

int RealDriveCount()
{
    const char* real = std::getenv("TONVIK_REAL_DRIVES");
    if (real && std::string(real) == "0")
        return 0;
    int count = 0;
    std::error_code ec;
    // If /sys/block cannot be opened, ec takes the error and the loop has no entries, so the count
    // stays 0.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/block", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 2 && name.compare(0, 2, "sr") == 0)
            ++count;
    }
    return count;
}

int VirtualDriveCount()
{
    const char* list = std::getenv("TONVIK_VIRTUAL_DRIVES");
    if (!list)
        return 0;
    int count = 0;
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, ':')) {
        const std::string path = item.substr(0, item.find('?'));
        std::error_code ec;
        // An image that is not there yet is an empty drive, whose disc goes in
        // when the file appears.
        std::string type = std::filesystem::path(path).extension().string();
        for (char& c : type)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!path.empty() && (std::filesystem::is_regular_file(path, ec) ||
                              (!std::filesystem::exists(path, ec) && (type == ".cue" || type == ".bin" || type == ".raw"))))
            ++count;
    }
    return count;
}

} // namespace

int CdRomDriveCount()
{
    return RealDriveCount() + VirtualDriveCount();
}

uint32_t GetDriveTypeA(const std::string& RootPath)
{
    if (RootPath.size() < 2 || RootPath[1] != ':')
        return DRIVE_NO_ROOT_DIR;
    const char letter = char(std::toupper(static_cast<unsigned char>(RootPath[0])));
    if (letter < 'C' || letter > 'Z')
        return DRIVE_NO_ROOT_DIR;
    // With a count of 2, C (0) and D (1) are CD-ROM drives, while E (2) is no drive.
    return letter - 'C' < CdRomDriveCount() ? DRIVE_CDROM : DRIVE_NO_ROOT_DIR;
}
