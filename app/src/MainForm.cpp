#include "MainForm.h"

#include "Dialogs.h"
#include "ElidedLabel.h"
#include "FolderOpener.h"
#include "PathEdit.h"
#include "PlainToolTip.h"
#include "StepWork.h"
#include "VarnokApplication.h"

#include <varnok/EnvelopeDecryptor.h>
#include <varnok/Texts.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QToolButton>

namespace {

// The wait cursor for the span of a blocking piece of work, also when it throws.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The table of lists as LoadDescription fills it on the worker thread, kept
// until the grid takes it on the user-interface thread.
class CollectedTableSink : public varnok::ListTableSink {
public:
    void SetRowCount(int rows) override
    {
        rowCount_ = std::max(rows, 0);
        entries_.clear();
    }
    void AddEntry(const varnok::ListEntry& entry) override { entries_.push_back(entry); }

    // Whether LoadDescription got as far as sizing the table.
    bool Sized() const { return rowCount_ >= 0; }
    const std::vector<varnok::ListEntry>& Entries() const { return entries_; }

    // Each cell carries its text as a tooltip too, for the texts its column
    // is too narrow for.
    void FillGrid(QTableWidget& grid, const QLocale& locale) const
    {
        if (!Sized())
            return;
        grid.setRowCount(rowCount_);
        int r = 0;
        for (const varnok::ListEntry& entry : entries_) {
            const QStringList cells = varnok::ListRowCells(entry, locale);
            for (int c = 0; c < cells.size(); ++c) {
                auto* item = new QTableWidgetItem(cells[c]);
                item->setTextAlignment(Qt::AlignCenter);
                item->setToolTip(PlainToolTip(cells[c]));
                grid.setItem(r, c, item);
            }
            ++r;
        }
    }

private:
    int rowCount_ = -1;
    std::vector<varnok::ListEntry> entries_;
};

// Decryption asked for by the worker runs on the user-interface thread, where
// the crypto library was initialised and its key read; that thread serves the
// call while it waits for the work.
class UiThreadDecryptor : public varnok::EnvelopeDecryptor {
public:
    explicit UiThreadDecryptor(varnok::EnvelopeDecryptor& decryptor) : decryptor_(decryptor) {}
    QString DevelopData(const QByteArray& enveloped, QByteArray& decrypted) override
    {
        QString error;
        std::exception_ptr failure;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                try {
                    error = decryptor_.DevelopData(enveloped, decrypted);
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure)
            std::rethrow_exception(failure);
        return error;
    }

private:
    varnok::EnvelopeDecryptor& decryptor_;
};

void SetBold(QWidget* widget, bool bold)
{
    QFont font = widget->font();
    font.setBold(bold);
    widget->setFont(font);
}

// Texts from the envelope, the user, the file system or a library are always
// shown as they are, never read as markup.
void SetLabelText(QLabel* label, const QString& text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->adjustSize();
}

// Every handler runs through the general error report, so that an exception
// escaping the work of a step is shown and the window goes on.
template <class Handler>
auto Reporting(Handler handler)
{
    return [handler](auto&&... arguments) { varnok::RunReportingErrors([&] { handler(arguments...); }); };
}

}  // namespace

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      workspace_(std::make_unique<varnok::EnvelopeWorkspace>()), crypto_(std::make_unique<varnok::CryptoSession>())
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(varnok::kApplicationTitle);
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(744, 531);
    setAcceptDrops(true);

    BuildFrame();
    BuildStep1();
    BuildStep2();
    BuildStep3();
    BuildStep4();
    SetTabOrder();
    Connect();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    OpenStep(1, false);
    InXMLFilename->setFocus(Qt::OtherFocusReason);
}

TMainForm::~TMainForm() = default;

