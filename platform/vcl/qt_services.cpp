#include "platform/vcl/qt_services.h"

#include "platform/vcl/list_dialog.h"
#include "platform/vcl/setup_dialog.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <QTranslator>

void TQtDialogService::MessageBox(const std::string& Text, const std::string& Title, TMsgIcon Icon)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    if (Icon == TMsgIcon::Error)
        icon = QMessageBox::Critical;
    else if (Icon == TMsgIcon::Warning)
        icon = QMessageBox::Warning;
    // A text marked for translation where Qt is not at hand is translated
    // here; a text translated already, or made with numbers, is not found
    // among the sources and shows as it is.
    const auto translated = [](const std::string& Source) {
        return QCoreApplication::translate("Messages", Source.c_str());
    };
    QMessageBox box(icon, translated(Title), translated(Text), QMessageBox::Ok, nullptr);
    box.exec();
}

void TQtDialogService::PictureBox(const std::string& Text, const std::string& Title, const std::string& PicturePath)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(Title), QString::fromStdString(Text), QMessageBox::Ok,
                    nullptr);
    // A picture that cannot be read leaves the box without one.
    const QPixmap Picture(QString::fromStdString(PicturePath));
    if (!Picture.isNull())
        box.setIconPixmap(Picture.scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    box.exec();
}

bool TQtDialogService::SetupDialog(TSetupChoices& Choices)
{
    TSetupDialog Dialog(Choices);
    if (Dialog.exec() != QDialog::Accepted)
        return false;
    Choices = Dialog.Choices();
    return true;
}

int TQtDialogService::ListDialog(const TListChoice& List)
{
    TListDialog Dialog(List);
    if (Dialog.exec() != QDialog::Accepted)
        return -1;
    return Dialog.Chosen();
}

void TQtDialogService::RequestApplicationEnd()
{
    FEndRequested = true;
    // Quits a running loop at once; a loop that starts later finds the quit
    // waiting among its first events.
    QCoreApplication::exit(0);
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
}

std::vector<std::unique_ptr<QTranslator>> InstallTranslations(const QLocale& Locale, const QString& Name)
{
    std::vector<std::unique_ptr<QTranslator>> Installed;
    const auto install = [&](const QString& File, const QString& Folder) {
        auto Translator = std::make_unique<QTranslator>();
        // QTranslator tries each of the locale's UI languages in turn
        // (LANGUAGE's list first, as Qt reads the environment), then gives up.
        if (!Translator->load(Locale, File, QStringLiteral("_"), Folder) ||
            !QCoreApplication::installTranslator(Translator.get()))
            return false;
        Installed.push_back(std::move(Translator));
        return true;
    };
    // Qt's own texts only along with a translation of the program's, so that
    // an English player has no Russian buttons because Qt has them.
    if (install(Name, QStringLiteral(":/i18n")))
        install(QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return Installed;
}

void TQtMainThreadPoster::Post(std::function<void()> Work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(Work), Qt::QueuedConnection);
}

void Desktop::SetClipboardText(const std::string& Text)
{
    QClipboard* Clipboard = QGuiApplication::clipboard();
    const QString Value = QString::fromStdString(Text);
    Clipboard->setText(Value);
    if (Clipboard->supportsSelection())
        Clipboard->setText(Value, QClipboard::Selection);
}

std::string Desktop::FindExecutable(const std::string& Name, const std::string& SearchPath)
{
    const QStringList Folders = QString::fromStdString(SearchPath).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // No folders would make Qt search the system's own PATH instead.
    if (Folders.isEmpty())
        return {};
    return QStandardPaths::findExecutable(QString::fromStdString(Name), Folders).toStdString();
}

bool Desktop::StartDetached(const std::string& Program, const std::vector<std::string>& Arguments)
{
    QStringList List;
    for (const std::string& Argument : Arguments)
        List << QString::fromStdString(Argument);
    return QProcess::startDetached(QString::fromStdString(Program), List);
}

bool Desktop::OpenUrl(const std::string& Url)
{
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(Url), QUrl::StrictMode));
}
