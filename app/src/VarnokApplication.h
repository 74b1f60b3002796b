#pragma once

#include <QApplication>
#include <QString>

#include <functional>

namespace varnok {

inline const QString kApplicationTitle =
    QStringLiteral("Декодування файлів зі списками на зарахування пенсій");

// The text of the general error report: the message, with a full stop added
// when its last character's code lies above that of the full stop.
QString ErrorReportText(const QString& message);

// Runs a handler of the window. An exception that escapes it goes to the
// general error report right here, without unwinding through the toolkit's
// own frames, which are not built to pass exceptions on.
void RunReportingErrors(const std::function<void()>& handler);

// The application with the general error report: an exception that escapes an
// event handler is shown in a modal box and the message loop goes on.
class VarnokApplication : public QApplication {
    Q_OBJECT
public:
    VarnokApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace varnok
