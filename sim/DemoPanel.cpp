/*
 * Shows the writers on a DemoBench's emulated bus in a window and lets the user plug, unplug and
 * change the selected one. refresh copies bus.writers() into shown_, so that list row i is
 * shown_[i], and selected() maps the current row back to a writer. A bus observer queues refresh
 * onto the panel's thread, so the list also follows writers that leave by themselves. A 500 ms
 * timer repaints the selected writer's files. A second timer, run by setAutoPlug, plugs in a
 * writer each interval and unplugs the front writer first once kMaxDevices are present.
 */
#include "DemoPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "core/CodePage.h"
#include "transport/UsbTransport.h"

namespace {

// Gives the text used both in the mode combo box and in the list rows; JtagDown and IspDown have
// their own text, and every other value reads "normal".
const char* modeText(ContactMode mode)
{
    switch (mode) {
    case ContactMode::JtagDown:
        return "JTAG download";
    case ContactMode::IspDown:
        return "ISP download";
    case ContactMode::Normal:
        break;
    }
    return "normal";
}

} // namespace

DemoPanel::DemoPanel(DemoBench& bench, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , bench_(bench)
{
    setWindowTitle(QStringLiteral("Emulated writers"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Writers on the emulated USB bus:"), this));
    list_ = new QListWidget(this);
    layout->addWidget(list_);

    auto* buttons = new QHBoxLayout;
    plugButton_ = new QPushButton(QStringLiteral("Plug in new writer"), this);
    unplugButton_ = new QPushButton(QStringLiteral("Unplug"), this);
    buttons->addWidget(plugButton_);
    buttons->addWidget(unplugButton_);
    layout->addLayout(buttons);

    auto* autoRow = new QHBoxLayout;
    autoPlug_ = new QCheckBox(QStringLiteral("Plug in a writer every"), this);
    autoPlug_->setToolTip(QStringLiteral("With ten writers in, the oldest is unplugged first"));
    autoPlugSeconds_ = new QSpinBox(this);
    // The range matches the clamp in setAutoPlug, so the spin box never offers a value that
    // setAutoPlug would change.
    autoPlugSeconds_->setRange(1, kMaxAutoPlugSeconds);
    autoPlugSeconds_->setValue(5);
    autoPlugSeconds_->setSuffix(QStringLiteral(" s"));
    autoRow->addWidget(autoPlug_);
    autoRow->addWidget(autoPlugSeconds_);
    autoRow->addStretch(1);
    layout->addLayout(autoRow);
    autoPlugTimer_ = new QTimer(this);
    connect(autoPlugTimer_, &QTimer::timeout, this, &DemoPanel::autoPlugTick);
    // Both controls go through setAutoPlug, which blocks their signals while it writes the values
    // back, so the write-back does not call this handler again.
    connect(autoPlug_, &QCheckBox::toggled, this, [this](bool on) { setAutoPlug(on, autoPlugSeconds_->value()); });
    // While auto-plug is on, a new value restarts the timer with the new interval. While it is
    // off, setAutoPlug only stops the timer again.
    connect(autoPlugSeconds_, &QSpinBox::valueChanged, this,
            [this](int seconds) { setAutoPlug(autoPlug_->isChecked(), seconds); });

    auto* form = new QFormLayout;
    mode_ = new QComboBox(this);
    for (ContactMode m : {ContactMode::Normal, ContactMode::JtagDown, ContactMode::IspDown})
        mode_->addItem(QString::fromLatin1(modeText(m)), int(m));
    form->addRow(QStringLiteral("Mode:"), mode_);
    silent_ = new QCheckBox(QStringLiteral("Silent (answers nothing)"), this);
    form->addRow(QStringLiteral("Fault:"), silent_);
    layout->addLayout(form);
    addFilesButton(layout);

    layout->addWidget(new QLabel(QStringLiteral("Stored on the selected writer:"), this));
    stored_ = new QPlainTextEdit(this);
    stored_->setReadOnly(true);
    stored_->setLineWrapMode(QPlainTextEdit::NoWrap);
    stored_->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 8));
    layout->addWidget(stored_, 1);
    // A writer changes its files by itself (a save, an initialization).
    storedTimer_ = new QTimer(this);
    // The view is polled every 500 ms. showStoredFiles replaces the text only when it differs, so
    // an unchanged view is left alone.
    storedTimer_->setInterval(500);
    connect(storedTimer_, &QTimer::timeout, this, &DemoPanel::showStoredFiles);
    storedTimer_->start();

    connect(plugButton_, &QPushButton::clicked, this, &DemoPanel::plugNew);
    connect(unplugButton_, &QPushButton::clicked, this, &DemoPanel::unplugSelected);
    connect(list_, &QListWidget::currentRowChanged, this, &DemoPanel::showSelected);
    // activated and clicked fire only on user action, not when showSelected sets these controls in
    // code, so showing a writer never writes its mode or silence back to it.
    connect(mode_, &QComboBox::activated, this, &DemoPanel::applyMode);
    connect(silent_, &QCheckBox::clicked, this, &DemoPanel::applySilent);

    // Writers also leave by themselves; the list follows the bus.
    observer_ = bench_.bus().addObserver([this](EmulatedBus::Change, const std::shared_ptr<EmulatedWriter>&) {
        // The observer runs on whichever thread changed the bus. Queuing runs refresh on the
        // panel's thread, once for each change.
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    });
    refresh();
    resize(380, 620);
}

DemoPanel::~DemoPanel()
{
    // After removeObserver returns, the observer is not called again, so no new refresh is queued.
    // Calls already queued have this panel as their context object, and Qt drops them when the
    // panel is destroyed.
    bench_.bus().removeObserver(observer_);
}

std::shared_ptr<EmulatedWriter> DemoPanel::selected() const
{
    const int row = list_->currentRow();
    // A row of -1 or past the end gives nullptr. shown_ is a snapshot, so the writer returned may
    // already have left the bus.
    return row >= 0 && row < int(shown_.size()) ? shown_[std::size_t(row)] : nullptr;
}

void DemoPanel::refresh()
{
    // Taken before shown_ is replaced, so the same writer stays selected when its position
    // changes. For example, if row 2 is selected and the writer at row 0 leaves, the selection
    // moves to row 1. If the selected writer itself left, row 0 is selected, or -1 when the bus is
    // empty.
    const auto current = selected();
    shown_ = bench_.bus().writers();
    list_->clear();
    int currentRow = shown_.empty() ? -1 : 0;
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        const auto& w = shown_[i];
        // Rows are numbered from 1 in the text, e.g. "1. <identification> - normal, silent".
        QString text = QStringLiteral("%1. %2 - %3").arg(i + 1).arg(QString::fromStdString(w->identification()),
                                                             QString::fromLatin1(modeText(w->contactMode())));
        if (w->faults().noAnswer)
            text += QStringLiteral(", silent");
        list_->addItem(text);
        if (w == current)
            currentRow = int(i);
    }
    // showSelected is called again below because setCurrentRow emits nothing when the row number
    // is unchanged, even though a different writer may now sit at that row.
    list_->setCurrentRow(currentRow);
    showSelected();
}

