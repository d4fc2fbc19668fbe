// Tonvik: what the system menu and the caption keys do beyond the window
// itself: the drive's state for the user, the command log, the sound mixer,
// and the settings they keep.
#pragma once

#include "engine/disc_layout.h"
#include "engine/scsi_access.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TSettingsKey;

// The folder of the player's own state: $XDG_STATE_HOME/tonvik, or
// ~/.local/state/tonvik when that is not set (or not an absolute path).
std::string StateFolder();

// One line for a command and its outcome, e.g.
// "0:1:0 READ CD (BEh) lba=150 count=27, 63504 bytes: ok" or
// "... : failed, status 4, sense 2/3A/00".
std::string DescribeScsiCommand(const TScsiCommandRecord& Record);

// The command log of the debug mode: every command sent to a drive, by any
// thread, one line each, appended to CommandLogPath() while it is on.
// StartCommandLog creates the folder and opens the file; on failure it says
// why in Error and stays off. Main thread.
bool StartCommandLog(std::string& Error);
// Any thread. Adds a line of the player's own (the titles' look-up) to the
// log while it is on.
void WriteDebugLine(const std::string& Line);
void StopCommandLog();
bool CommandLogOn();
std::string CommandLogPath();

// The desktop's sound mixer: the first of pavucontrol, pwvucontrol,
// gnome-control-center (sound page) and systemsettings (its sound module)
// found in the folders of SearchPath (a PATH value).
struct TMixerCommand {
    std::string Program; // the full path found
    std::vector<std::string> Arguments;
};
std::optional<TMixerCommand> FindSoundMixer(const std::string& SearchPath);
// Starts the mixer found on PATH, detached from the player. Empty when it
// started; else the text of the box that says why not.
std::string StartSoundMixer();

// The table of contents of the disc in Device, for the menu: read now when
// the drive is free (the look-up of discs holds it only for a moment), else,
// while a reader plays from it, the table that reader made known.
struct TDiscLook {
    bool Read = false;   // Toc holds the disc's table
    bool NoDisc = false; // the drive said it has no disc
    TDiscToc Toc;
    std::string Failure; // why not, when neither
};
TDiscLook LookAtDisc(const TCdDevice& Device, bool ReaderHoldsDrive);

// The texts of the boxes. The last error of the titles' look-up, when there
// is one, is told below the SCSI layer's.
void SetLastTitlesError(const std::string& Error);
std::string LastErrorText();
std::string LastCommandText();
// Minutes and seconds of Sectors (75 a second), "mm:ss".
std::string FormatDiscTime(int32_t Sectors);

// The reading speed the user chose (kB/s: 706 quiet 4x, MaxReadSpeed the
// drive's fastest) and the window's stay-on-top choice, kept in the settings
// beside "DefaultSCSIId" as "ReadSpeed" and "AlwaysOnTop".
extern uint16_t ChosenReadSpeed;
// Main thread. Hands the chosen speed to the reader's setting unless a reader
// runs; then it takes effect with a later playback.
void ApplyChosenReadSpeed(bool ReaderRuns);
void ReadMenuSettings(const TSettingsKey& Key, bool& AlwaysOnTop);
bool WriteMenuSettings(TSettingsKey& Key, bool AlwaysOnTop);
