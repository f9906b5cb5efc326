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

// A result that one thread gives once and any other may wait for, each as long as it chooses.
template <typename Result>
class TAnswer {
public:
    void Give(Result result)
    {
        const std::lock_guard lock(Guard);
        Value = std::move(result);
        Given.notify_all();
    }
    // Whether the answer is given, waiting at most `waitMs` for it.
    [[nodiscard]] bool WaitFor(int waitMs) const
    {
        std::unique_lock lock(Guard);
        return Given.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return Value.has_value(); });
    }
    // A copy of the answer when it is given; else nothing.
    [[nodiscard]] std::optional<Result> Now() const
    {
        const std::lock_guard lock(Guard);
        return Value;
    }
    // The answer itself, for its only reader: nobody else may look at it afterwards.
    [[nodiscard]] std::optional<Result> Take()
    {
        const std::lock_guard lock(Guard);
        return std::exchange(Value, std::nullopt);
    }
    // The answer once it is given, however long that takes; nothing when `givenUp` says so first.
    // `givenUp` is a flag without a signal (a job's Abbrechen), looked at every `pollMs`.
    template <typename GivenUp>
    [[nodiscard]] std::optional<Result> Await(GivenUp givenUp, int pollMs = 50) const
    {
        std::unique_lock lock(Guard);
        while (!Given.wait_for(lock, std::chrono::milliseconds(pollMs), [this] { return Value.has_value(); })) {
            if (givenUp())
                return std::nullopt;
        }
        return Value;
    }

private:
    mutable std::mutex Guard;
    mutable std::condition_variable Given;
    std::optional<Result> Value;
};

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
                job->Answer->Give(work());
                const std::lock_guard lock(box->Guard);
                // Run still waits for it, or gave up: then it goes to the receiver.
                if (!job->GaveUp || !box->Receiver || box->Latest != job)
                    return;
                QMetaObject::invokeMethod(
                    box->Receiver,
                    [box, job, deliver = std::move(deliver)]() mutable {
                        // Still the latest request when it arrives?
                        bool shared = false;
                        {
                            const std::lock_guard latest(box->Guard);
                            if (box->Latest != job)
                                return;
                            box->Latest.reset();
                            shared = job->Shared;
                        }
                        // Copied where someone took the pending answer: it may still read it.
                        std::optional<Result> result = shared ? job->Answer->Now() : job->Answer->Take();
                        deliver(std::move(*result));
                    },
                    Qt::QueuedConnection);
            });
        const bool inTime = started && job->Answer->WaitFor(waitMs);
        const std::lock_guard lock(Box->Guard);
        // Asked once more under the lock: a result given since then is Run's, not the receiver's.
        if (!started || (!inTime && !job->Answer->WaitFor(0))) {
            job->GaveUp = true;
            return std::nullopt;
        }
        if (Box->Latest == job)
            Box->Latest.reset();
        // Nobody else ever sees an answer Run had in time.
        return job->Answer->Take();
    }

    // The answer of the latest Run while it is still out (Run gave up on it and the receiver has
    // not had it yet): work started meanwhile on another thread may wait for it there, so it goes
    // where the answer says. Nothing once the receiver has it or when Run had it in time.
    [[nodiscard]] std::shared_ptr<const TAnswer<Result>> Pending() const
    {
        const std::lock_guard lock(Box->Guard);
        if (!Box->Latest || !Box->Latest->GaveUp)
            return nullptr;
        Box->Latest->Shared = true;
        return Box->Latest->Answer;
    }

private:
    struct Job {
        std::shared_ptr<TAnswer<Result>> Answer = std::make_shared<TAnswer<Result>>();
        bool GaveUp = false;  // Run returned without it: the receiver gets it
        bool Shared = false;  // Pending() gave the answer away: the receiver gets a copy
    };
    struct Inbox {
        std::mutex Guard;
        QObject* Receiver = nullptr;
        std::shared_ptr<Job> Latest;
    };
    std::shared_ptr<Inbox> Box;
};

}  // namespace base
