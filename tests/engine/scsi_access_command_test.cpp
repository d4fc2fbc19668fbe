// Tonvik tests: the request blocks of the read command and the INQUIRY, byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/scsi_access.h"

namespace {

// Checks the SCSI request blocks that the builders fill for reads, INQUIRY, table of contents and
// CD-Text, and the device name taken from an INQUIRY reply. No request is sent: each test fills a
// block with 0xA5, calls one builder and compares fields and command bytes with literals. The read
// and name tests run over tables of cases; the others are single cases.
struct TReadCase {
    const char* Name;
    TReadMode Mode;
    int32_t Lba;
    uint16_t Count;
    uint8_t Lun;
    // Its size is also the CdbLen expected: 12 bytes for the 0xBE and 0xD4 forms, 10 for 0x3E.
    std::vector<uint8_t> Cdb;
    // Count * 2352 in full, even where the command bytes carry only part of the count or length.
    uint32_t DataLength;
};

class ReadCommand : public ::testing::TestWithParam<TReadCase> {};

TEST_P(ReadCommand, BuildsTheBlock)
{
    const TReadCase& c = GetParam();
    TSrbExecScsiCmd srb;
    std::memset(&srb, 0xA5, sizeof(srb)); // every byte not set must come out zero
    // Far smaller than the lengths asked for, which does no harm here because only its address is
    // compared.
    uint8_t buffer[4];
    BuildReadSrb(srb, buffer, c.Lba, c.Count, 3, 6, c.Lun, c.Mode);

    EXPECT_EQ(srb.Cmd, 2);
    EXPECT_EQ(srb.Status, 0);
    EXPECT_EQ(srb.HaId, 3);
    EXPECT_EQ(srb.Flags, 0x08);
    EXPECT_EQ(srb.Target, 6);
    EXPECT_EQ(srb.Lun, c.Lun);
    EXPECT_EQ(srb.BufLen, c.DataLength);
    EXPECT_EQ(srb.BufPointer, buffer);
    EXPECT_EQ(srb.SenseLen, 14);
    EXPECT_EQ(srb.PostProc, nullptr);
    // Fatal on a mismatch, since the padded comparison below would not show a wrong length.
    ASSERT_EQ(srb.CdbLen, c.Cdb.size());
    std::vector<uint8_t> cdb(srb.Cdb, srb.Cdb + sizeof(srb.Cdb));
    std::vector<uint8_t> expected = c.Cdb;
    // The bytes past the command are compared too, so a 10-byte command must leave zeros behind
    // it, not 0xA5.
    expected.resize(sizeof(srb.Cdb), 0);
    EXPECT_EQ(cdb, expected);
    for (uint8_t byte : srb.SenseArea)
        ASSERT_EQ(byte, 0);
}

// The 0x3E form sends a byte length modulo 65536: 27 sectors are 63504 (F8 10h), but 28 are 65856
// (1 01 40h), sent as 01 40h, while BufLen keeps 65856. Its LUN goes into the top three bits of
// byte 1: 5 gives A0h, and 9 keeps only its low bits, 1, giving 20h, though the Lun field stays 9.
// LBA -150 is FF FF FF 6Ah, of which 0xBE sends the low three bytes. Names become test name
// suffixes, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReadCommand,
    ::testing::Values(
        TReadCase{"ReadCd27AtLba300", rmReadCd, 300, 27, 0,
                  {0xBE, 0x04, 0x00, 0x00, 0x01, 0x2C, 0x00, 0x00, 0x1B, 0xF0, 0x00, 0x00}, 63504},
        TReadCase{"ReadCdHighByteNotSent", rmReadCd, 0x12ABCDEF, 1, 0,
                  {0xBE, 0x04, 0x00, 0xAB, 0xCD, 0xEF, 0x00, 0x00, 0x01, 0xF0, 0x00, 0x00}, 2352},
        TReadCase{"ReadCdNegativeLba", rmReadCd, -150, 1, 0,
                  {0xBE, 0x04, 0x00, 0xFF, 0xFF, 0x6A, 0x00, 0x00, 0x01, 0xF0, 0x00, 0x00}, 2352},
        TReadCase{"VendorCdda27AtLba300", rmVendorCdda, 300, 27, 0,
                  {0xD4, 0x00, 0x00, 0x00, 0x01, 0x2C, 0x00, 0x00, 0x00, 0x1B, 0x00, 0x00}, 63504},
        TReadCase{"VendorCddaCountLowByteOnly", rmVendorCdda, 0, 0x0102, 0,
                  {0xD4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}, 0x0102 * 2352},
        TReadCase{"ReadLong27", rmReadLong, 300, 27, 5,
                  {0x3E, 0xA0, 0x00, 0x00, 0x01, 0x2C, 0x00, 0xF8, 0x10, 0x00}, 63504},
        TReadCase{"ReadLong28WrapsModulo65536", rmReadLong, 300, 28, 0,
                  {0x3E, 0x00, 0x00, 0x00, 0x01, 0x2C, 0x00, 0x01, 0x40, 0x00}, 65856},
        TReadCase{"ReadLongLunLowThreeBits", rmReadLong, 0, 1, 9,
                  {0x3E, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x30, 0x00}, 2352}),
    [](const ::testing::TestParamInfo<TReadCase>& Info) { return std::string(Info.param.Name); });

