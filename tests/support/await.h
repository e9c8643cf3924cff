#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace velora::test {

// Runs a task to completion in a test and hands back its result or rethrows
// its exception. (QCoro::waitFor on its own never returns when the task throws.)
template<typename T>
T await(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> result;
    auto runner = [](QCoro::Task<T> inner, std::exception_ptr &failure, std::optional<T> &out) -> QCoro::Task<void> {
        try {
            out.emplace(co_await std::move(inner));
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QCoro::waitFor(runner(std::move(task), error, result));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<void> task)
{
    std::exception_ptr error;
    auto runner = [](QCoro::Task<void> inner, std::exception_ptr &failure) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QCoro::waitFor(runner(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}

} // namespace velora::test
