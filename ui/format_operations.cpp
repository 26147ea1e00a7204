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
#include "ui/page_host.h"
#include "ui/repair_page.h"
#include "ui/user_dialogs.h"

namespace ui {

namespace {

// Shown when start_format finds the shared busy flag already set. That request ends there; it is
// not queued for later.
const QString kBusy = QStringLiteral("هناك عملية تهيئة أو مسح تعمل الآن. انتظر حتى تنتهي.");
const QString kSafety = QStringLiteral("تم إيقاف العملية لحماية قرص النظام.");

// What the confirmation adds after the fixed text: which disk this is and what is on it.
QString target_lines(const platform::DiskRecord& t) {
    // Only partitions with a letter are listed, so a disk whose partitions all lack one gets the
    // same closing text as a disk with none.
    QStringList volumes;
    for (const platform::PartitionRecord& p : t.partitions) {
        if (p.letter.isEmpty()) {
            continue;
        }
        // A single character gets a colon, so "E" is shown as "E:"; any longer value is shown as
        // it is.
        QString text = isolated(p.letter.size() == 1 ? p.letter + QLatin1Char(':') : p.letter);
        if (!p.label.isEmpty()) {
            text += QStringLiteral(" (") + isolated(p.label) + QLatin1Char(')');
        }
        volumes << text;
    }
    QString lines = QStringLiteral("الموديل: ") +
                    isolated(t.model.isEmpty() ? QStringLiteral("-") : t.model) +
                    QStringLiteral("\nالحجم: ") + isolated(engine::fmt_size(t.size));
    // A missing serial number drops its whole line, while a missing model keeps the line and shows
    // a dash.
    if (!t.serial.isEmpty()) {
        lines += QStringLiteral("\nالرقم التسلسلي: ") + isolated(t.serial);
    }
    return lines + QStringLiteral("\nالأقسام: ") +
           (volumes.isEmpty() ? QStringLiteral("لا يوجد قسم ظاهر")
                              : volumes.join(QStringLiteral("، ")));
}

}  // namespace

// Writes through the pointer the window shares. start_format reads the same flag to refuse a
// second run, and queued progress updates read it to see whether the run is still on. The buttons
// may be null, so each is checked.
void RepairPage::set_format_busy(bool busy) {
    *window_.format_busy = busy;
    for (QPushButton* button : {quick_format_btn_, full_format_btn_, secure_erase_btn_}) {
        if (button != nullptr) {
            button->setEnabled(!busy);
        }
    }
}

// Goes through the checks and questions first, then marks the window busy, prepares progress if
// the backend reports it, and hands the run to a worker. Each return before set_format_busy(true)
// leaves the buttons as they were, so those paths need no clean-up.
void RepairPage::start_format(platform::FormatMode format_mode) {
    const engine::FormatModeInfo& mode = engine::format_mode(format_mode);
    if (*window_.format_busy) {
        host_.warn(kBusy);
        return;
    }
    // The selected volume's own disk, never another one.
    platform::DiskRecord target;
    // Reading the disk can throw, and the exception's text is then shown as the reason. The record
    // read here feeds both the question and the identity given to the run.
    try {
        target = engine::read_target_disk(host_.backend(), window_.selected_disk_number(),
                                          engine::no_safe_usb_disk_text());
    } catch (const std::exception& e) {
        host_.warn(platform::error_text(e));
        return;
    }
    if (!target.is_safe_usb()) {
        host_.warn(kSafety);
        return;
    }
    const int n = target.number;
    const QString text = engine::format_confirmation_text(mode.mode, n) + QStringLiteral("\n\n") +
                         target_lines(target);
    if (!host_.dialogs().warning_question(host_.host(), mode.confirm_title, text, false)) {
        return;
    }
    // The answer is trimmed and upper-cased, so " zelm " is accepted. A closed input box gives no
    // value and ends like a wrong word.
    if (mode.typed_word) {
        const std::optional<QString> word =
            host_.dialogs().text_input(host_.host(), QStringLiteral("تأكيد نهائي"),
                                       QStringLiteral("اكتب ZELM للتأكيد:"), QString());
        if (!word || word->trimmed().toUpper() != QLatin1String("ZELM")) {
            host_.warn(QStringLiteral("تم إلغاء المسح الآمن."));
            return;
        }
    }
    set_format_busy(true);
    host_.set_status(mode.running_status);

    // When the backend reports no progress for this mode, the watch stays as constructed: no stop
    // flag, no callback, and the bar and stop button are left alone.
    platform::FormatWatch watch;
    const bool reports = host_.backend().format_reports_progress(mode.mode);
    if (reports) {
        // Each run gets a new flag, so a stop asked of an earlier run cannot reach this one. The
        // watch holds only a raw pointer to it, so a shared owner must last as long as the worker.
        format_cancel_ = std::make_shared<std::atomic<bool>>(false);
        watch.cancel = format_cancel_.get();
        if (format_progress_ != nullptr) {
            format_progress_->setRange(0, 1000);
            format_progress_->setValue(0);
            format_progress_->show();
        }
        if (format_cancel_btn_ != nullptr) {
            format_cancel_btn_->setEnabled(true);
            format_cancel_btn_->show();
        }
        // Called on the worker's thread; the window hears of it at most four times a second.
        QWidget* window = host_.host();
        // The watch is copied into the worker's closure, so the clock and the last report time are
        // shared pointers that the copies have in common. Starting at -1000 lets the first call
        // through: at 0 ms the gap is already 1000.
        auto clock = std::make_shared<QElapsedTimer>();
        auto last = std::make_shared<qint64>(-1000);
        clock->start();
        const QString running = mode.running_status;
        watch.progress = [this, window, clock, last, running](qint64 done, qint64 total) {
            const qint64 now = clock->elapsed();
            // After a report at 1000 ms, a call at 1100 is dropped and one at 1250 passes. A call
            // with done equal to total passes whatever the gap, so the end of the work is shown.
            if (now - *last < 250 && done < total) {
                return;
            }
            *last = now;
            const QString line = engine::format_progress_text(running, done, total, now / 1000.0);
            // Thousandths, matching the bar's range of 0 to 1000: 3 of 12 units gives 250. A total
            // of zero gives 0 instead of a division by zero.
            const int value = total > 0 ? static_cast<int>(done * 1000 / total) : 0;
            // Widgets may be touched only on their own thread, so the update is queued to the
            // window's. With the window as context, a call still waiting when the window is
            // destroyed is dropped.
            QMetaObject::invokeMethod(
                window,
                [this, line, value]() {
                    // An update queued just before the end can arrive after format_done has
                    // cleared the flag; without this check it would overwrite the final status.
                    if (!*window_.format_busy) {
                        return;
                    }
                    if (format_progress_ != nullptr) {
                        format_progress_->setValue(value);
                    }
                    host_.set_status(line);
                },
                Qt::QueuedConnection);
        };
    }
    // Keeps the stop request alive for the worker even after the window lets go of it.
    const std::shared_ptr<std::atomic<bool>> keep = reports ? format_cancel_ : nullptr;
    // Taken from the record described in the question, not from the current selection, so
    // selecting another volume during the run does not change the target.
    const platform::DiskIdentity identity = target.identity();
    const QString title = mode.title;
    // The closures copy what they need because the locals may be gone when they run. The worker's
    // body does not read keep; capturing it is what holds the flag behind watch.cancel.
    host_.run_worker(
        [this, identity, m = mode.mode, watch, keep]() {
            return QVariant::fromValue(engine::FormatRun{run_format(identity, m, watch)});
        },
        [this, title](const QVariant& result) {
            format_done(title, result.value<engine::FormatRun>().outcome);
        },
        [this]() {
            // A time-out or a runner that could not start: the buttons work again.
            set_format_busy(false);
            end_format_progress();
        });
}

// Runs on the worker's thread, so it must not touch widgets. The time limit comes from the same
// mode table that gave start_format its texts.
platform::DiskOutcome RepairPage::run_format(const platform::DiskIdentity& target,
                                             platform::FormatMode mode,
                                             const platform::FormatWatch& watch) {
    platform::FormatRequest request;
    request.target = target;
    request.mode = mode;
    request.timeout_seconds = engine::format_mode(mode).timeout_seconds;
    return host_.backend().format_usb_disk(request, watch);
}

// Clears the busy state and hides the progress before any message, so the buttons are usable again
// by the time the person reads the result.
void RepairPage::format_done(const QString& title, const platform::DiskOutcome& outcome) {
    set_format_busy(false);
    end_format_progress();
    if (outcome.ok()) {
        host_.set_status(QStringLiteral("اكتملت ") + title + QStringLiteral("."));
        host_.dialogs().information(host_.host(), title, QStringLiteral("تمت العملية بنجاح."));
        // The volume list is refreshed 1.2 seconds after the message call returns, or not at all
        // if the host window has been destroyed by then.
        QTimer::singleShot(1200, host_.host(), [this]() { window_.refresh_usb(); });
        return;
    }
    // The log gets at most 2000 characters of the technical text; the person gets a message built
    // from the outcome instead.
    host_.log(title + QStringLiteral(": ") + outcome.technical.trimmed().left(2000));
    host_.set_status(QStringLiteral("تعذرت ") + title + QStringLiteral("."));
    host_.warn(
        engine::format_failure_message(outcome, title, engine::system_texts(host_.backend())));
}

// Only raises the flag, which is atomic because the worker's side reads it from another thread.
// The run's end still arrives through run_worker's callbacks. The button stays disabled until
// start_format enables it for the next run that reports progress.
void RepairPage::cancel_format() {
    if (format_cancel_) {
        format_cancel_->store(true);
    }
    if (format_cancel_btn_ != nullptr) {
        format_cancel_btn_->setEnabled(false);
    }
}

// Releases only the window's share of the flag. Calling this after a run without progress is
// harmless: the pointer is already empty and hiding a hidden widget changes nothing.
void RepairPage::end_format_progress() {
    format_cancel_.reset();
    if (format_progress_ != nullptr) {
        format_progress_->hide();
    }
    if (format_cancel_btn_ != nullptr) {
        format_cancel_btn_->hide();
    }
}

}  // namespace ui
