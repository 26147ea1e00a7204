#include <QCloseEvent>

#include "engine/worker.h"
#include "ui/classic_full.h"
#include "ui/user_dialogs.h"

namespace ui {

void EngineV220::stop_workers() {
    const QList<engine::Worker*> running = workers;
    for (engine::Worker* worker : running) {
        // Results of stopped work are no longer anyone's business: no box, no status.
        worker->disconnect(host());
        worker->cancel();
    }
    for (engine::Worker* worker : running) {
        worker->wait();
    }
    for (engine::Worker* worker : running) {
        workers.removeAll(worker);
        worker->deleteLater();
    }
}

void ClassicFull::closeEvent(QCloseEvent* event) {
    if (_format_busy) {
        // A format or an erase cut off half way leaves the stick unusable.
        warn(QStringLiteral("تهيئة USB جارية ولا يمكن إيقافها. انتظر حتى تنتهي ثم أغلق البرنامج."));
        event->ignore();
        return;
    }
    if (!workers.isEmpty()) {
        const bool stop = dialogs().question(
            this, QStringLiteral("Zelm USB Inspector"),
            QStringLiteral("ما زال عمل يجري في الخلفية (نسخ أو بحث أو فحص). هل تريد إيقافه "
                           "وإغلاق البرنامج؟"),
            false);
        if (!stop) {
            event->ignore();
            return;
        }
        set_status(QStringLiteral("جاري إيقاف العمل…"));
        stop_workers();
    }
    event->accept();
}

}  // namespace ui
