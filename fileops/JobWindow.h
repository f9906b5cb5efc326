#pragma once

#include "fileops/Job.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

// The modal window that follows a file job: the operation, "n von m", the file in flight, a
// bar by bytes and "&Abbrechen" (Esc).
class TJobWindow : public QDialog {
    Q_OBJECT

public:
    TJobWindow(const QString& operation, QWidget* parent);

    void ShowProgress(const fileops::JobProgress& progress);
    [[nodiscard]] bool CancelPressed() const { return Cancelling; }

    QLabel* LCount = nullptr;
    QLabel* LName = nullptr;
    QProgressBar* Bar = nullptr;
    QPushButton* BCancel = nullptr;

signals:
    void CancelRequested();

public slots:
    // Esc and the close button cancel the job; the window goes only when the job is over.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool Cancelling = false;
};

namespace fileops {

enum class JobEnd {
    Finished,   // the worker ended, cancelled or not
    Abandoned,  // cancelled, and the worker did not end in time: it is left to itself
};

// How long a job may run before its window appears, and how long a cancelled one may take
// to end before it is abandoned.
inline constexpr int JobWindowDelayMs = 300;
inline constexpr int AbandonAfterMs = 500;

// Runs the window's side of `job` until it ends: no window for a job done within
// JobWindowDelayMs, otherwise the progress window; every conflict the worker puts is answered
// through `ask` on this thread while the job waits. The other windows take no input meanwhile.
// `shown`, when given, hears of the window once it is visible (for tests). `delayMs` is less
// where the user has waited for the job already.
JobEnd FollowJob(QWidget* parent, FileJob& job, const QString& operation,
                 const std::function<ConflictReply(const FileJob::Question& question)>& ask,
                 const std::function<void(TJobWindow&)>& shown = {}, int delayMs = JobWindowDelayMs);

}  // namespace fileops
