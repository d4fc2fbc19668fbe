// Tonvik: the drive types of drive letters, as the player's start-up asks them.
#pragma once

#include <cstdint>
#include <string>

// The answers of the drive-type query.
constexpr uint32_t DRIVE_UNKNOWN = 0;
constexpr uint32_t DRIVE_NO_ROOT_DIR = 1;
constexpr uint32_t DRIVE_REMOVABLE = 2;
constexpr uint32_t DRIVE_FIXED = 3;
constexpr uint32_t DRIVE_REMOTE = 4;
constexpr uint32_t DRIVE_CDROM = 5;
constexpr uint32_t DRIVE_RAMDISK = 6;

// Linux has no drive letters. Here the letters C to Z stand for the CD-ROM
// drives the system has, in order: the real ones (/sys/block/sr*, left out
// when TONVIK_REAL_DRIVES is 0), then one for each disc image named in
// TONVIK_VIRTUAL_DRIVES that exists (paths separated by ':', options after
// '?'). A letter beyond them, and A and B, are no drive.
uint32_t GetDriveTypeA(const std::string& RootPath);

// The number of CD-ROM drives the letters stand for.
int CdRomDriveCount();
