/*
 * Shows information and yes/no message boxes for code that passes its text as code-page strings,
 * converting it to QString. An information() call on the UI thread shows the box at once; from any
 * other thread the text is copied into a call posted through poster_, and the caller returns
 * without waiting. askYesNo() is answered only on the UI thread; elsewhere it logs a warning and
 * answers No.
 */
#include "widgets/QtMessageBoxes.h"

#include "core/CodePage.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>
#include <QtDebug>

#include <utility>

namespace {

// With no application object (before it is built or after it is gone) every caller counts as off
// the UI thread.
bool onUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

QtMessageBoxes::QtMessageBoxes(QWidget* parent, QString caption)
    : parent_(parent), caption_(std::move(caption))
{
}

void QtMessageBoxes::information(const std::string& text)
{
    if (onUiThread()) {
        showInformation(fromCodePageLines(text));
        return;
    }
    // The text is captured by value because the caller's string may be gone when the posted call
    // runs.
    poster_.post([this, text] { showInformation(fromCodePageLines(text)); });
}

bool QtMessageBoxes::askYesNo(const std::string& text, const std::string& caption)
{
    if (!onUiThread()) {
        // A worker cannot wait for an answer without risking a deadlock.
        qWarning("QtMessageBoxes::askYesNo called off the UI thread; answering No");
        return false;
    }
    // An empty caption falls back to the one given at construction.
    QMessageBox box(QMessageBox::Question, caption.empty() ? caption_ : fromCodePage(caption), fromCodePageLines(text),
                    QMessageBox::Yes | QMessageBox::No, parent_);
    box.setTextFormat(Qt::PlainText);
    // Enter or a default press answers Yes.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void QtMessageBoxes::showInformation(const QString& text)
{
    // Plain text: a message that happens to contain '<' must not turn into markup.
    QMessageBox box(QMessageBox::Information, caption_, text, QMessageBox::Ok, parent_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
