#include "VarnokApplication.h"

#include "Dialogs.h"

#include <exception>

namespace varnok {

QString ErrorReportText(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

namespace {
void ShowErrorReport(const QString& message)
{
    dialogs::ShowMessage(QApplication::activeWindow(), QMessageBox::Critical, kApplicationTitle,
                         ErrorReportText(message));
}
}  // namespace

// The one net of the application: the window's handlers and, as the outer
// net, QApplication::notify both go through it.
void RunReportingErrors(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        ShowErrorReport(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowErrorReport(QStringLiteral("Невідома помилка"));
    }
}

VarnokApplication::VarnokApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool VarnokApplication::notify(QObject* receiver, QEvent* event)
{
    // Two captures fit std::function's own storage: no allocation per event.
    struct Delivery {
        QObject* receiver;
        QEvent* event;
        bool handled;
    } delivery{receiver, event, false};
    RunReportingErrors([this, &delivery] {
        delivery.handled = QApplication::notify(delivery.receiver, delivery.event);
    });
    return delivery.handled;
}

}  // namespace varnok
