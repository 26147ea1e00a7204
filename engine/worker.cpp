/*
 * Runs the stored function on the thread under a cancel scope and reports its return value or
 * exception as a signal.
 */
#include "engine/worker.h"

#include <exception>
#include <utility>

#include "engine/error.h"

namespace engine {

Worker::Worker(std::function<QVariant()> fn, QObject* parent)
    : QThread(parent), fn_(std::move(fn)) {}

void Worker::run() {
    const CancelFlag::Scope scope(cancel_);
    try {
        // Calling an empty function would throw, so it yields an invalid QVariant instead.
        QVariant result = fn_ ? fn_() : QVariant();
        emit done(result);
    } catch (const Cancelled&) {
        emit failed(cancelled_text());
    } catch (const std::exception& e) {
        emit failed(error_text(e));
    } catch (...) {
        emit failed(QStringLiteral("Unknown error"));
    }
}

}  // namespace engine
