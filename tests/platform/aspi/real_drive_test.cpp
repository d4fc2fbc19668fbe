// Tonvik tests: the SG_IO request for a block, and the block after SG_IO.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/aspi/real_drive.h"

namespace {

// Checks the translation between an ASPI command block and the kernel's SG_IO request, both ways
// and without sending anything. ReadBlock makes a READ CD block, MakeSgIoRequest turns it into a
// request, a test writes into that request what the kernel would have left there, and
// FinishFromSgIo brings the outcome back into the block. The request points at the block's own CDB
// and at the sense array passed in, so both have to outlive it. The last test runs a TRealDrive on
// a node that does not exist.
TSrbExecScsiCmd ReadBlock(uint8_t* Buffer, uint32_t Length)
{
    TSrbExecScsiCmd srb = {};
    srb.Cmd = SC_EXEC_SCSI_CMD;
    srb.Flags = SRB_DIR_IN | SRB_EVENT_NOTIFY;
    srb.BufLen = Length;
    srb.BufPointer = Buffer;
    srb.SenseLen = SENSE_LEN;
    srb.CdbLen = 12;
    srb.Cdb[0] = 0xBE;
    return srb;
}

TEST(SgIoRequest, ReadTakesDataInWithSenseAndTimeout)
{
    uint8_t buffer[16], sense[SENSE_AREA_LEN];
    // 63504 bytes are 27 sectors of 2352. The buffer has only 16, which does no harm as the
    // request is built here but never sent.
    TSrbExecScsiCmd srb = ReadBlock(buffer, 63504);
    sg_io_hdr_t request = MakeSgIoRequest(srb, sense);
    EXPECT_EQ(request.interface_id, 'S');
    EXPECT_EQ(request.dxfer_direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(request.cmd_len, 12);
    EXPECT_EQ(request.cmdp, srb.Cdb);
    EXPECT_EQ(request.dxfer_len, 63504u);
    EXPECT_EQ(request.dxferp, buffer);
    // 14 bytes of fixed-format sense reach just far enough for the additional sense code in byte
    // 12 and its qualifier in byte 13.
    EXPECT_EQ(request.mx_sb_len, 14);
    EXPECT_EQ(request.sbp, sense);
    EXPECT_EQ(request.timeout, RealDriveTimeoutMs);
}

TEST(SgIoRequest, NoDataMeansNoTransfer)
{
    uint8_t sense[SENSE_AREA_LEN];
    // ReadBlock still sets SRB_DIR_IN, so it is the zero length, not the flag, that has to turn
    // the direction into SG_DXFER_NONE.
    TSrbExecScsiCmd srb = ReadBlock(nullptr, 0);
    srb.CdbLen = 6;
    srb.Cdb[0] = 0x00;
    sg_io_hdr_t request = MakeSgIoRequest(srb, sense);
    EXPECT_EQ(request.dxfer_direction, SG_DXFER_NONE);
    EXPECT_EQ(request.dxfer_len, 0u);
    EXPECT_EQ(request.cmd_len, 6);
}

TEST(SgIoOutcome, SuccessCheckConditionAndIoctlFailure)
{
    // Fixed-format sense: key 5 in byte 2, additional length 10 in byte 7, additional sense code
    // 0x21 in byte 12. It is there from the start, but counts only once the request reports a
    // check condition.
    uint8_t buffer[16], sense[SENSE_AREA_LEN] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x21, 0};
    TSrbExecScsiCmd srb = ReadBlock(buffer, sizeof(buffer));
    sg_io_hdr_t request = MakeSgIoRequest(srb, sense);

    FinishFromSgIo(srb, request, 0);
    EXPECT_EQ(srb.Status, SS_COMP);

    request.status = 0x02; // check condition
    request.driver_status = 0x08;
    request.info = SG_INFO_CHECK;
    request.sb_len_wr = 14;
    FinishFromSgIo(srb, request, 0);
    EXPECT_EQ(srb.Status, SS_ERR);
    EXPECT_EQ(srb.TargetStat, 0x02);
    EXPECT_EQ(srb.SenseArea[2], 0x05);
    EXPECT_EQ(srb.SenseArea[12], 0x21);

    // Block and request are built afresh because the old ones still carry the check condition.
    // With clean status fields, the result of -1 alone has to make the block fail.
    srb = ReadBlock(buffer, sizeof(buffer));
    request = MakeSgIoRequest(srb, sense);
    FinishFromSgIo(srb, request, -1);
    EXPECT_EQ(srb.Status, SS_ERR);
}

// How FinishFromSgIo reads what the kernel wrote.
struct TOutcomeCase {
    const char* Name;
    uint8_t Operation;
    // The errno matters when the result is -1: ENODEV and ENXIO mean the drive is gone, EIO is a
    // plain error.
    int IoctlResult, IoctlError;
    unsigned char Status;
    unsigned short HostStatus, DriverStatus;
    unsigned Info;
    // Bytes that did not arrive. It may exceed the 16-byte buffer of the test, since
    // FinishFromSgIo gets the number alone and no data moves.
    int Resid;
    uint8_t SrbStatus, HaStat;
};

class SgIoOutcomeTable : public ::testing::TestWithParam<TOutcomeCase> {};

TEST_P(SgIoOutcomeTable, GivesTheBlocksStatus)
{
    const TOutcomeCase& c = GetParam();
    uint8_t buffer[16], sense[SENSE_AREA_LEN] = {};
    TSrbExecScsiCmd srb = ReadBlock(buffer, sizeof(buffer));
    // The operation decides what a residual means: 2352 missing bytes fail a READ CD, while 60
    // missing bytes of an INQUIRY are only unused room.
    srb.Cdb[0] = c.Operation;
    sg_io_hdr_t request = MakeSgIoRequest(srb, sense);
    request.status = c.Status;
    request.host_status = c.HostStatus;
    request.driver_status = c.DriverStatus;
    request.info = c.Info;
    request.resid = c.Resid;
    FinishFromSgIo(srb, request, c.IoctlResult, c.IoctlError);
    EXPECT_EQ(srb.Status, c.SrbStatus);
    // After a failed call there is no host status to translate, so the 0 in those rows is a filler
    // and is not compared.
    if (c.IoctlResult == 0) {
        EXPECT_EQ(srb.HaStat, c.HaStat);
    }
}

// The rows also fix which cause wins when several fields are set. TimedOut has a residual of 16,
// the whole buffer, yet must give HASTAT_COMMAND_TIMEOUT and not HASTAT_DO_DU; CheckCondition has
// the same residual and keeps HASTAT_OK, because the sense data explains the failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, SgIoOutcomeTable,
    ::testing::Values(
        TOutcomeCase{"WholeRead", 0xBE, 0, 0, 0, 0, 0, 0, 0, SS_COMP, HASTAT_OK},
        // A read cut short with good status left stale bytes in the buffer.
        TOutcomeCase{"ShortReadCd", 0xBE, 0, 0, 0, 0, 0, 0, 2352, SS_ERR, HASTAT_DO_DU},
        TOutcomeCase{"ShortVendorRead", 0xD4, 0, 0, 0, 0, 0, 0, 2, SS_ERR, HASTAT_DO_DU},
        TOutcomeCase{"ShortReadLong", 0x3E, 0, 0, 0, 0, 0, 0, 100, SS_ERR, HASTAT_DO_DU},
        TOutcomeCase{"ShortRead10", 0x28, 0, 0, 0, 0, 0, 0, 2048, SS_ERR, HASTAT_DO_DU},
        // A reply shorter than the room given is a whole answer.
        TOutcomeCase{"ShortInquiry", 0x12, 0, 0, 0, 0, 0, 0, 60, SS_COMP, HASTAT_OK},
        TOutcomeCase{"ShortTableOfContents", 0x43, 0, 0, 0, 0, 0, 0, 780, SS_COMP, HASTAT_OK},
        TOutcomeCase{"TimedOut", 0xBE, 0, 0, 0, DidTimeOut, 0, SG_INFO_CHECK, 16, SS_ERR, HASTAT_COMMAND_TIMEOUT},
        TOutcomeCase{"NoConnection", 0xBE, 0, 0, 0, DidNoConnect, 0, SG_INFO_CHECK, 16, SS_ERR, HASTAT_SEL_TO},
        TOutcomeCase{"BusReset", 0xBE, 0, 0, 0, DidReset, 0, SG_INFO_CHECK, 16, SS_ERR, HASTAT_BUS_RESET},
        TOutcomeCase{"OtherHostFault", 0xBE, 0, 0, 0, DidError, 0, SG_INFO_CHECK, 16, SS_ERR, HASTAT_PHASE_ERR},
        TOutcomeCase{"CheckCondition", 0xBE, 0, 0, 2, 0, DriverSense, SG_INFO_CHECK, 16, SS_ERR, HASTAT_OK},
        TOutcomeCase{"CallFailed", 0xBE, -1, EIO, 0, 0, 0, 0, 0, SS_ERR, 0},
        TOutcomeCase{"DriveGone", 0xBE, -1, ENODEV, 0, 0, 0, 0, 0, SS_NO_DEVICE, 0},
        TOutcomeCase{"DriveGoneNoSuchAddress", 0xBE, -1, ENXIO, 0, 0, 0, 0, 0, SS_NO_DEVICE, 0}),
    [](const ::testing::TestParamInfo<TOutcomeCase>& Info) { return std::string(Info.param.Name); });

