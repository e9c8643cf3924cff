#include "core/async/task.h"
#include "core/error_message.h"
#include "core/format_error.h"
#include "core/storage/credential_vault.h"
#include "providers/provider_exception.h"

#include <QTest>
#include <QTimer>

#include <QCoroTimer>

#include <chrono>
#include <memory>

using namespace velora;

namespace {

using namespace std::chrono_literals;

// Ends after a turn of the event loop, failing with the given text if any.
QCoro::Task<int> later(std::optional<std::string> failure = std::nullopt)
{
    QTimer timer;
    timer.start(1ms);
    co_await timer;
    if (failure)
        throw std::runtime_error(*failure);
    co_return 1;
}

} // namespace

Q_DECLARE_METATYPE(std::shared_ptr<std::exception>)

class TestTask : public QObject
{
    Q_OBJECT

private slots:
    void failureReachesTheCallback()
    {
        QObject owner;
        std::optional<QString> seen;
        startTask(later("broken"), &owner,
                  [&](const std::exception &error) { seen = QString::fromUtf8(error.what()); });
        QVERIFY(!seen); // nothing yet: the task is still waiting
        QTRY_COMPARE(seen, std::optional<QString>(QStringLiteral("broken")));
    }

    void successCallsNothing()
    {
        QObject owner;
        int calls = 0;
        startTask(later(), &owner, [&](const std::exception &) { ++calls; });
        bool ended = false;
        startTask(later("marker"), [&](const std::exception &) { ended = true; });
        QTRY_VERIFY(ended); // started after the first, so the first has ended too
        QCOMPARE(calls, 0);
    }

    void aGoneOwnerHearsNothing()
    {
        auto owner = std::make_unique<QObject>();
        int calls = 0;
        startTask(later("late"), owner.get(), [&](const std::exception &) { ++calls; });
        owner.reset();
        bool ended = false;
        startTask(later("marker"), [&](const std::exception &) { ended = true; });
        QTRY_VERIFY(ended);
        QCOMPARE(calls, 0);
    }

    void userMessage_data()
    {
        QTest::addColumn<std::shared_ptr<std::exception>>("error");
        QTest::addColumn<QString>("shown");
        QTest::newRow("format error: its message") << std::shared_ptr<std::exception>(std::make_shared<FormatError>("Enter a valid URL."))
                                                   << "Enter a valid URL.";
        QTest::newRow("provider error: its message, not its text form")
            << std::shared_ptr<std::exception>(std::make_shared<ProviderException>("Could not reach the Xtream server.", "TimeoutError"))
            << "Could not reach the Xtream server.";
        QTest::newRow("anything else: prefix and text")
            << std::shared_ptr<std::exception>(std::make_shared<SecureStoreError>("The secure store is locked."))
            << "Could not save: The secure store is locked.";
    }

    void userMessage()
    {
        QFETCH(std::shared_ptr<std::exception>, error);
        QFETCH(QString, shown);
        QCOMPARE(velora::userMessage(*error, QStringLiteral("Could not save: ")), shown);
    }
};

QTEST_GUILESS_MAIN(TestTask)
#include "tst_task.moc"
