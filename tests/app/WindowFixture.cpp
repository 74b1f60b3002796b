/*
 * Test helpers for driving the main wizard window through widgets found by object name. They read
 * captions, click buttons, fill line edits and snapshot the wizard's frame into a comparable
 * FrameState. A single DialogWatcher, installed on the application, answers each top-level dialog
 * as it is shown, using at most one pending handler, and rejects and records any dialog that has
 * no handler. WindowTest gives each test a fresh temporary folder and a new window. Its cleanup
 * then checks that no expectation, message answer or unexpected dialog is left over. RunTests must
 * set up the application and the watcher before qExec, because the whole mechanism depends on
 * both.
 */
#include "WindowFixture.h"

#include "VarnokApplication.h"

#include <QFile>
#include <QFont>
#include <QPushButton>
#include <QToolButton>

namespace fixture {

// Strips mnemonic ampersands: "&Далі" becomes "Далі", "A&&B" becomes "A&B" because the character
// after each '&' is kept, and a lone trailing '&' is kept as is.
QString VisibleCaption(const QString& caption)
{
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        shown += caption[i];
    }
    return shown;
}

// Tries label, then line edit, then any button; any other kind of control aborts the run.
QString Text(const QWidget& window, const QString& name)
{
    QWidget* control = Find(window, name);
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return VisibleCaption(button->text());
    qFatal("control %s has no text", qPrintable(name));
}

