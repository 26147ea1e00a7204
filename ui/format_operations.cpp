// Quick format, full format and secure erase: the three requests, the run on a worker and
// its completion. The target is the selected volume's own disk, pinned by its identity when
// the person is asked and checked again by the run right before its first write.
#include <QElapsedTimer>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <exception>

#include "engine/disk_verification.h"
#include "engine/format_outcome.h"
#include "engine/repair_diagnosis.h"
#include "engine/size_text.h"
#include "platform/backend.h"
#include "ui/display_text.h"
#include "ui/engine_v220.h"
#include "ui/user_dialogs.h"

namespace ui {

namespace {

const QString kBusy = QStringLiteral("هناك عملية تهيئة أو مسح تعمل الآن. انتظر حتى تنتهي.");
const QString kSafety = QStringLiteral("تم إيقاف العملية لحماية قرص النظام.");

// What the confirmation adds after the fixed text: which disk this is and what is on it.
QString target_lines(const platform::DiskRecord& t) {
    QStringList volumes;
    for (const platform::PartitionRecord& p : t.partitions) {
        if (p.letter.isEmpty()) {
            continue;
        }
        QString text = isolated(p.letter.size() == 1 ? p.letter + QLatin1Char(':') : p.letter);
        if (!p.label.isEmpty()) {
            text += QStringLiteral(" (") + isolated(p.label) + QLatin1Char(')');
        }
        volumes << text;
    }
    QString lines = QStringLiteral("الموديل: ") +
                    isolated(t.model.isEmpty() ? QStringLiteral("-") : t.model) +
                    QStringLiteral("\nالحجم: ") + isolated(engine::fmt_size(t.size));
    if (!t.serial.isEmpty()) {
        lines += QStringLiteral("\nالرقم التسلسلي: ") + isolated(t.serial);
    }
    return lines + QStringLiteral("\nالأقسام: ") +
           (volumes.isEmpty() ? QStringLiteral("لا يوجد قسم ظاهر")
                              : volumes.join(QStringLiteral("، ")));
}

}  // namespace

void EngineV220::quick_format_usb() {
    start_format(platform::FormatMode::Quick);
}

void EngineV220::full_format_usb() {
    start_format(platform::FormatMode::Full);
}

void EngineV220::secure_erase_usb() {
    start_format(platform::FormatMode::Secure);
}

void EngineV220::_set_format_busy(bool busy) {
    _format_busy = busy;
    for (QPushButton* button : {quick_format_btn, full_format_btn, secure_erase_btn}) {
        if (button != nullptr) {
            button->setEnabled(!busy);
        }
    }
}

void EngineV220::start_format(platform::FormatMode format_mode) {
    const engine::FormatModeInfo& mode = engine::format_mode(format_mode);
    if (_format_busy) {
        warn(kBusy);
        return;
    }
    // The selected volume's own disk, never another one.
    platform::DiskRecord target;
    try {
        target = engine::read_target_disk(backend(), selected_disk_number(),
                                          engine::no_safe_usb_disk_text());
    } catch (const std::exception& e) {
        warn(platform::error_text(e));
        return;
    }
    if (!target.is_safe_usb()) {
        warn(kSafety);
        return;
    }
    const int n = target.number;
    const QString text = engine::format_confirmation_text(mode.mode, n) + QStringLiteral("\n\n") +
                         target_lines(target);
    if (!dialogs().warning_question(host(), mode.confirm_title, text, false)) {
        return;
    }
    if (mode.typed_word) {
        const std::optional<QString> word = dialogs().text_input(
            host(), QStringLiteral("تأكيد نهائي"), QStringLiteral("اكتب ZELM للتأكيد:"), QString());
        if (!word || word->trimmed().toUpper() != QLatin1String("ZELM")) {
            warn(QStringLiteral("تم إلغاء المسح الآمن."));
            return;
        }
    }
    _set_format_busy(true);
    set_status(mode.running_status);

    platform::FormatWatch watch;
    const bool reports = backend().format_reports_progress(mode.mode);
    if (reports) {
        _format_cancel = std::make_shared<std::atomic<bool>>(false);
        watch.cancel = _format_cancel.get();
        if (format_progress != nullptr) {
            format_progress->setRange(0, 1000);
            format_progress->setValue(0);
            format_progress->show();
        }
        if (format_cancel_btn != nullptr) {
            format_cancel_btn->setEnabled(true);
            format_cancel_btn->show();
        }
        // Called on the worker's thread; the window hears of it at most four times a second.
        QWidget* window = host();
        auto clock = std::make_shared<QElapsedTimer>();
        auto last = std::make_shared<qint64>(-1000);
        clock->start();
        const QString running = mode.running_status;
        watch.progress = [this, window, clock, last, running](qint64 done, qint64 total) {
            const qint64 now = clock->elapsed();
            if (now - *last < 250 && done < total) {
                return;
            }
            *last = now;
            const QString line = engine::format_progress_text(running, done, total, now / 1000.0);
            const int value = total > 0 ? static_cast<int>(done * 1000 / total) : 0;
            QMetaObject::invokeMethod(
                window,
                [this, line, value]() {
                    if (!_format_busy) {
                        return;
                    }
                    if (format_progress != nullptr) {
                        format_progress->setValue(value);
                    }
                    set_status(line);
                },
                Qt::QueuedConnection);
        };
    }
    // Keeps the stop request alive for the worker even after the window lets go of it.
    const std::shared_ptr<std::atomic<bool>> keep = reports ? _format_cancel : nullptr;
    const platform::DiskIdentity identity = target.identity();
    const QString title = mode.title;
    run_worker(
        [this, identity, m = mode.mode, watch, keep]() {
            return QVariant::fromValue(engine::FormatRun{_run_diskpart_format(identity, m, watch)});
        },
        [this, title](const QVariant& result) {
            _format_done(title, result.value<engine::FormatRun>().outcome);
        },
        [this]() {
            // A time-out or a runner that could not start: the buttons work again.
            _set_format_busy(false);
            end_format_progress();
        });
}

platform::DiskOutcome EngineV220::_run_diskpart_format(const platform::DiskIdentity& target,
                                                       platform::FormatMode mode,
                                                       const platform::FormatWatch& watch) {
    platform::FormatRequest request;
    request.target = target;
    request.mode = mode;
    request.timeout_seconds = engine::format_mode(mode).timeout_seconds;
    return backend().format_usb_disk(request, watch);
}

void EngineV220::_format_done(const QString& title, const platform::DiskOutcome& outcome) {
    _set_format_busy(false);
    end_format_progress();
    if (outcome.ok()) {
        set_status(QStringLiteral("اكتملت ") + title + QStringLiteral("."));
        dialogs().information(host(), title, QStringLiteral("تمت العملية بنجاح."));
        QTimer::singleShot(1200, host(), [this]() { refresh_usb(); });
        return;
    }
    log(title + QStringLiteral(": ") + outcome.technical.trimmed().left(2000));
    set_status(QStringLiteral("تعذرت ") + title + QStringLiteral("."));
    warn(engine::format_failure_message(outcome, title, engine::system_texts(backend())));
}

void EngineV220::cancel_format() {
    if (_format_cancel) {
        _format_cancel->store(true);
    }
    if (format_cancel_btn != nullptr) {
        format_cancel_btn->setEnabled(false);
    }
}

void EngineV220::end_format_progress() {
    _format_cancel.reset();
    if (format_progress != nullptr) {
        format_progress->hide();
    }
    if (format_cancel_btn != nullptr) {
        format_cancel_btn->hide();
    }
}

}  // namespace ui
