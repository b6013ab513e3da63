#pragma once
// The demo bench's panel: plug in a new emulated writer, unplug one, set a
// writer's contact mode or make it fall silent, give a writer its demo files
// again; plug in a writer every few seconds, as an operator feeding a
// station does ("Auto Save on plug-in" can be watched without hardware).

#include <QWidget>

#include <memory>
#include <vector>

#include "DemoBench.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;

class DemoPanel : public QWidget {
    Q_OBJECT
public:
    explicit DemoPanel(DemoBench& bench, QWidget* parent = nullptr);
    ~DemoPanel() override;

    void plugNew();
    void unplugSelected();
    // The selected writer gets the demo files again (after an initialization).
    void giveFilesToSelected();
    // Selects the writer in bus position `row`.
    void select(int row);

    // Plugs in a new writer every `seconds` (1..kMaxAutoPlugSeconds) while on.
    void setAutoPlug(bool on, int seconds);
    bool autoPlugOn() const;
    int autoPlugSeconds() const;
    // One tick of it: with ten writers on the bus the oldest is unplugged
    // first, so that the station always has a free place for the new one.
    void autoPlugTick();
    static constexpr int kMaxAutoPlugSeconds = 60;

private:
    void refresh();
    void showSelected();
    void applyMode(int index);
    void applySilent(bool silent);
    // The selected writer's stored files and its config.ini, as the writer
    // holds them now (a Config Save shows here).
    void showStoredFiles();
    void addFilesButton(QBoxLayout* layout);
    std::shared_ptr<EmulatedWriter> selected() const;

    DemoBench& bench_;
    int observer_ = 0;
    std::vector<std::shared_ptr<EmulatedWriter>> shown_;
    QListWidget* list_ = nullptr;
    QPushButton* plugButton_ = nullptr;
    QPushButton* unplugButton_ = nullptr;
    QPushButton* filesButton_ = nullptr;
    QComboBox* mode_ = nullptr;
    QCheckBox* silent_ = nullptr;
    QPlainTextEdit* stored_ = nullptr;
    QTimer* storedTimer_ = nullptr;
    QCheckBox* autoPlug_ = nullptr;
    QSpinBox* autoPlugSeconds_ = nullptr;
    QTimer* autoPlugTimer_ = nullptr;
};
