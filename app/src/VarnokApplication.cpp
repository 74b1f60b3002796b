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
} // namespace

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
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowErrorReport(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowErrorReport(QStringLiteral("Невідома помилка"));
    }
    return false;
}

} // namespace varnok
