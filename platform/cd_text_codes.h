// Tonvik: what the drive side and the player side of CD-Text share: the check
// word of a pack and the UTF-8 the text is turned into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The check word of a pack: CRC-16 (CCITT polynomial 0x1021, starting from
// zero) of its first 16 bytes, stored inverted and big-endian in bytes 16 and 17.
inline uint16_t CdTextPackCrc(const uint8_t* Pack)
{
    uint16_t Crc = 0;
    for (size_t i = 0; i < 16; ++i) {
        Crc ^= static_cast<uint16_t>(Pack[i] << 8);
        for (int Bit = 0; Bit < 8; ++Bit)
            Crc = (Crc & 0x8000) != 0 ? static_cast<uint16_t>((Crc << 1) ^ 0x1021) : static_cast<uint16_t>(Crc << 1);
    }
    return static_cast<uint16_t>(~Crc);
}

// Appends the code point Code to Out as UTF-8.
inline void AppendUtf8(std::string& Out, char32_t Code)
{
    if (Code < 0x80) {
        Out += static_cast<char>(Code);
    } else if (Code < 0x800) {
        Out += static_cast<char>(0xC0 | (Code >> 6));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        Out += static_cast<char>(0xE0 | (Code >> 12));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (Code >> 18));
        Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
}
