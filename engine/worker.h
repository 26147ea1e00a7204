#pragma once

#include <QThread>
#include <QVariant>
#include <functional>

#include "engine/cancel_flag.h"

namespace engine {

// One function on one thread. Exactly one of done and failed is emitted per run, then the
// thread's own finished. The function must not touch widgets: it works on values captured
// when the operation started. cancel() asks it to stop: the long loops it runs (walks,
// copies, scans, restores) see the request through check_cancel and end with Cancelled,
// which arrives as failed.
class Worker : public QThread {
    Q_OBJECT
  public:
    explicit Worker(std::function<QVariant()> fn, QObject* parent = nullptr);

    // Safe from any thread, before or while the function runs.
    void cancel() noexcept { cancel_.cancel(); }
    bool cancelled() const noexcept { return cancel_.cancelled(); }

  signals:
    void done(const QVariant& result);
    void failed(const QString& message);

  protected:
    void run() override;

  private:
    std::function<QVariant()> fn_;
    CancelFlag cancel_;
};

}  // namespace engine