void DemoPanel::showSelected()
{
    const auto w = selected();
    // With nothing selected, every control that acts on a single writer is disabled; the handlers
    // also check selected() themselves.
    unplugButton_->setEnabled(w != nullptr);
    mode_->setEnabled(w != nullptr);
    silent_->setEnabled(w != nullptr);
    filesButton_->setEnabled(w != nullptr);
    if (w) {
        mode_->setCurrentIndex(mode_->findData(int(w->contactMode())));
        silent_->setChecked(w->faults().noAnswer);
    }
    showStoredFiles();
}

void DemoPanel::showStoredFiles()
{
    const auto w = selected();
    QString text;
    if (w) {
        for (const std::string& name : w->fileNames()) {
            const auto content = w->file(name);
            // A name that fileNames listed but that file() no longer finds is shown with 0 bytes.
            text += QStringLiteral("%1  (%2 bytes)\n").arg(fromCodePage(name)).arg(content ? qsizetype(content->size()) : 0);
        }
        // This check runs before the config block is appended, so "(no files)" describes only the
        // listing.
        if (text.isEmpty())
            text = QStringLiteral("(no files)\n");
        // The config file also appears in the listing above. Its text has CR removed, so CR LF
        // line ends show as single line breaks.
        if (const auto config = w->file(EmulatedWriter::kConfigFileName)) {
            text += QStringLiteral("\n--- config.ini ---\n");
            text += fromCodePage(*config).remove(QLatin1Char('\r'));
        }
    }
    if (stored_->toPlainText() != text)
        stored_->setPlainText(text);
}

