// The "Config Load/Save" page's controls, made in the dialog's tab order at
// their dialog-unit places (dialog 137). The page's rules are in
// CTab_ConfigSave.cpp. UI thread only.

#include "pages/CTab_ConfigSave.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <functional>

#include "widgets/CXListCtrl.h"
#include "widgets/DialogUnits.h"

namespace {

// Colour given to the list's header text through SetHeaderTextColor with column -1 below.
const QColor kHeaderTextColor(0, 128, 255);
const QColor kEmptyTextColor(0, 70, 220);

// Rows of the Select Chip drop-down, in this order; the combo's visible-item count is set to this
// array's size, so the list opens with all of them shown and no scrolling.
const char* const kChipModels[] = {"moLark", "moLarkL", "moVesa", "BOREAL2", "SOLVAN",
                                   "HERON",  "QX7",     "PLX4410", "PLX4420", "Other"};

// The platform's dialog font is wider for its average character than the one
// the layout was drawn with: a caption that would be cut gets a smaller size.
void fitFont(QWidget* widget, const std::function<int()>& neededWidth)
{
    // Each round takes 0.5 pt off and re-measures, since the needed width depends on the font just
    // set; starting at 9 pt, at most five rounds reach 6.5 pt, and a start of 6.7 pt ends at 6.2
    // pt. A font sized in pixels reports -1 here, so it is never shrunk.
    constexpr qreal kSmallest = 6.5;
    QFont font = widget->font();
    while (neededWidth() > widget->width() && font.pointSizeF() > kSmallest) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        widget->setFont(font);
    }
}

// The rectangle is in dialog units and is turned into pixels by `du`; vertical centring is always
// added to the given horizontal alignment. The label belongs to `parent`, so callers keep the
// pointer only when they change its text later.
QLabel* makeLabel(QWidget* parent, const DialogUnits& du, const QString& text, QRect units,
                  Qt::Alignment alignment = Qt::AlignLeft)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(du.rect(units.x(), units.y(), units.width(), units.height()));
    label->setAlignment(alignment | Qt::AlignVCenter);
    fitFont(label, [label] { return label->fontMetrics().horizontalAdvance(label->text()); });
    return label;
}

// Current index -1 leaves the box blank until the page's own code picks a row.
QComboBox* makeCombo(QWidget* parent, const DialogUnits& du, QStringList rows, QRect units)
{
    auto* combo = new QComboBox(parent);
    combo->addItems(rows);
    combo->setCurrentIndex(-1);
    combo->setGeometry(du.rect(units.x(), units.y(), units.width(), units.height()));
    // A drop-down list is at least as tall as its text needs.
    combo->resize(combo->width(), std::max(combo->height(), combo->minimumSizeHint().height()));
    // The combo's size hint grows with its longest row, so a box with long rows is shrunk first.
    fitFont(combo, [combo] { return combo->sizeHint().width(); });
    return combo;
}

QPushButton* makeButton(QWidget* parent, const DialogUnits& du, const QString& text, QRect units)
{
    auto* button = new QPushButton(text, parent);
    // Not auto-default, so Enter is not routed to this button as a default button.
    button->setAutoDefault(false);
    button->setGeometry(du.rect(units.x(), units.y(), units.width(), units.height()));
    return button;
}

} // namespace

