#include "fileops/JobWindow.h"

#include "base/DiskNames.h"
#include "fileops/FileSystem.h"
#include "widgets/Font.h"
#include "widgets/WindowKeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcutEvent>
#include <QTimer>
#include <QVBoxLayout>

TJobWindow::TJobWindow(const QString& operation, QWidget* parent) : QDialog(parent)
{
    // The title names the operation; the window says it only there.
    setWindowTitle(operation);
    setModal(true);
    widgets::TakeParentFont(*this);
    auto* layout = new QVBoxLayout(this);
    LCount = new QLabel(this);
    LName = new QLabel(this);
    // A long name must not widen the window past the screen.
    LName->setMinimumWidth(360);
    LName->setMaximumWidth(360);
    Bar = new QProgressBar(this);
    Bar->setRange(0, 1000);
    Bar->setTextVisible(false);
    BCancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
    BCancel->setDefault(true);
    layout->addWidget(LCount);
    layout->addWidget(LName);
    layout->addWidget(Bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BCancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(BCancel, &QPushButton::clicked, this, &TJobWindow::reject);
}

void TJobWindow::ShowProgress(const fileops::JobProgress& progress)
{
    // The file in flight is the one after those done.
    const int current = std::min(progress.FilesDone + (progress.CurrentName.isEmpty() ? 0 : 1), progress.FilesTotal);
    LCount->setText(QStringLiteral("%1 von %2").arg(current).arg(progress.FilesTotal));
    const QString shown = base::ShownName(progress.CurrentName);
    LName->setText(LName->fontMetrics().elidedText(shown, Qt::ElideMiddle, LName->maximumWidth()));
    if (progress.BytesTotal > 0)
        Bar->setValue(int(std::min<qint64>(1000, progress.BytesDone * 1000 / progress.BytesTotal)));
    else if (progress.FilesTotal > 0)
        Bar->setValue(progress.FilesDone * 1000 / progress.FilesTotal);
}

void TJobWindow::reject()
{
    if (Cancelling)
        return;
    Cancelling = true;
    BCancel->setEnabled(false);
    emit CancelRequested();
}

void TJobWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    reject();
}

namespace fileops {

namespace {

// Keeps input away from every window but the job's own while a job runs (its window may not
// be shown yet): a key pressed meanwhile must not act on the list the job works on, and Esc
// must never reach the main window, where it ends the program.
class InputGate : public QObject {
public:
    explicit InputGate(TJobWindow& window) : Window(window) { qApp->installEventFilter(this); }
    ~InputGate() override { qApp->removeEventFilter(this); }
    bool Open = false;  // a question of the job is on screen: its dialogs take input

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (Open)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            break;
        default:
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == &Window)
            return false;
        if (!widget && watched->isWindowType())
            return false;  // the QWindow passes the event on to its widget, which is judged then
        // No shortcut of another window may fire: taking the override makes the key come as a
        // plain key press, which is dropped below.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        // Esc pressed before the window appeared, or where no window manager gives it the
        // keyboard, still means Abbrechen.
        const bool esc = (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                         || (event->type() == QEvent::Shortcut
                             && static_cast<QShortcutEvent*>(event)->key() == QKeySequence(Qt::Key_Escape));
        if (esc)
            Window.reject();
        return true;
    }

private:
    TJobWindow& Window;
};

}  // namespace

JobEnd FollowJob(QWidget* parent, FileJob& job, const QString& operation,
                 const std::function<ConflictReply(const FileJob::Question& question)>& ask,
                 const std::function<void(TJobWindow&)>& shown, int delayMs)
{
    // Most jobs on a local disk are over before anything could be seen.
    if (job.WaitFinished(std::chrono::milliseconds(40)) && !job.PendingQuestion())
        return JobEnd::Finished;
    const QPointer<QWidget> before = QApplication::activeWindow() ? QApplication::activeWindow() : parent;
    TJobWindow window(operation, parent);
    InputGate gate(window);
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceCancel;
    QObject::connect(&window, &TJobWindow::CancelRequested, &window, [&job, &sinceCancel] {
        job.Cancel();
        sinceCancel.start();
    });
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    const auto step = [&] {
        if (job.IsFinished()) {
            loop.exit(int(JobEnd::Finished));
            return;
        }
        // A worker stuck in a call on a dead share may never come back: the window does not
        // wait for it.
        if (sinceCancel.isValid() && sinceCancel.elapsed() >= AbandonAfterMs) {
            loop.exit(int(JobEnd::Abandoned));
            return;
        }
        if (const std::optional<FileJob::Question> question = job.PendingQuestion()) {
            poll.stop();
            gate.Open = true;
            const ConflictReply reply = ask(*question);
            gate.Open = false;
            job.Answer(reply);
            poll.start();
            return;
        }
        window.ShowProgress(job.Progress());
        if (!window.isVisible() && clock.elapsed() >= delayMs) {
            window.show();
            TakeKeyboardFocus(&window);
            if (shown)
                shown(window);
        }
    };
    QObject::connect(&poll, &QTimer::timeout, &loop, step);
    poll.start();
    QTimer::singleShot(0, &loop, step);
    const auto end = JobEnd(loop.exec());
    const bool wasShown = window.isVisible();
    window.hide();
    if (wasShown)
        TakeKeyboardFocus(before ? before.data() : parent);
    return end;
}

}  // namespace fileops
