// The controls of the window: names, texts, places and sizes.
#include "MainForm.h"

#include "ElidedLabel.h"
#include "PathEdit.h"

#include <varnok/Texts.h>

#include <QCheckBox>
#include <QFrame>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <iterator>

namespace {

// Text colour of the step buttons and the page caption, set in both the active and inactive
// palette groups.
const QColor kCaptionColour(30, 57, 91);

// Qt takes the first of these families that is installed; a pixel size keeps the text 12 pixels
// high whatever the screen's dots per inch.
QFont CaptionFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(12);
    return font;
}

// The parent takes ownership and deletes the widget with itself; the object name lets findChild
// locate it by the same string.
template <class Widget>
Widget* Make(QWidget* parent, const char* name)
{
    auto* widget = new Widget(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A label sized to its text, as the labels without a size in the layout are.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y)
{
    auto* label = Make<QLabel>(parent, name);
    label->setText(text);
    label->move(x, y);
    // adjustSize must come after setText and move, or the label would keep the size of an empty
    // text.
    label->adjustSize();
    return label;
}

QFrame* MakePanel(QWidget* parent, const char* name, const QRect& place, const QColor& colour)
{
    auto* panel = Make<QFrame>(parent, name);
    panel->setGeometry(place);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
    // A child widget does not paint its Window colour unless auto-fill is on, so without this the
    // panel's colour would not show.
    panel->setAutoFillBackground(true);
    return panel;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* button = Make<QPushButton>(parent, name);
    button->setText(text);
    button->setGeometry(place);
    // Off, so that a focused push button does not become a default button that answers Enter, as
    // push buttons do inside a dialog.
    button->setAutoDefault(false);
    return button;
}

void PaintCaptionColour(QWidget* widget, QPalette::ColorRole role)
{
    QPalette palette = widget->palette();
    // Only the active and inactive groups are set: the disabled group keeps the style's greyed
    // colour, so disabled step buttons still look disabled.
    palette.setColor(QPalette::Active, role, kCaptionColour);
    palette.setColor(QPalette::Inactive, role, kCaptionColour);
    widget->setPalette(palette);
}

// Value labels show texts from outside: never read as markup.
QLabel* MakeValueLabel(QWidget* parent, const char* name, int x, int y)
{
    // "---" stands in until a value is set, and the label is first sized to it.
    QLabel* label = MakeLabel(parent, name, QStringLiteral("---"), x, y);
    label->setTextFormat(Qt::PlainText);
    return label;
}

ElidedLabel* MakeElidedValueLabel(QWidget* parent, const char* name, int x, int y)
{
    auto* label = Make<ElidedLabel>(parent, name);
    label->setTextFormat(Qt::PlainText);
    label->setText(QStringLiteral("---"));
    // The text is set before sizeHint so the height follows the font; 248 + 273 = 521, the right
    // edge of the grid on step 3.
    label->setGeometry(x, y, 273, label->sizeHint().height());
    return label;
}

}  // namespace