TEST(InquiryCommand, AsksForThirtySixBytes)
{
    TSrbExecScsiCmd srb;
    std::memset(&srb, 0xA5, sizeof(srb));
    uint8_t reply[36];
    BuildInquirySrb(srb, reply, 1, 2, 3);
    EXPECT_EQ(srb.Cmd, 2);
    EXPECT_EQ(srb.Flags, 0x08);
    EXPECT_EQ(srb.HaId, 1);
    EXPECT_EQ(srb.Target, 2);
    EXPECT_EQ(srb.Lun, 3);
    EXPECT_EQ(srb.BufLen, 36u);
    EXPECT_EQ(srb.BufPointer, reply);
    EXPECT_EQ(srb.SenseLen, 14);
    EXPECT_EQ(srb.CdbLen, 6);
    std::vector<uint8_t> cdb(srb.Cdb, srb.Cdb + 16);
    // Byte 4 is the allocation length, 24h = 36, matching BufLen. The LUN 3 shows only in the
    // block's field; byte 1 stays 0.
    EXPECT_EQ(cdb, (std::vector<uint8_t>{0x12, 0, 0, 0, 0x24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Byte 1 being 0 leaves the MSF bit clear, which is what asks for block addresses instead of
// minutes, seconds and frames.
TEST(TocCommand, AsksForTheWholeTableWithBlockAddresses)
{
    TSrbExecScsiCmd srb;
    std::memset(&srb, 0xA5, sizeof(srb));
    uint8_t reply[TocReplySize];
    BuildTocSrb(srb, reply, 1, 2, 3);
    EXPECT_EQ(srb.Cmd, 2);
    EXPECT_EQ(srb.Flags, 0x08);
    EXPECT_EQ(srb.HaId, 1);
    EXPECT_EQ(srb.Target, 2);
    EXPECT_EQ(srb.Lun, 3);
    EXPECT_EQ(srb.BufLen, 804u);
    EXPECT_EQ(srb.BufPointer, reply);
    EXPECT_EQ(srb.CdbLen, 10);
    // Format 0 from track 1, 804 bytes (03 24h) of room.
    std::vector<uint8_t> cdb(srb.Cdb, srb.Cdb + 16);
    EXPECT_EQ(cdb, (std::vector<uint8_t>{0x43, 0, 0, 0, 0, 0, 1, 0x03, 0x24, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(TocCommand, AsksForTheCdTextPacksWithTheGivenRoom)
{
    TSrbExecScsiCmd srb;
    std::memset(&srb, 0xA5, sizeof(srb));
    uint8_t reply[4];
    // The two bytes of 0x1234 differ, so a swapped order or a dropped high byte would show in the
    // command.
    BuildCdTextSrb(srb, reply, 0x1234, 1, 2, 3);
    EXPECT_EQ(srb.Cmd, 2);
    EXPECT_EQ(srb.Flags, 0x08);
    EXPECT_EQ(srb.HaId, 1);
    EXPECT_EQ(srb.Target, 2);
    EXPECT_EQ(srb.Lun, 3);
    EXPECT_EQ(srb.BufLen, 0x1234u);
    EXPECT_EQ(srb.BufPointer, reply);
    EXPECT_EQ(srb.CdbLen, 10);
    // Format 5, no track, the allocation length big-endian.
    std::vector<uint8_t> cdb(srb.Cdb, srb.Cdb + 16);
    EXPECT_EQ(cdb, (std::vector<uint8_t>{0x43, 0, 0x05, 0, 0, 0, 0, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0}));
}

// Vendor and Product must fill their 8 and 16 bytes exactly, as the test copies that many without
// looking for a terminator.
struct TNameCase {
    const char* Vendor; // 8 bytes
    const char* Product; // 16 bytes
    const char* Name;
};

class DeviceName : public ::testing::TestWithParam<TNameCase> {};

TEST_P(DeviceName, IsTrimmedVendorSpaceProduct)
{
    uint8_t reply[36] = {};
    std::memset(reply + 32, 'R', 4); // the revision must not leak into the name
    // memcpy carries embedded NULs across and adds no terminator, so a full vendor field runs
    // straight into the product.
    std::memcpy(reply + 8, GetParam().Vendor, 8);
    std::memcpy(reply + 16, GetParam().Product, 16);
    EXPECT_EQ(DeviceNameFromInquiry(reply), GetParam().Name);
}

// In the second case the vendor ends at its NUL, dropping CDE, and the product loses its outer
// blanks and the 01h but keeps the inner tab. Two empty fields still leave the joining space.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceName,
    ::testing::Values(TNameCase{"ACME    ", "Spinner 3000    ", "ACME Spinner 3000"},
                      TNameCase{"  AB\0CDE", " X\tY  \x01         ", "AB X\tY"},
                      TNameCase{"VENDORXY", "PRODUCT-SIXTEEN!", "VENDORXY PRODUCT-SIXTEEN!"},
                      TNameCase{"\0\0\0\0\0\0\0\0", "                ", " "}));

} // namespace