void TMainForm::Connect()
{
    for (int step = 1; step <= 4; ++step)
        connect(StepButton(step), &QToolButton::clicked, this, Reporting([this, step](bool) { OpenStep(step, true); }));
    connect(BackButton, &QPushButton::clicked, this, Reporting([this](bool) { BackButtonClick(); }));
    connect(NextButton, &QPushButton::clicked, this, Reporting([this](bool) { NextButtonClick(); }));
    connect(CancelButton, &QPushButton::clicked, this, Reporting([this](bool) { close(); }));

    connect(InXMLFilename, &QLineEdit::textChanged, this,
            Reporting([this](const QString&) { CanGoNext(currentStep_, false); }));
    connect(OutDirectoryEdit, &QLineEdit::textChanged, this,
            Reporting([this](const QString&) { CanGoNext(currentStep_, false); }));
    connect(InXMLFilename, &QLineEdit::returnPressed, this, Reporting([this] { EnterPressed(); }));
    connect(OutDirectoryEdit, &QLineEdit::returnPressed, this, Reporting([this] { EnterPressed(); }));
    connect(InXMLFilename->BrowseAction(), &QAction::triggered, this, Reporting([this](bool) { BrowseInputFile(); }));
    connect(OutDirectoryEdit->BrowseAction(), &QAction::triggered, this,
            Reporting([this](bool) { BrowseOutputFolder(); }));

    connect(NotEncButton, &QRadioButton::toggled, this, Reporting([this](bool selected) {
                if (!selected)
                    return;
                ShowCryptoControls(false);
                CanGoNext(currentStep_, false);
            }));
    connect(EncButton, &QRadioButton::toggled, this, Reporting([this](bool selected) {
                if (!selected)
                    return;
                ShowCryptoControls(true);
                CanGoNext(currentStep_, false);
            }));
    connect(ReadKeyButton, &QPushButton::clicked, this, Reporting([this](bool) { ReadKeyButtonClick(); }));
    connect(IITConfigButton, &QPushButton::clicked, this, Reporting([this](bool) { IITConfigButtonClick(); }));
}

QWidget* TMainForm::Page(int step) const
{
    return pages_.at(static_cast<std::size_t>(step - 1));
}

QToolButton* TMainForm::StepButton(int step) const
{
    return stepButtons_.at(static_cast<std::size_t>(step - 1));
}

void TMainForm::OpenStep(int step, bool justgo)
{
    if (step < 1 || step > 4)
        return;
    QString error;
    if (!justgo && step > 1) {
        if (nextEnabledUnchecked_)
            error = RefusalBeforeEntering(step);
        if (error.isEmpty())
            error = EnterStepWork(step);
        if (error.isEmpty())
            StepButton(step)->setEnabled(true);
    }
    if (!error.isEmpty()) {
        ShowError(error);
        return;
    }

    Page(currentStep_)->hide();
    SetBold(StepButton(currentStep_), false);
    Page(step)->show();
    Page(step)->raise();
    SetLabelText(CaptLabel, QStringLiteral("%1. %2").arg(step).arg(StepButton(step)->text()));
    SetBold(StepButton(step), true);
    currentStep_ = step;
    BackButton->setEnabled(step > 1);
    CanGoNext(currentStep_, justgo);
    // The mnemonic adds an underline to the caption and Alt with that letter.
    NextButton->setText(step < 4 ? varnok::texts::NextCaption() : QStringLiteral("&Завершити"));
}

void TMainForm::CanGoNext(int step, bool justgo)
{
    nextEnabledUnchecked_ = justgo;
    bool ready = justgo;
    if (!justgo) {
        switch (step) {
        case 1:
            for (int later : {2, 3, 4})
                StepButton(later)->setEnabled(false);
            ready = StepOneReady();
            break;
        case 2:
            ready = true;
            break;
        case 3:
            StepButton(4)->setEnabled(false);
            ready = StepThreeReady();
            break;
        default:
            break;
        }
    }
    const bool enable = ready || step >= 4;
    // Disabling the focused Next would pass the focus on to Cancel, where one
    // more Space ends the program; it goes to what the step still needs.
    if (!enable && focusWidget() == NextButton)
        if (QWidget* control = ControlToFillIn(step))
            control->setFocus(Qt::OtherFocusReason);
    NextButton->setEnabled(enable);
    ShowReadinessHints();
}

QWidget* TMainForm::ControlToFillIn(int step) const
{
    if (step == 3)
        return OutDirectoryEdit;
    if (step != 1)
        return nullptr;
    if (!QFileInfo(InXMLFilename->text()).isFile())
        return InXMLFilename;
    if (!NotEncButton->isChecked() && !EncButton->isChecked())
        return NotEncButton;
    if (EncButton->isChecked() && ReadKeyButton->isVisible() && ReadKeyButton->isEnabled())
        return ReadKeyButton;
    return EncButton;
}