void TMainForm::BuildFrame()
{
    // The window is 200 + 544 = 744 pixels wide and 487 + 44 = 531 high: the left panel, the body,
    // and the bottom band.
    const QColor white(Qt::white);
    QFrame* W7LeftPanel1 = MakePanel(this, "W7LeftPanel1", QRect(0, 0, 200, 487), QColor(233, 239, 247));
    const char* names[] = {"StepButton1", "StepButton2", "StepButton3", "StepButton4"};
    const QString captions[] = {QStringLiteral("Вхідні параметри"), QStringLiteral("Інформація про файл"),
                                QStringLiteral("Збереження даних"), QStringLiteral("Завершення")};
    const int tops[] = {22, 57, 91, 124};
    // names, captions and tops hold four entries each, so stepButtons_ must not hold more than
    // four.
    for (size_t i = 0; i < stepButtons_.size(); ++i) {
        auto* button = Make<QToolButton>(W7LeftPanel1, names[i]);
        button->setText(captions[i]);
        button->setGeometry(14, tops[i], 170, 24);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::TabFocus);
        button->setFont(CaptionFont());
        // Only the first step's button starts enabled.
        button->setEnabled(i == 0);
        PaintCaptionColour(button, QPalette::ButtonText);
        stepButtons_[i] = button;
    }

    QFrame* MainBody = MakePanel(this, "MainBody", QRect(200, 0, 544, 487), white);
    QFrame* W7CaptionPanel1 = MakePanel(MainBody, "W7CaptionPanel1", QRect(0, 0, 544, 44), QColor(244, 247, 251));
    // The caption is given no text or size here, only the bold caption font and the caption
    // colour.
    CaptLabel = Make<QLabel>(W7CaptionPanel1, "CaptLabel");
    QFont captionFont = CaptionFont();
    captionFont.setBold(true);
    CaptLabel->setFont(captionFont);
    CaptLabel->move(16, 16);
    PaintCaptionColour(CaptLabel, QPalette::WindowText);

    // All four pages share one rectangle under the 44-pixel caption strip (44 + 443 = 487, the
    // body's height) and start hidden, so a page shows only once it is shown.
    const QRect pagePlace(0, 44, 544, 443);
    const char* pageNames[] = {"Step1", "Step2", "Step3", "Step4"};
    for (size_t i = 0; i < pages_.size(); ++i) {
        pages_[i] = MakePanel(MainBody, pageNames[i], pagePlace, white);
        pages_[i]->hide();
    }

    // Panel1 has no fill of its own; Panel2 is a 2-pixel sunken line that separates the band from
    // the body.
    auto* Panel1 = Make<QFrame>(this, "Panel1");
    Panel1->setGeometry(0, 487, 744, 44);
    auto* Panel2 = Make<QFrame>(Panel1, "Panel2");
    Panel2->setGeometry(0, 0, 744, 2);
    Panel2->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // Shown while a long step works: how many lists are written so far.
    ProgressLabel = Make<QLabel>(Panel1, "ProgressLabel");
    ProgressLabel->setTextFormat(Qt::PlainText);
    ProgressLabel->move(24, 16);
    ProgressLabel->hide();
    // The mnemonics underline a letter of the caption and answer to Alt with it.
    BackButton = MakeButton(Panel1, "BackButton", QStringLiteral("< &Назад"), QRect(474, 10, 75, 25));
    NextButton = MakeButton(Panel1, "NextButton", varnok::texts::NextCaption(), QRect(555, 10, 75, 25));
    NextButton->setEnabled(false);
    CancelButton = MakeButton(Panel1, "CancelButton", QStringLiteral("Скасувати"), QRect(645, 10, 75, 25));
}

void TMainForm::BuildStep1()
{
    QFrame* const Step1 = pages_[0];
    QLabel* Label14 = MakeLabel(Step1, "Label14",
                                QStringLiteral("Ласкаво просимо до програми декодування даних з файлу XML який містить дані на \n"
                                               "зарахування пенсій!\n"
                                               "\n"
                                               "Для декодування файлу потрібно вказати вхідний файл XML та вказати чи він \n"
                                               "зашифрований. В разі якщо він зашифрований потрібно вказати розміщення файлу \n"
                                               "приватного ключа та пароль від нього."),
                                24, 23);
    // The fixed size replaces the size adjustSize gave, so the explicit line breaks must keep each
    // line within 481 pixels and all within 82.
    Label14->setFixedSize(481, 82);
    Label14->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    MakeLabel(Step1, "Label4", QStringLiteral("Вхідний файл XML:"), 24, 111);
    InXMLFilename = Make<PathEdit>(Step1, "InXMLFilename");
    InXMLFilename->setGeometry(24, 130, 345, 21);
    InXMLFilename->setPlaceholderText(QStringLiteral("оберіть файл"));
    // Each edit's browse button gets its own name, so both can be found apart.
    InXMLFilename->BrowseButton()->setObjectName(QStringLiteral("InXMLFilenameBrowse"));

    MakeLabel(Step1, "Label3", varnok::texts::ChooseEncryption() + QLatin1Char(':'), 24, 165);
    // Radio buttons with the same parent exclude each other; neither starts checked.
    NotEncButton = Make<QRadioButton>(Step1, "NotEncButton");
    NotEncButton->setText(QStringLiteral("файл не зашифровано"));
    NotEncButton->setGeometry(24, 184, 145, 17);
    EncButton = Make<QRadioButton>(Step1, "EncButton");
    EncButton->setText(QStringLiteral("файл зашифровано"));
    EncButton->setGeometry(24, 207, 145, 17);

    // Its adjusted width places the state label after it: a caption 90 pixels wide at x 24 has
    // right() 113, and 113 + 5 = 118 is under 119, so the state sits at 119.
    PrivKeyLabel = MakeLabel(Step1, "PrivKeyLabel", QStringLiteral("Приватний ключ:"), 24, 238);
    // Its state follows at 119, or after the caption where the system's font
    // makes that wider.
    PrivKeyNeededLabel = MakeLabel(Step1, "PrivKeyNeededLabel", varnok::texts::KeyNeedsReading(),
                                   std::max(119, PrivKeyLabel->geometry().right() + 5), 238);
    ReadKeyButton = MakeButton(Step1, "ReadKeyButton", varnok::texts::ReadKeyCaption(), QRect(24, 264, 169, 25));

    // Shares the row at y 314 with CryptoInfoLabel, centred across x 109 to 427.
    CryptoLabel = Make<QLabel>(Step1, "CryptoLabel");
    CryptoLabel->setTextFormat(Qt::PlainText);
    CryptoLabel->setText(QStringLiteral("---"));
    CryptoLabel->setGeometry(109, 314, 318, 13);
    CryptoLabel->setAlignment(Qt::AlignCenter);

    CryptoInfoLabel = Make<QLabel>(Step1, "CryptoInfoLabel");
    // A fixed text, wrapped within 481 pixels; 31 pixels give it room for about two lines.
    CryptoInfoLabel->setText(QStringLiteral("В разі якщо ви не використовували бібліотеку ІІТ на комп'ютері потрібно "
                                            "зробити первинні налаштування."));
    CryptoInfoLabel->setGeometry(24, 314, 481, 31);
    CryptoInfoLabel->setWordWrap(true);
    CryptoInfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    IITConfigButton = MakeButton(Step1, "IITConfigButton", QStringLiteral("Налаштування бібліотеки"), QRect(24, 351, 169, 25));

    // Step 1 starts showing only the file and the encryption choice.
    for (QWidget* hidden : std::initializer_list<QWidget*>{PrivKeyLabel, PrivKeyNeededLabel, ReadKeyButton, CryptoLabel,
                                                           CryptoInfoLabel, IITConfigButton})
        hidden->hide();
}

