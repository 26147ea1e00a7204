/*
 * Runs a page's long task on a worker thread and brings the result or failure back to the window's
 * thread. A worker is in workers from before its start until its finished signal is handled. The
 * handlers use window as their context object, so Qt drops them once the window is gone.
 */
#include "ui/engine_v220.h"

#include <QObject>
#include <QWidget>
#include <exception>
#include <utility>

#include "engine/error.h"
#include "engine/worker.h"
#include "platform/backend.h"
#include "ui/user_dialogs.h"

namespace ui {

EngineV220::EngineV220(std::shared_ptr<platform::Backend> backend,
                       std::shared_ptr<UserDialogs> dialogs)
    : backend_(std::move(backend)), dialogs_(std::move(dialogs)) {}

EngineV220::~EngineV220() = default;

void EngineV220::run_worker(std::function<QVariant()> fn, std::function<void(const QVariant&)> done,
                            std::function<void()> after_failure) {
    QWidget* window = host();
    // Parented to the window, which waits for running workers before it goes away.
    auto* worker = new engine::Worker(std::move(fn), window);
    workers.append(worker);
    QObject::connect(worker, &engine::Worker::done, window, [this, done](const QVariant& result) {
        // An exception must not cross Qt's event loop; it ends as the usual warning.
        try {
            if (done) {
                done(result);
            }
        } catch (const std::exception& e) {
            warn(engine::error_text(e));
            set_status(QStringLiteral("حدث خطأ"));
        }
    });
    QObject::connect(worker, &engine::Worker::failed, window,
                     [this, after_failure](const QString& message) {
                         // after_failure runs only for the failed signal, after the warning; an
                         // exception thrown by done does not reach it.
                         warn(message);
                         set_status(QStringLiteral("حدث خطأ"));
                         if (after_failure) {
                             after_failure();
                         }
                     });
    // deleteLater instead of delete, because this handler is answering a signal of the worker
    // itself.
    QObject::connect(worker, &QThread::finished, window, [this, worker]() {
        workers.removeAll(worker);
        worker->deleteLater();
    });
    // Started last, so no signal can come before its handler is connected.
    worker->start();
}

}  // namespace ui
