#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <exception>
#include <stdexcept>
#include <utility>

namespace velora {

// Starts a task from ordinary code (a call from QML, a slot) where nothing
// awaits it. Its failure goes to onFailure, called with the error, instead of
// vanishing with the task. onFailure runs only while context exists: it
// usually writes to context's state, and a screen that has gone shows nothing.
template<typename T, typename OnFailure>
void startTask(QCoro::Task<T> task, QObject *context, OnFailure onFailure)
{
    [](QCoro::Task<T> running, QPointer<QObject> owner, OnFailure failed) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (const std::exception &error) {
            if (owner)
                failed(error);
        } catch (...) {
            if (owner)
                failed(std::runtime_error("Unknown error."));
        }
    }(std::move(task), QPointer<QObject>(context), std::move(onFailure));
}

// The same for a task with no owner to outlive: onFailure is always called.
template<typename T, typename OnFailure>
void startTask(QCoro::Task<T> task, OnFailure onFailure)
{
    [](QCoro::Task<T> running, OnFailure failed) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (const std::exception &error) {
            failed(error);
        } catch (...) {
            failed(std::runtime_error("Unknown error."));
        }
    }(std::move(task), std::move(onFailure));
}

} // namespace velora