// Where each field of the header lies on step 2, in the header's order: its
// caption label's name and left edge, the row's top, and whether the value is
// cut with an ellipsis at a fixed width.
struct HeaderPlace {
    const char* captionName;
    int captionX;
    int y;
    bool elided;
};
constexpr HeaderPlace kHeaderPlaces[] = {
    {"Label1", 24, 54, false},
    {"Label6", 24, 94, false},
    {"Label5", 23, 121, true},
    {"Label7", 23, 148, false},
    {"Label8", 24, 175, false},
    {"Label9", 24, 202, false},
    {"Label10", 24, 229, true},
    {"Label11", 24, 256, false},
    {"Label12", 24, 283, false},
};
// The table needs one row per header caption; adding a caption without a place here fails to
// compile.
static_assert(std::size(kHeaderPlaces) == varnok::texts::kHeaderCaptions.size());

void TMainForm::BuildStep2()
{
    QFrame* const Step2 = pages_[1];
    MakeLabel(Step2, "Label13", QStringLiteral("Загальна інформація про файл XML:"), 24, 23);
    // The fields' positions index both kHeaderPlaces and headerValues_, so the table's rows follow
    // the fields' order.
    const varnok::EnvelopeHeader::Fields& fields = header_.AllFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const HeaderPlace& place = kHeaderPlaces[i];
        MakeLabel(Step2, place.captionName, fields[i].caption.toString(), place.captionX, place.y);
        // The name's data and size are passed together, so no terminator is needed; valueName
        // lives until Make has copied it into the object name.
        const QByteArray valueName = "xml" + QByteArray(fields[i].name.data(), qsizetype(fields[i].name.size()));
        // Every value starts at x 248; only the rows marked elided get the fixed 273-pixel width.
        headerValues_[i] = place.elided ? MakeElidedValueLabel(Step2, valueName.constData(), 248, place.y)
                                        : MakeValueLabel(Step2, valueName.constData(), 248, place.y);
    }
}