// A named file or folder that keeps Next disabled is marked on its edit, with
// the reason as the tooltip. The reason's first line is ours, so a name that
// looks like markup is still shown as it is.
void TMainForm::ShowReadinessHints()
{
    const QString file = InXMLFilename->text();
    const QFileInfo fileInfo(file);
    QString fileProblem;
    if (!file.isEmpty() && !fileInfo.isFile())
        fileProblem = fileInfo.isDir() ? QStringLiteral("Вказано папку, а не файл:\n") + file
                                       : varnok::texts::InputFileNotFound() + QStringLiteral(":\n") + file;
    InXMLFilename->SetProblem(fileProblem);

    const QString folder = OutDirectoryEdit->text();
    const QFileInfo folderInfo(folder);
    QString folderProblem;
    if (!folder.isEmpty() && !folderInfo.isDir())
        folderProblem = folderInfo.exists() ? QStringLiteral("Вказано файл, а не папку:\n") + folder
                                            : varnok::texts::OutFolderNotFound() + QStringLiteral(":\n") + folder;
    OutDirectoryEdit->SetProblem(folderProblem);
}

bool TMainForm::StepOneReady() const
{
    return QFileInfo(InXMLFilename->text()).isFile() && (NotEncButton->isChecked() || (EncButton->isChecked() && crypto_->PrivateKeyRead() && crypto_->CryptoInitialized() && crypto_->CryptoLoaded()));
}

bool TMainForm::StepThreeReady() const
{
    return QFileInfo(OutDirectoryEdit->text()).isDir();
}

// After a move by a step button or Back, Next is enabled without looking at the
// step; the inputs are checked here instead, before anything is read or written.
QString TMainForm::RefusalBeforeEntering(int step) const
{
    if (step == 2) {
        const QString fileName = InXMLFilename->text();
        if (fileName.isEmpty())
            return QStringLiteral("Не вказано вхідний файл XML");
        if (!QFileInfo(fileName).isFile())
            return varnok::texts::InputFileNotFound() + QStringLiteral(": ") + fileName;
        if (!NotEncButton->isChecked() && !EncButton->isChecked())
            return varnok::texts::ChooseEncryption();
        if (EncButton->isChecked() && !(crypto_->CryptoLoaded() && crypto_->CryptoInitialized()))
            return QStringLiteral("Криптографічну бібліотеку не ініціалізовано");
        if (EncButton->isChecked() && !crypto_->PrivateKeyRead())
            return varnok::texts::KeyNotRead() + QStringLiteral(". Натисніть \"") + varnok::texts::ReadKeyCaption() + QLatin1Char('"');
    }
    if (step == 4) {
        const QString folder = OutDirectoryEdit->text();
        if (folder.isEmpty())
            return QStringLiteral("Не вказано папку для збереження");
        if (!QFileInfo(folder).isDir())
            return varnok::texts::OutFolderNotFound() + QStringLiteral(": ") + folder;
    }
    return {};
}

QString TMainForm::EnterStepWork(int step)
{
    // The work replaces what later steps were built on: a new open drops the
    // loaded description, a new load the lists' readiness.
    for (int later = step + 1; later <= 4; ++later)
        StepButton(later)->setEnabled(false);
    WaitCursor wait;
    switch (step) {
    case 2:
        return OpenEnvelope();
    case 3:
        return LoadDescription();
    default:
        return ExtractLists();
    }
}

// An open drops the envelope opened before, whether it succeeds or not: its
// header goes from step 2, which cannot be reached again until an open
// succeeds (OpenStep then enables its button).
QString TMainForm::OpenEnvelope()
{
    StepButton(2)->setEnabled(false);
    ShowHeader(std::nullopt);
    varnok::EnvelopeHeader header;
    QString error;
    const QString fileName = InXMLFilename->text();
    const bool plain = NotEncButton->isChecked();
    UiThreadDecryptor decryptor(*crypto_);
    varnok::RunStepWork(ProgressLabel, QStringLiteral("Відкриття конверту..."), [&](varnok::WorkProgress&) {
        error = workspace_->OpenEnvelope(fileName, plain, &decryptor, header);
    });
    if (!error.isEmpty()) {
        if (workspace_->OtherChoiceSuggested())
            error += u'\n' + (plain ? varnok::texts::SeemsEncryptedHint() : varnok::texts::SeemsPlainHint());
        return error;
    }
    ShowHeader(header);
    return {};
}

