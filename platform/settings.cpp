#include "platform/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

TSettingsKey::TSettingsKey(const QString& Organisation, const QString& Application)
    : FOrganisation(Organisation), FApplication(Application)
{
}

TSettingsKey::~TSettingsKey()
{
    CloseKey();
}

QString TSettingsKey::Location() const
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, FOrganisation, FApplication).fileName();
}

bool TSettingsKey::OpenKey(const QString& Group)
{
    CloseKey();
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, FOrganisation,
                                                FApplication);
    if (settings->status() != QSettings::NoError)
        return false;
    // A registry key is created when it is missing; the counterpart for a
    // settings file is its folder. The file itself appears with the first write.
    const QFileInfo file(settings->fileName());
    if (file.isAbsolute()) {
        if (!QDir().mkpath(file.absolutePath()))
            return false;
        if (file.exists() && (!file.isFile() || !file.isReadable()))
            return false;
    }
    settings->beginGroup(Group);
    FSettings = std::move(settings);
    return true;
}

bool TSettingsKey::ReadInteger(const QString& Name, int& Value) const
{
    if (!FSettings)
        return false;
    const QVariant v = FSettings->value(Name);
    if (!v.isValid())
        return false;
    bool ok = false;
    const int i = v.toString().trimmed().toInt(&ok);
    if (!ok)
        return false;
    Value = i;
    return true;
}

bool TSettingsKey::ReadString(const QString& Name, QString& Value) const
{
    if (!FSettings)
        return false;
    const QVariant v = FSettings->value(Name);
    if (!v.isValid())
        return false;
    Value = v.toString();
    return true;
}

bool TSettingsKey::WriteInteger(const QString& Name, int Value)
{
    if (!FSettings)
        return false;
    FSettings->setValue(Name, Value);
    FSettings->sync();
    // Only an access error means the value did not reach storage. A format
    // error comes from reading an old file that could not be parsed, which
    // the write has just replaced with a readable one.
    return FSettings->status() != QSettings::AccessError;
}

void TSettingsKey::CloseKey()
{
    FSettings.reset();
}
