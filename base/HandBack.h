#pragma once

#include "base/Detached.h"

#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace base {

// Runs work on the user's files on a thread of its own (base::RunDetached) and hands the
// result to the receiver on the receiver's thread. Nobody ever waits for that thread beyond the
// moment Run allows: a read from a share that never answers keeps the thread and nothing else.
// A result that comes after the receiver is gone is dropped, and one whose thread could not be
// started never comes, as from a read that never ends.
template <typename Result>
class THandBack {
public:
    explicit THandBack(QObject* receiver) : Box(std::make_shared<Inbox>()) { Box->Receiver = receiver; }
    ~THandBack()
    {
        const std::lock_guard lock(Box->Guard);
        Box->Receiver = nullptr;
    }
    THandBack(const THandBack&) = delete;
    THandBack& operator=(const THandBack&) = delete;

    // Starts `work` and waits at most `waitMs` for it: its result, or nothing, and then
    // `deliver` gets it later on the receiver's thread (never both). Started again before the
    // result came, the earlier one is dropped.
    template <typename Work, typename Deliver>
    std::optional<Result> Run(Work work, Deliver deliver, int waitMs)
    {
        auto job = std::make_shared<Job>();
        {
            const std::lock_guard lock(Box->Guard);
            Box->Latest = job;
        }
        const bool started =
            base::RunDetached([box = Box, job, work = std::move(work), deliver = std::move(deliver)]() mutable {
                Result result = work();
                const std::lock_guard lock(box->Guard);
                job->Outcome = std::move(result);
                job->Done.notify_all();
                // Run still waits for it, or gave up: then it goes to the receiver.
                if (!job->GaveUp || !box->Receiver || box->Latest != job)
                    return;
                QMetaObject::invokeMethod(
                    box->Receiver,
                    [box, job, deliver = std::move(deliver)]() mutable {
                        // Still the latest request when it arrives?
                        if (box->Latest == job)
                            deliver(std::move(*job->Outcome));
                    },
                    Qt::QueuedConnection);
            });
        std::unique_lock lock(Box->Guard);
        if (!started) {
            job->GaveUp = true;
            return std::nullopt;
        }
        job->Done.wait_for(lock, std::chrono::milliseconds(waitMs), [&job] { return job->Outcome.has_value(); });
        if (!job->Outcome) {
            job->GaveUp = true;
            return std::nullopt;
        }
        return std::move(job->Outcome);
    }

private:
    struct Job {
        std::condition_variable Done;
        std::optional<Result> Outcome;
        bool GaveUp = false;  // Run returned without it: the receiver gets it
    };
    struct Inbox {
        std::mutex Guard;
        QObject* Receiver = nullptr;
        std::shared_ptr<Job> Latest;
    };
    std::shared_ptr<Inbox> Box;
};

}  // namespace base