// Without a header every value label shows "---", as at the start.
void TMainForm::ShowHeader(const std::optional<varnok::EnvelopeHeader>& header)
{
    header_ = header.value_or(varnok::EnvelopeHeader());
    const varnok::EnvelopeHeader::Fields& fields = header_.AllFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const QString text = header ? varnok::EnvelopeHeader::Shown(fields[i]) : QStringLiteral("---");
        if (auto* elided = qobject_cast<ElidedLabel*>(headerValues_[i]))
            elided->SetFullText(text);
        else
            SetLabelText(headerValues_[i], text);
    }
}

// An unconvertible sum escapes the work after the rows before it; those rows
// reach the grid all the same, without a totals check.
QString TMainForm::LoadDescription()
{
    CollectedTableSink table;
    QString error;
    const QLocale locale;
    TotalsLabel->hide();
    try {
        varnok::RunStepWork(ProgressLabel, QStringLiteral("Читання таблиці списків..."),
                            [&](varnok::WorkProgress&) { error = workspace_->LoadDescription(table); });
    } catch (...) {
        table.FillGrid(*ColumnGrid, locale);
        throw;
    }
    table.FillGrid(*ColumnGrid, locale);
    if (error.isEmpty())
        ShowTotals(varnok::CheckTotals(header_, table.Entries()));
    return error;
}

// The check is shown beside the header's texts; it blocks nothing.
void TMainForm::ShowTotals(const varnok::ListTotals& totals)
{
    const QString text = varnok::TotalsText(totals, QLocale()).join(u'\n');
    TotalsLabel->setText(text);
    TotalsLabel->setToolTip(PlainToolTip(text));
    QPalette palette = TotalsLabel->palette();
    palette.setColor(QPalette::WindowText, totals.Matches() ? QColor(0, 110, 0) : QColor(192, 0, 0));
    TotalsLabel->setPalette(palette);
    TotalsLabel->show();
}

QString TMainForm::ExtractLists()
{
    varnok::ExtractRequest request;
    request.outDirectory = OutDirectoryEdit->text();
    request.saveSignatures = ECPCheckBox->isChecked();
    request.inputFileName = InXMLFilename->text();
    varnok::ExtractSummary summary;
    QString error;
    varnok::RunStepWork(ProgressLabel, QString(), [&](varnok::WorkProgress& progress) {
        error = workspace_->ExtractLists(request, summary,
                                         [&progress](int done, int total) { progress.Report(done, total); });
    });
    // A label would show the result's CR as a blank at the start of the
    // second line, so it breaks with LF alone.
    if (error.isEmpty())
        SetLabelText(FinishLabel, varnok::FinishText(summary, u"\n"));
    return error;
}

void TMainForm::ShowError(const QString& message)
{
    varnok::dialogs::ShowMessage(this, QMessageBox::Warning, QStringLiteral("Помилка"), message);
}

void TMainForm::BackButtonClick()
{
    OpenStep(currentStep_ - 1, true);
}

void TMainForm::NextButtonClick()
{
    if (currentStep_ == 4)
        Finish();
    else
        OpenStep(currentStep_ + 1, false);
}

void TMainForm::EnterPressed()
{
    if (NextButton->isEnabled())
        NextButtonClick();
}

// A relative folder is taken from the working folder, which the desktop does
// not share; a folder that cannot be shown is reported before the window closes.
void TMainForm::Finish()
{
    if (OpenDirCheckBox->isChecked()) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(OutDirectoryEdit->text()).absoluteFilePath());
        const QString error = varnok::OpenFolder(this, folder);
        if (!error.isEmpty())
            ShowError(error);
    }
    close();
}

// The documents and the crypto library are released whenever the window closes;
// a window shown again starts from an empty workspace.
void TMainForm::closeEvent(QCloseEvent* event)
{
    workspace_ = std::make_unique<varnok::EnvelopeWorkspace>();
    crypto_->ReleaseAtClose();
    event->accept();
}

void TMainForm::SetKeyControlsVisible(bool visible)
{
    for (QWidget* control : std::initializer_list<QWidget*>{PrivKeyLabel, PrivKeyNeededLabel, IITConfigButton,
                                                            CryptoInfoLabel, ReadKeyButton})
        control->setVisible(visible);
}

