#pragma once

#include <varnok/CryptoSession.h>
#include <varnok/EnvelopeSteps.h>

#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QToolButton;
class ElidedLabel;
class PathEdit;

// The wizard's main window. Every control carries its own object name, by which
// the tests drive the window; the frame holds the pages and step buttons by
// step.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    int CurrentStep() const { return currentStep_; }
    const varnok::CryptoSession& Crypto() const { return *crypto_; }

    // Shows `step`, after running the work of entering it unless `justgo`.
    void OpenStep(int step, bool justgo);
    // Enables Next when `step` is ready and disables the step buttons whose
    // results an input change has made stale.
    void CanGoNext(int step, bool justgo);
    // The window's one error display: a modal box titled "Помилка".
    void ShowError(const QString& message);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildFrame();
    void BuildStep1();
    void BuildStep2();
    void BuildStep3();
    void BuildStep4();
    void SetTabOrder();
    void Connect();

    QWidget* Page(int step) const;
    QToolButton* StepButton(int step) const;
    bool StepOneReady() const;
    bool StepThreeReady() const;
    QString RefusalBeforeEntering(int step) const;
    QWidget* ControlToFillIn(int step) const;
    void ShowReadinessHints();
    QString EnterStepWork(int step);
    QString OpenEnvelope();
    void ShowHeader(const std::optional<varnok::EnvelopeHeader>& header);
    QString LoadDescription();
    void ShowTotals(const varnok::ListTotals& totals);
    QString ExtractLists();

    void BackButtonClick();
    void NextButtonClick();
    void EnterPressed();
    void Finish();
    void ShowCryptoControls(bool encrypted);
    void ShowCryptoFailure();
    void SetKeyControlsVisible(bool visible);
    void ReadKeyButtonClick();
    void IITConfigButtonClick();
    void BrowseInputFile();
    void BrowseOutputFolder();
    QString DroppedEnvelope(const class QMimeData* mime) const;

    int currentStep_ = 1;
    // Next was enabled by a move that did not look at the step (a step button
    // or Back); the window's own refusals then guard the step's work.
    bool nextEnabledUnchecked_ = false;
    std::unique_ptr<varnok::EnvelopeWorkspace> workspace_;
    std::unique_ptr<varnok::CryptoSession> crypto_;

    // The frame. The pages "Step1" to "Step4" and the buttons "StepButton1" to
    // "StepButton4" are found by their object names (the tests look them up
    // so); here step n is held at index n - 1.
    std::array<QToolButton*, 4> stepButtons_{};
    std::array<QFrame*, 4> pages_{};
    QLabel* CaptLabel;
    QPushButton* BackButton;
    QPushButton* NextButton;
    QPushButton* CancelButton;
    QLabel* ProgressLabel;

    // Step 1.
    PathEdit* InXMLFilename;
    QRadioButton* NotEncButton;
    QRadioButton* EncButton;
    QLabel* PrivKeyLabel;
    QLabel* PrivKeyNeededLabel;
    QPushButton* ReadKeyButton;
    QLabel* CryptoLabel;
    QLabel* CryptoInfoLabel;
    QPushButton* IITConfigButton;

    // Step 2: the value labels "xml" + field name, one per field of the
    // header in its order; the envelope's header as opened.
    std::array<QLabel*, varnok::texts::kHeaderCaptions.size()> headerValues_{};
    varnok::EnvelopeHeader header_;

    // Step 3.
    PathEdit* OutDirectoryEdit;
    QCheckBox* ECPCheckBox;
    QTableWidget* ColumnGrid;
    QLabel* TotalsLabel;

    // Step 4.
    QLabel* FinishLabel;
    QCheckBox* OpenDirCheckBox;
};
