#pragma once

#include "Dialogs.h"
#include "FolderOpener.h"
#include "MainForm.h"
#include "PathEdit.h"

#include <varnok/EnvelopeBuilder.h>

#include <QAbstractButton>
#include <QAction>
#include <QPushButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace fixture {

// Finds a control of the window by its name; a missing one fails the test.
template <class Control = QWidget>
Control* Find(const QWidget& window, const QString& name)
{
    auto* control = window.findChild<Control*>(name);
    if (!control)
        qFatal("no control named %s", qPrintable(name));
    return control;
}

// A control's text as the user sees it: a button's caption without the
// mnemonic marks that underline its accelerator letter.
QString Text(const QWidget& window, const QString& name);
QString VisibleCaption(const QString& caption);
void Click(const QWidget& window, const QString& name);
void SetText(const QWidget& window, const QString& name, const QString& text);
bool Enabled(const QWidget& window, const QString& name);
bool Shown(const QWidget& window, const QString& name);

// What the frame shows of where the window stands: the page, the caption, the
// bold step button and the states of the step buttons, Back and Next.
struct FrameState {
    QString page;
    QString caption;
    QString boldButton;
    QString enabledStepButtons;  // e.g. "12" for StepButton1 and StepButton2
    bool back = false;
    bool next = false;
    QString nextText;
    bool operator==(const FrameState& other) const;
};
FrameState Frame(const TMainForm& window);
char* toString(const FrameState& state);

// The controls that take focus, in the order of the window's focus chain,
// once round from `first`. Radio buttons count one by one, although Tab
// visits only the checked one of a group.
QStringList TabRing(const QWidget& window, const QString& first);

// A small plain envelope: two lists, two signatures.
varnok::EnvelopeModel SmallEnvelope();
// Writes `bytes` to `dir`/`name` and returns the path.
QString WriteFile(const QString& dir, const QString& name, const QByteArray& bytes);

// Presses Next expecting one message box; returns it (answered by the hook).
varnok::dialogs::AnsweredMessage NextWithMessage(const TMainForm& window);
// Presses Next and fails when a message box appears.
void NextWithoutMessage(const TMainForm& window);

// Watches every dialog that the application shows. A dialog that a test
// expects is handed to the test's handler once its own event loop runs; any
// other dialog is rejected at once and recorded as unexpected, so a test never
// hangs on a forgotten box.
class DialogWatcher : public QObject {
public:
    static DialogWatcher& Instance();
    void ExpectDialog(std::function<void(QDialog&)> handler);
    bool ExpectationPending() const { return static_cast<bool>(handler_); }
    QStringList TakeUnexpected();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(QDialog&)> handler_;
    QStringList unexpected_;
};

// The main of every GUI test: Qt's own dialogs, the application with the
// general error report, the watcher.
int RunTests(QObject& test, int argc, char** argv);

// The base of the window tests: each test function gets a folder of its own
// and a fresh window, shown; after it the window is closed and no dialog may
// be left unexpected, unanswered or waiting for the test.
class WindowTest : public QObject {
    Q_OBJECT

protected:
    TMainForm& Window() { return *window_; }
    QString Path(const QString& name) const { return dir_->filePath(name); }
    QString DirPath() const { return dir_->path(); }

    // A suite's own steps around each test: before the window is made (the
    // folder exists by then), once it is shown, and once it is closed.
    virtual void BeforeWindow() {}
    virtual void WindowShown() {}
    virtual void WindowClosed() {}

private slots:
    void init();
    void cleanup();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TMainForm> window_;
};

// Takes the file manager's place while it lives and keeps what the finish
// asked it to show.
class FolderCatcher {
public:
    explicit FolderCatcher(QString answer = {})
    {
        varnok::SetFolderOpenerForTesting([this, answer](const QString& folder) {
            opened << folder;
            return answer;
        });
    }
    ~FolderCatcher() { varnok::SetFolderOpenerForTesting({}); }
    FolderCatcher(const FolderCatcher&) = delete;
    FolderCatcher& operator=(const FolderCatcher&) = delete;
    QStringList opened;
};

}  // namespace fixture