void DemoPanel::select(int row)
{
    list_->setCurrentRow(row);
}

void DemoPanel::plugNew()
{
    bench_.plugNewWriter(ContactMode::Normal);
}

void DemoPanel::setAutoPlug(bool on, int seconds)
{
    // Clamps values from callers outside the spin box: 0 becomes 1 and 90 becomes 60.
    seconds = std::clamp(seconds, 1, kMaxAutoPlugSeconds);
    // The controls show what runs, also when a caller set it.
    const QSignalBlocker boxQuiet(autoPlug_);
    const QSignalBlocker spinQuiet(autoPlugSeconds_);
    autoPlug_->setChecked(on);
    autoPlugSeconds_->setValue(seconds);
    if (!on) {
        autoPlugTimer_->stop();
        return;
    }
    // A new interval counts from now.
    autoPlugTimer_->start(seconds * 1000);
}

bool DemoPanel::autoPlugOn() const
{
    // Reads the state from the timer rather than the checkbox; the two agree because setAutoPlug
    // sets both.
    return autoPlugTimer_->isActive();
}

int DemoPanel::autoPlugSeconds() const
{
    // Converts the interval back from milliseconds, e.g. 5000 gives 5. The result is exact because
    // setAutoPlug starts the timer only with whole seconds.
    return autoPlugTimer_->interval() / 1000;
}

void DemoPanel::autoPlugTick()
{
    const auto writers = bench_.bus().writers();
    // writers() is in bus order, so front() is the writer plugged in longest. Once the bus holds
    // kMaxDevices writers, each tick unplugs one and plugs one in, so the count stays at
    // kMaxDevices. Writers plugged in by other means count toward the limit too.
    if (writers.size() >= std::size_t(kMaxDevices))
        bench_.bus().unplug(writers.front());
    bench_.plugNewWriter(ContactMode::Normal);
}

void DemoPanel::unplugSelected()
{
    // A writer that has already left is not found by the bus, so unplug does nothing.
    if (const auto w = selected())
        bench_.bus().unplug(w);
}

void DemoPanel::addFilesButton(QBoxLayout* layout)
{
    // Called before the constructor's first refresh, because showSelected uses filesButton_.
    filesButton_ = new QPushButton(QStringLiteral("Give back the demo files"), this);
    filesButton_->setToolTip(QStringLiteral("An initialization leaves a writer without files"));
    layout->addWidget(filesButton_);
    connect(filesButton_, &QPushButton::clicked, this, &DemoPanel::giveFilesToSelected);
}

void DemoPanel::giveFilesToSelected()
{
    if (const auto w = selected())
        DemoBench::giveDemoFiles(*w);
}

// Mode and faults show at the next contact check (a relisting or an operation).
void DemoPanel::applyMode(int index)
{
    if (const auto w = selected()) {
        // Turns the combo index into the ContactMode stored as item data. refresh then updates the
        // mode text in the list.
        w->setContactMode(ContactMode(mode_->itemData(index).toInt()));
        refresh();
    }
}

void DemoPanel::applySilent(bool silent)
{
    if (const auto w = selected()) {
        // Copies the whole fault set and changes only noAnswer, so the writer's other fault
        // settings are kept.
        WriterFaults faults = w->faults();
        faults.noAnswer = silent;
        w->setFaults(faults);
        refresh();
    }
}