void Click(const QWidget& window, const QString& name)
{
    auto* button = Find<QAbstractButton>(window, name);
    // Clicks through a real mouse event at the centre rather than calling click(), so a disabled
    // button does not react, as for a user.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

void SetText(const QWidget& window, const QString& name, const QString& text)
{
    Find<QLineEdit>(window, name)->setText(text);
}

bool Enabled(const QWidget& window, const QString& name)
{
    return Find(window, name)->isEnabled();
}

bool Shown(const QWidget& window, const QString& name)
{
    // Visibility is relative to the window, so hidden parent pages also hide their children.
    return Find(window, name)->isVisibleTo(&window);
}

bool FrameState::operator==(const FrameState& other) const
{
    return page == other.page && caption == other.caption && boldButton == other.boldButton && enabledStepButtons == other.enabledStepButtons && back == other.back && next == other.next && nextText == other.nextText;
}

// Checks steps 1 to 4. More than one visible page or bold button is joined with '+', for example
// "Step1+Step2", and enabled step buttons concatenate as digits, for example "12".
FrameState Frame(const TMainForm& window)
{
    FrameState state;
    QStringList pages;
    QStringList bold;
    for (int step = 1; step <= 4; ++step) {
        if (Shown(window, QStringLiteral("Step%1").arg(step)))
            pages << QStringLiteral("Step%1").arg(step);
        auto* button = Find<QToolButton>(window, QStringLiteral("StepButton%1").arg(step));
        if (button->font().bold())
            bold << button->objectName();
        if (button->isEnabled())
            state.enabledStepButtons += QString::number(step);
    }
    state.page = pages.join(u'+');
    state.boldButton = bold.join(u'+');
    state.caption = Text(window, QStringLiteral("CaptLabel"));
    state.back = Enabled(window, QStringLiteral("BackButton"));
    state.next = Enabled(window, QStringLiteral("NextButton"));
    state.nextText = Text(window, QStringLiteral("NextButton"));
    return state;
}

// QTest finds this overload by argument lookup and uses it to print both sides when a QCOMPARE of
// FrameState fails.
char* toString(const FrameState& state)
{
    return QTest::toString(QStringLiteral("page %1, caption \"%2\", bold %3, step buttons %4, back %5, next %6 \"%7\"")
                               .arg(state.page, state.caption, state.boldButton, state.enabledStepButtons)
                               .arg(state.back)
                               .arg(state.next)
                               .arg(state.nextText));
}

// Walks the circular focus chain from the named widget until it returns to it. Widgets with
// NoFocus or hidden within the window are skipped, so the list is the tab order a user would meet.
QStringList TabRing(const QWidget& window, const QString& first)
{
    QStringList ring;
    QWidget* start = Find(window, first);
    QWidget* widget = start;
    do {
        if (widget->focusPolicy() != Qt::NoFocus && widget->isVisibleTo(&window))
            ring << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != start);
    return ring;
}

// Two lists, the second copied from the first so it shares the payment date. The totals are
// computed from the lists, so they stay consistent when a test edits a list.
varnok::EnvelopeModel SmallEnvelope()
{
    varnok::EnvelopeModel model;
    model.id = QStringLiteral("ENV-2024-000731");
    model.okvy_code = QStringLiteral("2601");
    model.okvy_name = QStringLiteral("Головне управління Пенсійного фонду в Івано-Франківській області");
    model.date_cr = QStringLiteral("05032024");
    model.MFO_filia = QStringLiteral("336503");
    model.filia_num = QStringLiteral("17");
    model.filia_name = QStringLiteral("Івано-Франківська філія");
    varnok::ListFileModel first;
    first.branch_num = QStringLiteral("101");
    first.branch_sum = QStringLiteral("1234567");
    first.branch_lines = QStringLiteral("3");
    first.date_pay = QStringLiteral("07032024");
    first.file_name = QStringLiteral("list101.txt");
    first.content = QByteArrayLiteral("26001;Коваленко Олена;1234567890;4115.22;07032024\r\n");
    varnok::ListFileModel second = first;
    second.branch_num = QStringLiteral("102");
    second.branch_sum = QStringLiteral("250000");
    second.branch_lines = QStringLiteral("1");
    second.file_name = QStringLiteral("list102.txt");
    second.content = QByteArrayLiteral("26002;Шевчук Іван;0987654321;2500.00;07032024\r\n");
    model.lists = {first, second};
    model.full_sum = varnok::TotalSumText(model.lists);
    model.full_lines = varnok::TotalLinesText(model.lists);
    model.signatures = {QByteArrayLiteral("signature one"), QByteArrayLiteral("signature two")};
    return model;
}

QString WriteFile(const QString& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir + u'/' + name;
    QFile file(path);
    // Both a failed open and a short write abort the run.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// When not exactly one box appeared, the result has NoIcon and a count such as "(0 boxes)" in
// place of a title, so the caller's comparison fails with a readable value.
varnok::dialogs::AnsweredMessage NextWithMessage(const TMainForm& window)
{
    varnok::dialogs::SetNextMessageAnswer(QMessageBox::Ok);
    Click(window, QStringLiteral("NextButton"));
    const auto answered = varnok::dialogs::TakeAnsweredMessages();
    if (answered.size() != 1)
        return {QMessageBox::NoIcon, QStringLiteral("(%1 boxes)").arg(answered.size()), QString()};
    return answered.front();
}

void NextWithoutMessage(const TMainForm& window)
{
    Click(window, QStringLiteral("NextButton"));
    const auto unexpected = DialogWatcher::Instance().TakeUnexpected();
    if (!unexpected.isEmpty())
        QFAIL(qPrintable(QStringLiteral("unexpected dialog: ") + unexpected.join(u',')));
}

// One watcher for the whole process, shared by every test and by the event filter.
DialogWatcher& DialogWatcher::Instance()
{
    static DialogWatcher watcher;
    return watcher;
}

// Only one handler is held; a second call before a dialog shows replaces the first.
void DialogWatcher::ExpectDialog(std::function<void(QDialog&)> handler)
{
    handler_ = std::move(handler);
}

QStringList DialogWatcher::TakeUnexpected()
{
    QStringList taken;
    // Swapping empties the list, so each call reports only titles recorded since the previous
    // call.
    taken.swap(unexpected_);
    return taken;
}

// A dialog is answered through a queued call, which runs only once the
// dialog's own event loop has started.
bool DialogWatcher::eventFilter(QObject* watched, QEvent* event)
{
    auto* dialog = qobject_cast<QDialog*>(watched);
    // Only Show events of top-level dialogs are handled; embedded dialogs and other events pass
    // untouched.
    if (event->type() != QEvent::Show || !dialog || !dialog->isWindow())
        return false;
    // The dialog may be destroyed before the queued call runs; the guarded pointer then turns the
    // call into a no-op.
    QPointer<QDialog> shown(dialog);
    if (handler_) {
        auto handler = std::move(handler_);
        // Cleared explicitly so the handler serves exactly one dialog, and so ExpectationPending
        // turns false.
        handler_ = nullptr;
        QMetaObject::invokeMethod(
            this, [shown, handler] { if (shown) handler(*shown); }, Qt::QueuedConnection);
    } else {
        // The title is recorded and the dialog is rejected, so a modal exec returns instead of
        // hanging the test.
        unexpected_ << dialog->windowTitle();
        QMetaObject::invokeMethod(
            this, [shown] { if (shown) shown->reject(); }, Qt::QueuedConnection);
    }
    // Never consumes the Show event, so the dialog still appears normally.
    return false;
}

void WindowTest::init()
{
    // A fresh temporary folder for every test.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    BeforeWindow();
    window_ = std::make_unique<TMainForm>();
    window_->show();
    WindowShown();
}

void WindowTest::cleanup()
{
    // The window is destroyed first, so anything raised during its destruction is covered by the
    // checks below.
    window_.reset();
    WindowClosed();
    QCOMPARE(DialogWatcher::Instance().TakeUnexpected(), QStringList());
    QVERIFY(!varnok::dialogs::HooksPending());
    QVERIFY(!DialogWatcher::Instance().ExpectationPending());
    QCOMPARE(varnok::dialogs::TakeAnsweredMessages().size(), 0);
}

int RunTests(QObject& test, int argc, char** argv)
{
    // Forces Qt's own widget dialogs, whose Show event reaches the watcher and can be answered
    // from code.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    varnok::VarnokApplication app(argc, argv);
    // Filtering on the application lets the watcher see events for every object.
    app.installEventFilter(&DialogWatcher::Instance());
    return QTest::qExec(&test, argc, argv);
}

}  // namespace fixture