void TMainForm::BuildStep3()
{
    QFrame* const Step3 = pages_[2];
    MakeLabel(Step3, "Label2", QStringLiteral("Вкажіть папку в яку потрібно видобути файли зі списками:"), 24, 23);
    OutDirectoryEdit = Make<PathEdit>(Step3, "OutDirectoryEdit");
    OutDirectoryEdit->setGeometry(24, 42, 345, 21);
    OutDirectoryEdit->setPlaceholderText(QStringLiteral("оберіть папку"));
    OutDirectoryEdit->BrowseButton()->setObjectName(QStringLiteral("OutDirectoryEditBrowse"));

    ECPCheckBox = Make<QCheckBox>(Step3, "ECPCheckBox");
    // The doubled backslash shows one; the ampersand makes the letter after it the mnemonic.
    ECPCheckBox->setText(QStringLiteral("Зберегти &ЕЦП та вхідні дані в підпапку \\data"));
    ECPCheckBox->setGeometry(24, 78, 265, 17);

    MakeLabel(Step3, "Label15", QStringLiteral("Дані по спискам:"), 24, 109);

    ColumnGrid = Make<QTableWidget>(Step3, "ColumnGrid");
    ColumnGrid->setGeometry(24, 128, 497, 265);
    ColumnGrid->setColumnCount(5);
    QStringList headings;
    for (QStringView heading : varnok::texts::kColumnHeadings)
        headings << heading.toString();
    ColumnGrid->setHorizontalHeaderLabels(headings);
    // The widths add up to 478, 19 pixels under the grid's 497, leaving room for the frame and the
    // vertical scroll bar.
    const int widths[] = {113, 89, 123, 79, 74};
    // Tab then leaves the grid for the next control in the chain instead of moving between cells.
    ColumnGrid->setTabKeyNavigation(false);
    for (int column = 0; column < 5; ++column)
        ColumnGrid->setColumnWidth(column, widths[column]);
    ColumnGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    ColumnGrid->horizontalHeader()->setTextElideMode(Qt::ElideRight);
    ColumnGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // A heading wider than its column starts at the left, so that a cut one
    // keeps its start, also once the user has made the column narrower; every
    // heading has its full text as a tooltip.
    QHeaderView* header = ColumnGrid->horizontalHeader();
    // horizontalHeaderItem returns an item only for columns that got a label, so kColumnHeadings
    // needs at least five. With a margin of 4, a heading 70 pixels wide fits a column of 78 (70 +
    // 8) but not one of 77.
    const auto alignHeading = [grid = ColumnGrid, header](int column, int width) {
        QTableWidgetItem* heading = grid->horizontalHeaderItem(column);
        const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        const bool fits = QFontMetrics(header->font()).horizontalAdvance(heading->text()) + margins <= width;
        heading->setTextAlignment(fits ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    };
    for (int column = 0; column < 5; ++column) {
        ColumnGrid->horizontalHeaderItem(column)->setToolTip(ColumnGrid->horizontalHeaderItem(column)->text());
        alignHeading(column, widths[column]);
    }
    // With the header as context the connection ends with the header; the lambda holds its own
    // copies of both pointers.
    connect(header, &QHeaderView::sectionResized, header,
            [alignHeading](int column, int, int width) { alignHeading(column, width); });
    ColumnGrid->verticalHeader()->hide();
    ColumnGrid->verticalHeader()->setDefaultSectionSize(20);
    ColumnGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The scroll bar is always shown, so the columns keep the same room whether or not the rows
    // overflow.
    ColumnGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // The lists added up and held against the header, under the grid.
    TotalsLabel = Make<QLabel>(Step3, "TotalsLabel");
    // Its text stays plain and wraps within 497 × 42 pixels under the grid.
    TotalsLabel->setTextFormat(Qt::PlainText);
    TotalsLabel->setGeometry(24, 398, 497, 42);
    TotalsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TotalsLabel->setWordWrap(true);
    TotalsLabel->hide();
}

void TMainForm::BuildStep4()
{
    QFrame* const Step4 = pages_[3];
    QLabel* Label16 = MakeLabel(Step4, "Label16", QStringLiteral("Дані успішно збережені!"), 24, 23);
    // Fixed at 481 × 24, replacing the text-fitted size.
    Label16->setFixedSize(481, 24);
    FinishLabel = MakeValueLabel(Step4, "FinishLabel", 24, 53);
    OpenDirCheckBox = Make<QCheckBox>(Step4, "OpenDirCheckBox");
    OpenDirCheckBox->setText(QStringLiteral("&Відкрити папку з файлами"));
    OpenDirCheckBox->setGeometry(24, 88, 161, 17);
    // The box starts checked.
    OpenDirCheckBox->setChecked(true);
}

// The step buttons, each page from top to bottom with a browse button after its
// edit, then the bottom band. Hidden and disabled controls are passed over.
void TMainForm::SetTabOrder()
{
    // Reads widgets built by BuildFrame and BuildStep1 to BuildStep4, so it must run after them.
    // Each call places chain[i] right after chain[i - 1]: 18 widgets, 17 calls.
    QWidget* const chain[] = {stepButtons_[0], stepButtons_[1], stepButtons_[2],
                              stepButtons_[3], InXMLFilename, InXMLFilename->BrowseButton(),
                              NotEncButton, EncButton, ReadKeyButton,
                              IITConfigButton, OutDirectoryEdit, OutDirectoryEdit->BrowseButton(),
                              ECPCheckBox, ColumnGrid, OpenDirCheckBox,
                              BackButton, NextButton, CancelButton};
    for (std::size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}