void CTab_ConfigSave::buildControls()
{
    // The font goes first: every place and size below is derived from it through `du`, so setting
    // it later would leave the layout measured with another font.
    setFont(DialogUnits::dialogFont());
    const DialogUnits du(font());
    resize(du.x(241), du.y(280));

    // Created in the dialog's tab order.
    auto* fileGroup = new QGroupBox(QStringLiteral("File Count && File List"), this);
    fileGroup->setGeometry(du.rect(5, 3, 232, 126));
    makeLabel(this, du, QStringLiteral("InFlash File Count :"), {11, 16, 60, 8});
    // Kept so ShowCounts can write the InFlash count here; "0" until the first list is shown.
    inFlashCountLabel_ = makeLabel(this, du, QStringLiteral("0"), {75, 16, 13, 8}, Qt::AlignHCenter); // 1086

    list_ = new CXListCtrl(this); // 1087
    list_->setObjectName(QStringLiteral("targetList"));
    list_->setGeometry(du.rect(8, 27, 226, 99));
    list_->SetEmptyText(QStringLiteral("No files for target download"), kEmptyTextColor);
    list_->AddColumn(ColEn, QStringLiteral("En"), Qt::AlignLeft, 45, 1);
    // 50 pixels, or what this platform's font needs to show "InFlash" whole.
    list_->AddColumn(ColTarget, QStringLiteral("Target"), Qt::AlignLeft,
                     qMax(50, list_->ChoiceColumnWidth({QStringLiteral("InFlash"), QStringLiteral("NAND")})));
    list_->AddColumn(ColFat, QStringLiteral("Fat"), Qt::AlignLeft, 45, 1);
    list_->AddColumn(ColSectorNo, QStringLiteral("Sector No."), Qt::AlignLeft, 65);
    list_->AddColumn(ColFileName, QStringLiteral("File Name"), Qt::AlignLeft, 250);
    list_->SetHeaderTextColor(-1, kHeaderTextColor);
    // CheckSectorText decides whether an edited sector text is kept; it returns false, and the
    // edit is refused, when the text does not parse.
    list_->SetEndLabelEditHandler(
        [this](int row, int column, const QString* text) { return CheckSectorText(row, column, text); });
    connect(list_, &CXListCtrl::checkBoxClicked, this, &CTab_ConfigSave::OnTargetListCheckBox);
    connect(list_, &CXListCtrl::comboSelection, this, &CTab_ConfigSave::OnTargetListComboSelection);
    // A right click on the list offers the configuration file actions.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, &CTab_ConfigSave::OnTargetListContextMenu);

    // Range kMinSpeed to kMaxSpeed with single and page steps of 1 and a tick per value, so each
    // click or key moves exactly one speed.
    speedSlider_ = new QSlider(Qt::Horizontal, this); // 1088
    speedSlider_->setObjectName(QStringLiteral("speedSlider"));
    speedSlider_->setGeometry(du.rect(71, 232, 110, 12));
    speedSlider_->setRange(kMinSpeed, kMaxSpeed);
    speedSlider_->setSingleStep(1);
    speedSlider_->setPageStep(1);
    speedSlider_->setTickPosition(QSlider::TicksBelow);
    speedSlider_->setTickInterval(1);
    speedSlider_->setValue(kMinSpeed);
    // valueChanged fires on every step, dragging included; the release is handled on its own.
    connect(speedSlider_, &QSlider::valueChanged, this, &CTab_ConfigSave::OnSpeedSliderMoved);
    connect(speedSlider_, &QSlider::sliderReleased, this, &CTab_ConfigSave::OnSpeedSliderReleased);

    speedEdit_ = new QLineEdit(this); // 1035
    speedEdit_->setObjectName(QStringLiteral("speedEdit"));
    // Read-only: the speed shown here follows the slider and is never typed.
    speedEdit_->setReadOnly(true);
    speedEdit_->setAlignment(Qt::AlignHCenter);
    speedEdit_->setGeometry(du.rect(182, 230, 42, 12));

    // Rows "ON" and "OFF" are indices 0 and 1.
    buzzer_ = makeCombo(this, du, {QStringLiteral("ON"), QStringLiteral("OFF")}, {52, 214, 60, 12}); // 1089
    buzzer_->setObjectName(QStringLiteral("buzzer"));

    configLoad_ = makeButton(this, du, QStringLiteral("Config Load"), {11, 255, 104, 19}); // 1094
    configLoad_->setObjectName(QStringLiteral("configLoad"));
    configSave_ = makeButton(this, du, QStringLiteral("Config Save"), {125, 255, 104, 19}); // 1095
    configSave_->setObjectName(QStringLiteral("configSave"));
    connect(configLoad_, &QPushButton::clicked, this, [this] { OnConfigLoad(); });
    connect(configSave_, &QPushButton::clicked, this, [this] { OnConfigSave(); });

    crystalUnit_ = makeLabel(this, du, QStringLiteral("Hz"), {106, 164, 21, 8}); // 1118

    QStringList chips;
    for (const char* name : kChipModels)
        chips << QString::fromLatin1(name);
    chip_ = makeCombo(this, du, chips, {57, 142, 59, 13}); // 1104
    chip_->setObjectName(QStringLiteral("chip"));
    chip_->setMaxVisibleItems(int(std::size(kChipModels)));
    // activated is emitted only for a pick by the user, so setting the chip from code does not run
    // ApplyChipSelection.
    connect(chip_, &QComboBox::activated, this, [this] { ApplyChipSelection(); });

    auto* targetGroup = new QGroupBox(QStringLiteral("Target  Set"), this);
    targetGroup->setGeometry(du.rect(7, 131, 227, 67));
    chipLabel_ = makeLabel(this, du, QStringLiteral("Select Chip :"), {13, 144, 40, 8});       // 1110
    eraseLabel_ = makeLabel(this, du, QStringLiteral("In Flash Erase All :"), {125, 164, 57, 8}); // 1113
    crystalLabel_ = makeLabel(this, du, QStringLiteral("Crystal freq :"), {13, 163, 40, 8});      // 1111

    auto* kestoGroup = new QGroupBox(QStringLiteral("VREN KESTO Set"), this);
    kestoGroup->setGeometry(du.rect(6, 203, 227, 47));
    makeLabel(this, du, QStringLiteral("Buzzer :"), {17, 216, 26, 8});
    makeLabel(this, du, QStringLiteral("Download Speed"), {15, 232, 54, 8});

    crystal_ = new QLineEdit(this); // 1107
    crystal_->setObjectName(QStringLiteral("crystal"));
    crystal_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    crystal_->setGeometry(du.rect(56, 163, 47, 11));
    // The value and its label share one 259-byte configuration line.
    crystal_->setMaxLength(int(kConfigLineMaxChars - configpos::Crystal.column));

    fatVerifyLabel_ = makeLabel(this, du, QStringLiteral("FAT Verify :"), {129, 145, 38, 8}); // 1115
    fatVerify_ = makeCombo(this, du, {QStringLiteral("Disable"), QStringLiteral("Enable")}, {171, 143, 54, 15}); // 1109
    fatVerify_->setObjectName(QStringLiteral("fatVerify"));

    makeLabel(this, du, QStringLiteral("NAND File Count :"), {108, 16, 57, 8});
    nandCountLabel_ = makeLabel(this, du, QStringLiteral("0"), {172, 16, 13, 8}, Qt::AlignHCenter); // 1090

    erase_ = makeCombo(this, du, {QStringLiteral("Disable"), QStringLiteral("Enable")}, {186, 162, 39, 15}); // 1117
    erase_->setObjectName(QStringLiteral("erase"));

    // Group boxes are drawn beneath the controls they frame.
    for (QGroupBox* group : {fileGroup, targetGroup, kestoGroup})
        group->lower();

    // Built with the same `du`, so the station box and label scale like the rest of the page.
    buildStationControls(du);

    // The stored speed starts at the slider's starting value, so the edit shows what the slider
    // shows.
    settings.currentDownloadSpeed = kMinSpeed;
    showCurrentSpeed();
}