void TMainForm::ShowCryptoControls(bool encrypted)
{
    if (!encrypted) {
        CryptoLabel->hide();
        SetKeyControlsVisible(false);
        return;
    }
    if (crypto_->CryptoInitialized()) {
        CryptoLabel->hide();
        SetKeyControlsVisible(true);
        return;
    }
    CryptoLabel->setText(QStringLiteral("Зачекайте, йде ініціалізація криптографічної бібліотеки..."));
    CryptoLabel->setToolTip(QString());
    CryptoLabel->setGeometry(109, 314, 318, 13);
    CryptoLabel->show();
    // Paint the waiting text before the initialisation blocks the window; user
    // input waits until the initialisation is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QString error;
    {
        WaitCursor wait;
        error = crypto_->InitCrypto();
    }
    if (error.isEmpty()) {
        CryptoLabel->hide();
        SetKeyControlsVisible(true);
        return;
    }
    ShowCryptoFailure();
    ShowError(error);
}

// The status line under the message: when the library file itself could not be
// loaded, the full paths tried follow, so that an administrator sees what is
// missing; each is cut in the middle to the page's width, the tooltip holds
// them whole with the system's reasons.
void TMainForm::ShowCryptoFailure()
{
    const QString status = varnok::texts::CryptoInitFailedStatus();
    const QString detail = crypto_->LoadFailureDetail();
    CryptoLabel->setTextFormat(Qt::PlainText);
    if (detail.isEmpty()) {
        CryptoLabel->setText(status);
        CryptoLabel->setToolTip(QString());
        CryptoLabel->setGeometry(109, 314, 318, 13);
        return;
    }
    const int width = 481;
    QStringList lines{status};
    QStringList paths;
    QStringList failures;
    // A loader that tries a path twice names it once.
    for (const QString& failure : detail.split(u'\n')) {
        const QString path = failure.left(failure.indexOf(QStringLiteral(": ")));
        if (paths.contains(path))
            continue;
        paths << path;
        failures << failure;
        lines << CryptoLabel->fontMetrics().elidedText(path, Qt::ElideMiddle, width);
    }
    CryptoLabel->setText(lines.join(u'\n'));
    CryptoLabel->setToolTip(PlainToolTip(status + u'\n' + failures.join(u'\n')));
    CryptoLabel->setGeometry(24, 314, width, CryptoLabel->fontMetrics().lineSpacing() * int(lines.size()) + 2);
}

void TMainForm::ReadKeyButtonClick()
{
    switch (crypto_->PressReadKey()) {
    case varnok::KeyButtonOutcome::Discarded:
        SetLabelText(PrivKeyNeededLabel, varnok::texts::KeyNeedsReading());
        ReadKeyButton->setEnabled(true);
        CanGoNext(currentStep_, false);
        break;
    case varnok::KeyButtonOutcome::Read:
        SetLabelText(PrivKeyNeededLabel, QStringLiteral("зчитано"));
        ReadKeyButton->setEnabled(false);
        CanGoNext(currentStep_, false);
        break;
    case varnok::KeyButtonOutcome::NotRead:
        break;
    }
}

void TMainForm::IITConfigButtonClick()
{
    crypto_->ShowLibrarySettings();
}

void TMainForm::BrowseInputFile()
{
    const QString name = varnok::dialogs::ChooseOpenFile(this, InXMLFilename->text());
    if (!name.isEmpty())
        InXMLFilename->setText(QDir::toNativeSeparators(name));
}

void TMainForm::BrowseOutputFolder()
{
    const QString folder = varnok::dialogs::ChooseFolder(this, QStringLiteral("Оберіть папку для збереження"),
                                                         OutDirectoryEdit->text());
    if (!folder.isEmpty())
        OutDirectoryEdit->setText(QDir::toNativeSeparators(folder));
}

// An envelope dropped on the window names the input file while step 1 is shown.
QString TMainForm::DroppedEnvelope(const QMimeData* mime) const
{
    if (currentStep_ != 1 || !mime || !mime->hasUrls() || mime->urls().size() != 1)
        return {};
    const QString path = mime->urls().front().toLocalFile();
    return QFileInfo(path).isFile() ? QDir::toNativeSeparators(path) : QString();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedEnvelope(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    const QString path = DroppedEnvelope(event->mimeData());
    if (path.isEmpty())
        return;
    InXMLFilename->setText(path);
    event->acceptProposedAction();
}