TEST(RealDrive, OpenErrorsSayWhatToDo)
{
    EXPECT_NE(DescribeOpenError("/dev/sr0", EACCES).find("cdrom group"), std::string::npos);
    EXPECT_NE(DescribeOpenError("/dev/sr0", EACCES).find("/dev/sr0"), std::string::npos);
    EXPECT_NE(DescribeOpenError("", ENODEV).find("sr_mod"), std::string::npos);

    // A drive whose node cannot be opened still gives the scan its name, but no data.
    TSysfsCdDevice missing;
    missing.DeviceNode = "/nonexistent/sr0";
    missing.Vendor = "ACME";
    missing.Model = "Spinner";
    TRealDrive drive(missing);
    uint8_t reply[36] = {};
    TSrbExecScsiCmd inquiry = ReadBlock(reply, 36);
    inquiry.Cdb[0] = 0x12;
    drive.Execute(inquiry);
    EXPECT_EQ(inquiry.Status, SS_COMP);
    // An INQUIRY reply holds the vendor in bytes 8 to 15 and the product in 16 to 31, padded with
    // spaces: "ACME" fills up to 8 characters, "Spinner" to 16, together the 24 compared.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply + 8), 24), "ACME    Spinner         ");
    EXPECT_EQ(drive.OpenError(), ENOENT);

    uint8_t data[2352];
    TSrbExecScsiCmd read = ReadBlock(data, sizeof(data));
    drive.Execute(read);
    EXPECT_NE(read.Status, SS_COMP);
}

} // namespace
