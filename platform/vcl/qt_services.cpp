#include "platform/vcl/qt_services.h"

#include "platform/vcl/list_dialog.h"
#include "platform/vcl/setup_dialog.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

void TQtDialogService::MessageBox(const std::string& Text, const std::string& Title, TMsgIcon Icon)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    if (Icon == TMsgIcon::Error)
        icon = QMessageBox::Critical;
    else if (Icon == TMsgIcon::Warning)
        icon = QMessageBox::Warning;
    QMessageBox box(icon, QString::fromStdString(Title), QString::fromStdString(Text), QMessageBox::Ok, nullptr);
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
