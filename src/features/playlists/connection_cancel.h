#pragma once

#include <QFuture>
#include <QPromise>

#include <QCoroFuture>
#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velora {

// Lets the user give up on connecting a playlist that takes too long (an address
// that never stops sending, a server that trickles bytes): whoever waits for the
// connection through unlessCancelled() goes on at once, and the connection's own
// network work is stopped.
class ConnectionCancel
{
public:
    void cancel();
    bool cancelled() const { return _cancelled; }
    // What stops the connection's network work; run at cancel(), or at once when
    // it was already called.
    void setAbort(std::function<void()> abort);
    // Run at cancel().
    void onCancel(std::function<void()> callback);

private:
    bool _cancelled = false;
    std::function<void()> _abort;
    std::vector<std::function<void()>> _callbacks;
};

// The task's value, or none when cancel came first; the task's error is raised
// again. A task given up on runs to its end on its own, its value let go.
template<typename T>
QCoro::Task<std::optional<T>> unlessCancelled(QCoro::Task<T> task, std::shared_ptr<ConnectionCancel> cancel)
{
    struct Race
    {
        QPromise<void> settled;
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        void settle()
        {
            if (done)
                return;
            done = true;
            settled.finish();
        }
    };
    auto race = std::make_shared<Race>();
    race->settled.start();
    QFuture<void> settled = race->settled.future();
    cancel->onCancel([race] { race->settle(); });
    [](QCoro::Task<T> running, std::shared_ptr<Race> r) -> QCoro::Task<void> {
        try {
            T value = co_await std::move(running);
            if (!r->done)
                r->value = std::move(value);
        } catch (...) {
            if (!r->done)
                r->error = std::current_exception();
        }
        r->settle();
    }(std::move(task), race);
    co_await settled;
    if (race->error)
        std::rethrow_exception(race->error);
    co_return std::move(race->value);
}

} // namespace velora
