#include "platform/vcl/qt_services.h"

#include "platform/vcl/setup_dialog.h"

#include <QCoreApplication>
#include <QMessageBox>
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

bool TQtDialogService::SetupDialog(TSetupChoices& Choices)
{
    TSetupDialog Dialog(Choices);
    if (Dialog.exec() != QDialog::Accepted)
        return false;
    Choices = Dialog.Choices();
    return true;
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
