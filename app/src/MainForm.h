#pragma once

#include <varnok/CryptoSession.h>
#include <varnok/EnvelopeSteps.h>

#include <QWidget>

#include <memory>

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
// the frame finds the pages and step buttons and the tests drive the window.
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
    QString LoadDescription();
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

    // The frame.
    QFrame* W7LeftPanel1;
    QToolButton* StepButton1;
    QToolButton* StepButton2;
    QToolButton* StepButton3;
    QToolButton* StepButton4;
    QFrame* MainBody;
    QFrame* W7CaptionPanel1;
    QLabel* CaptLabel;
    QFrame* Panel1;
    QFrame* Panel2;
    QPushButton* BackButton;
    QPushButton* NextButton;
    QPushButton* CancelButton;
    QLabel* ProgressLabel;
    QFrame* Step1;
    QFrame* Step2;
    QFrame* Step3;
    QFrame* Step4;

    // Step 1.
    QLabel* Label14;
    QLabel* Label4;
    PathEdit* InXMLFilename;
    QLabel* Label3;
    QRadioButton* NotEncButton;
    QRadioButton* EncButton;
    QLabel* PrivKeyLabel;
    QLabel* PrivKeyNeededLabel;
    QPushButton* ReadKeyButton;
    QLabel* CryptoLabel;
    QLabel* CryptoInfoLabel;
    QPushButton* IITConfigButton;

    // Step 2.
    QLabel* Label13;
    QLabel* Label1;
    QLabel* xmlid;
    QLabel* Label6;
    QLabel* xmlokvy_code;
    QLabel* Label5;
    ElidedLabel* xmlokvy_name;
    QLabel* Label7;
    QLabel* xmldate_cr;
    QLabel* Label8;
    QLabel* xmlMFO_filia;
    QLabel* Label9;
    QLabel* xmlfilia_num;
    QLabel* Label10;
    ElidedLabel* xmlfilia_name;
    QLabel* Label11;
    QLabel* xmlfull_sum;
    QLabel* Label12;
    QLabel* xmlfull_lines;

    // Step 3.
    QLabel* Label2;
    PathEdit* OutDirectoryEdit;
    QCheckBox* ECPCheckBox;
    QLabel* Label15;
    QTableWidget* ColumnGrid;

    // Step 4.
    QLabel* Label16;
    QLabel* FinishLabel;
    QCheckBox* OpenDirCheckBox;
};
