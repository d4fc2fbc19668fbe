// Tonvik: the stored settings of the user, one key of integer values.
#pragma once

#include <QString>
#include <memory>

class QSettings;

// One key of the user's settings, opened like a registry key: the settings of
// Organisation/Application (on Linux an INI file under the user's config
// folder, on Windows HKEY_CURRENT_USER\Software\Organisation\Application) and
// a group in them. Opening creates the place where the settings live when it
// is missing and fails when it cannot be created or read.
class TSettingsKey {
public:
    TSettingsKey(const QString& Organisation, const QString& Application);
    ~TSettingsKey();

    // Opens Group, creating the settings' folder when it is missing. False when
    // the settings can be neither read nor created there.
    bool OpenKey(const QString& Group);
    // Reads Name as an integer; false when it is missing or not an integer.
    bool ReadInteger(const QString& Name, int& Value) const;
    // Reads Name as a text; false when it is missing.
    bool ReadString(const QString& Name, QString& Value) const;
    // Writes Name and puts it to storage at once; false when storing failed.
    bool WriteInteger(const QString& Name, int Value);
    void CloseKey();

    // Where the settings are kept (a file name on Linux).
    QString Location() const;

private:
    QString FOrganisation;
    QString FApplication;
    std::unique_ptr<QSettings> FSettings;
};
