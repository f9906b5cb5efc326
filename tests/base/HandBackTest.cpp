#include "base/HandBack.h"
#include "support/QStringPrint.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The work holds until the test lets it go, so "late" never depends on the machine's speed.
struct Latch {
    std::promise<void> Open;
    std::shared_future<void> Opened = Open.get_future().share();
};

class HandBack : public ::testing::Test {
protected:
    int Argc = 0;
    QCoreApplication App{Argc, nullptr};
    QObject Receiver;

    // Runs the receiver's events until `done` holds (the hand-back posts to them).
    template <typename Done>
    static bool ProcessUntil(Done done)
    {
        const QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
};

}  // namespace

TEST_F(HandBack, AResultWithinTheWaitIsRunsAndNeverDelivered)
{
    base::THandBack<QString> back(&Receiver);
    bool delivered = false;
    const std::optional<QString> result =
        back.Run([] { return QStringLiteral("/bilder/"); }, [&](const QString&) { delivered = true; }, 10000);
    EXPECT_EQ(result, QStringLiteral("/bilder/"));
    EXPECT_EQ(back.Pending(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

// A result that outlasts the wait goes to the receiver; until it has, the answer is pending and
// another thread may wait for it there.
TEST_F(HandBack, ALateResultIsPendingForOtherThreadsUntilTheReceiverHasIt)
{
    base::THandBack<QString> back(&Receiver);
    Latch latch;
    std::vector<QString> delivered;
    const std::optional<QString> result = back.Run(
        [opened = latch.Opened] {
            opened.wait();
            return QStringLiteral("/ziel/");
        },
        [&](const QString& later) { delivered.push_back(later); }, 0);
    EXPECT_FALSE(result);
    const std::shared_ptr<const base::TAnswer<QString>> pending = back.Pending();
    ASSERT_NE(pending, nullptr);
    EXPECT_FALSE(pending->WaitFor(0));
    std::optional<QString> awaited;
    std::thread waiter([&] { awaited = pending->Await([] { return false; }, 5); });
    latch.Open.set_value();
    waiter.join();
    EXPECT_EQ(awaited, QStringLiteral("/ziel/"));
    ASSERT_TRUE(ProcessUntil([&] { return !delivered.empty(); }));
    EXPECT_EQ(delivered, std::vector<QString>{QStringLiteral("/ziel/")});
    EXPECT_EQ(back.Pending(), nullptr);
    // The waiter's copy stays readable after the delivery.
    EXPECT_EQ(pending->Now(), QStringLiteral("/ziel/"));
}

TEST_F(HandBack, ANewerRunDropsTheEarlierLateResult)
{
    base::THandBack<int> back(&Receiver);
    Latch first, second;
    std::vector<int> delivered;
    const auto run = [&](const Latch& latch, int value) {
        return back.Run(
            [opened = latch.Opened, value] {
                opened.wait();
                return value;
            },
            [&](int later) { delivered.push_back(later); }, 0);
    };
    EXPECT_FALSE(run(first, 1));
    const std::shared_ptr<const base::TAnswer<int>> firstAnswer = back.Pending();
    EXPECT_FALSE(run(second, 2));
    EXPECT_NE(back.Pending(), firstAnswer);
    first.Open.set_value();
    ASSERT_TRUE(firstAnswer->WaitFor(10000));
    second.Open.set_value();
    ASSERT_TRUE(ProcessUntil([&] { return !delivered.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, std::vector<int>{2});
}

TEST_F(HandBack, AResultForAReceiverThatIsGoneIsDropped)
{
    auto back = std::make_unique<base::THandBack<int>>(&Receiver);
    Latch latch;
    bool delivered = false;
    EXPECT_FALSE(back->Run(
        [opened = latch.Opened] {
            opened.wait();
            return 7;
        },
        [&](int) { delivered = true; }, 0));
    const std::shared_ptr<const base::TAnswer<int>> pending = back->Pending();
    back.reset();
    latch.Open.set_value();
    ASSERT_TRUE(pending->WaitFor(10000));
    EXPECT_EQ(pending->Now(), 7);
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

// A waiter whose own job is called off stops waiting; an answer given before anyone waits is
// there at once.
TEST(Answer, AwaitEndsWithTheAnswerOrWhenGivenUp)
{
    base::TAnswer<QString> answer;
    EXPECT_FALSE(answer.Now());
    EXPECT_FALSE(answer.Await([] { return true; }, 1));
    answer.Give(QString());
    EXPECT_EQ(answer.Await([] { return true; }, 1), QString());
    EXPECT_EQ(answer.Take(), QString());
    EXPECT_FALSE(answer.Now());
}
