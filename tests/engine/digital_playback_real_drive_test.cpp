// Tests of whole playbacks from a drive of the machine: the real engine reads
// through the SCSI layer and the library's real-drive path (sysfs scan, device
// node, SG_IO) from the emulated machine of the library's test build, into the
// capture device, and the capture is compared byte for byte with the disc.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <thread>

#include "engine/scsi_access.h"
#include "tests/engine/digital_playback_support.h"
#include "tests/engine/playback_disc.h"
#include "tests/platform/aspi/emulated_aspi.h"

namespace {

class RealDrivePlayback : public EngineFixture {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadPlaybackDisc(77, 80, Disc)); }
    static void TearDownTestSuite() { Disc.Image.clear(); }
    void SetUp() override
    {
        EngineFixture::SetUp();
        Aspi = std::make_unique<TEmulatedAspi>(EMULATED_ASPI);
    }
    void TearDown() override
    {
        EngineFixture::TearDown();
        FinalizeAspi();
        Aspi.reset();
        setenv("TONVIK_REAL_DRIVES", "0", 1);
    }

    // The demo disc in the machine's only drive, /dev/sr0 at 1:0:0:0, with the
    // virtual drive's Options after "?" and the open error given; selects it.
    void UseDrive(const std::string& Options, int OpenError = 0)
    {
        Aspi->AddDrive(1, 0, 0, 0, "sr0", Disc.Cue + "?" + Options, OpenError);
        setenv("TONVIK_REAL_DRIVES", "1", 1);
        unsetenv("TONVIK_VIRTUAL_DRIVES");
        InitializeAspiFrom(Aspi->Path());
        ASSERT_EQ(CdDeviceCount, 1) << AspiLastError();
        SelectCdDevice(CdDeviceList[0].Host, CdDeviceList[0].Target, CdDeviceList[0].Lun);
    }

    static inline TPlaybackDisc Disc;
    std::unique_ptr<TEmulatedAspi> Aspi;
};

struct TRealDriveCase {
    const char* Name;
    const char* Options;
    int JitterMin, JitterMax;
    TSgFault Fault;
    double Probability;
    int Count;
    int CallError;
    const char* Error; // AspiLastError after the last failed read
};

class RealDrivePlaybackEndToEnd : public RealDrivePlayback,
                                  public ::testing::WithParamInterface<TRealDriveCase> {};

// Every failed read is read again, so faults cost time but never a sample.
TEST_P(RealDrivePlaybackEndToEnd, TheCaptureIsOneUnbrokenStretchOfTheDisc)
{
    const TRealDriveCase& Case = GetParam();
    constexpr int Seconds = 25;
    UseDrive(Case.Options);
    Aspi->SetFault("sr0", Case.Fault, Case.Probability, Case.Count, Case.CallError);
    const uint64_t FailedSearches = ReaderStatistics.FailedSearches;
    const uint64_t Searches = ReaderStatistics.Searches;
    const uint64_t FailedReads = ReaderStatistics.FailedReads;
    SetAspiLastError("");
    Play();
    ASSERT_EQ(PlayerState, psBuffering);
    for (int Second = 0; Second < Seconds; ++Second)
        RunSecond(true);
    EXPECT_EQ(PlayerState, psPlaying);
    Stop();
    ASSERT_TRUE(ReadingThread->WaitForEnd(10000));

    int64_t Start = 0;
    const auto Played = Device->Captured();
    EXPECT_TRUE(IsOneStretch(Disc.Image, Played, -Case.JitterMax, -Case.JitterMin, Start));
    EXPECT_GE(Played.size(), static_cast<size_t>(Seconds - 4) * BytesPerSecond);
    EXPECT_GT(ReaderStatistics.Searches - Searches, 20u);
    EXPECT_EQ(ReaderStatistics.FailedSearches - FailedSearches, 0u);
    EXPECT_EQ(SyncState, -1);

    // Each read that failed did so by a fault the drive gave (faults also
    // hit the questions whether the disc is there), and was read again.
    const TEmulatedCounters Counters = Aspi->Counters("sr0");
    EXPECT_LE(ReaderStatistics.FailedReads - FailedReads, static_cast<uint64_t>(Counters.Faults));
    if (Case.Fault != sfNone) {
        EXPECT_GT(Counters.Faults, 0);
    }
    EXPECT_EQ(AspiLastError(), Case.Error);
    EXPECT_EQ(Counters.Opens, 1);
}

// Jitter ranges the search follows: a read starts at most 6 bytes later than
// the one before.
INSTANTIATE_TEST_SUITE_P(
    Drives, RealDrivePlaybackEndToEnd,
    ::testing::Values(
        TRealDriveCase{"Exact", "", 0, 0, sfNone, 0, -1, 0, ""},
        TRealDriveCase{"LateByUpTo6", "jitter=-6..0&seed=1", -6, 0, sfNone, 0, -1, 0, ""},
        TRealDriveCase{"EarlyBy100", "jitter=100..106&seed=2", 100, 106, sfNone, 0, -1, 0, ""},
        TRealDriveCase{"MediumErrors", "jitter=0..6&seed=3", 0, 6, sfMediumError, 0.1, -1, 0, "4"},
        // Half a read with good status: only resid tells; appending it would
        // put stale bytes from the read before into the sound.
        TRealDriveCase{"ShortTransfers", "jitter=-6..0&seed=4", -6, 0, sfShortTransfer, 0.1, -1, 0, "4"},
        TRealDriveCase{"TimeOuts", "jitter=0..6&seed=5", 0, 6, sfTimeOut, 0.05, -1, 0, "4"},
        TRealDriveCase{"FailingCalls", "seed=6", 0, 0, sfCallFails, 0.05, -1, EIO, "4"},
        // A drive still spinning up.
        TRealDriveCase{"NotReadyAtFirst", "jitter=0..6&seed=7", 0, 6, sfNotReady, 1, 12, 0, "4"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(RealDrivePlayback, ADriveThatCannotBeOpenedReadsNothingAndThePlayerGivesUp)
{
    UnreadableGiveUpMs = 2000;
    UseDrive("", EACCES);
    Play();
    ASSERT_TRUE(WaitFor([&] { return AspiLastError() == std::to_string(SS_NO_DEVICE); }, 20000));
    EXPECT_EQ(NextSector, 0);
    EXPECT_EQ(BytesBuffered, 0);
    EXPECT_EQ(Aspi->Counters("sr0").Commands, 0);
    TReadingThread* Reader = ReadingThread.get();
    for (int Second = 0; Second < 20 && PlayerState != psStopped; ++Second)
        RunSecond(false, 500);
    EXPECT_EQ(PlayerState, psStopped);
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Text, "The disc cannot be read.");
    EXPECT_TRUE(Reader->WaitForEnd(5000));
}

} // namespace
