#pragma once

#include <QThread>
#include <QVariant>
#include <functional>

namespace engine {

// One function on one thread. Exactly one of done and failed is emitted per run, then the
// thread's own finished. The function must not touch widgets: it works on values captured
// when the operation started.
class Worker : public QThread {
    Q_OBJECT
  public:
    explicit Worker(std::function<QVariant()> fn, QObject* parent = nullptr);

  signals:
    void done(const QVariant& result);
    void failed(const QString& message);

  protected:
    void run() override;

  private:
    std::function<QVariant()> fn_;
};

}  // namespace engine
