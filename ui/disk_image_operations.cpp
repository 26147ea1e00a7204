// "Save disk image", shared by the Tools and Recovery pages. The disk is the selected
// volume's own, after the safety test; the run goes to a worker with progress and a stop
// button, and stopping keeps the image and its map.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <exception>
#include <memory>

#include "engine/disk_image_failure_text.h"
#include "engine/disk_image_save.h"
#include "engine/disk_verification.h"
#include "engine/worker.h"
#include "fat32/disk_imager.h"
#include "platform/backend.h"
#include "platform/invoking_user.h"
#include "ui/display_text.h"
#include "ui/engine_v220.h"
#include "ui/recovery_page.h"
#include "ui/user_dialogs.h"

namespace ui {

namespace {

QString default_image_path(int disk_number) {
#ifdef Q_OS_WIN
    const QString folder = QStringLiteral("C:\\RecoveredUSB_Images");
#else
    const QString folder = QDir::toNativeSeparators(platform::user_home_folder() +
                                                    QStringLiteral("/RecoveredUSB_Images"));
#endif
    return folder + QDir::separator() + QStringLiteral("usb_disk_") + QString::number(disk_number) +
           QStringLiteral(".img");
}

}  // namespace

// Checks come first, and each early return leaves the state untouched. Once _image_busy is set,
// one of the two handlers given to run_worker has to call _end_disk_image, or no further run could
// start.
void EngineV220::save_disk_image() {
    if (_image_busy) {
        warn(engine::disk_image_busy_text());
        return;
    }
    if (!current) {
        warn(QStringLiteral("اختر USB أولًا."));
        return;
    }
    platform::DiskRecord disk;
    try {
        disk = verify_usb_disk();
    } catch (const std::exception& e) {
        warn(platform::error_text(e));
        return;
    }
    const std::optional<QString> picked = dialogs().pick_file(
        host(), QStringLiteral("حفظ صورة القرص"), default_image_path(disk.number), true);
    if (!picked || picked->trimmed().isEmpty()) {
        return;
    }
    const QString image = QDir::toNativeSeparators(QFileInfo(picked->trimmed()).absoluteFilePath());
    const QString map = engine::disk_image_map_path(image);
    QList<engine::KnownVolume> volumes;
    for (const engine::DriveRecord& record : drives) {
        volumes.append({backend().volume_root(record.drive()), record.disk_number()});
    }
    // The volume list dates from the last refresh; the folders' own mounts say where they are
    // now (the worker asks once more right before it writes).
    if (engine::disk_image_on_source_disk(image, root_path(), volumes, disk.number) ||
        engine::disk_image_on_source_disk_now(image, map, disk.number)) {
        warn(engine::disk_image_on_source_text());
        return;
    }
    // exists() follows a link and is false when its target is gone, so the link is tested on its
    // own: a dangling link still counts as a file in the way.
    const bool have_image = QFileInfo::exists(image) || QFileInfo(image).isSymLink();
    const bool have_map = QFileInfo::exists(map) || QFileInfo(map).isSymLink();
    // An image together with its map can be resumed, after a question. One without the other is
    // refused, so an existing file is not written over.
    if (have_image && have_map) {
        if (!dialogs().question(
                host(), engine::disk_image_title(),
                engine::disk_image_resume_question() + QStringLiteral("\n\n") + isolated(image),
                false)) {
            return;
        }
    } else if (have_image || have_map) {
        warn(engine::disk_image_existing_text(have_image ? image : map));
        return;
    }

    engine::DiskImageRequest request;
    request.disk_number = disk.number;
    request.size_hint = disk.size;
    request.image_path = image;
    request.map_path = map;
    request.source_name = platform::identity_line(disk);
    // Set before set_status, which in the main window handles pending events: a second click on
    // Save arriving there must find the run already marked as busy.
    _image_busy = true;
    for (QProgressBar* bar : image_progress_bars) {
        bar->setValue(0);
        bar->show();
    }
    for (QPushButton* stop : image_stop_buttons) {
        stop->setEnabled(true);
        stop->show();
    }
    set_status(QStringLiteral("جاري حفظ صورة القرص…"));
    log(QStringLiteral("حفظ صورة القرص ") + QString::number(disk.number) + QStringLiteral(": ") +
        image);

    // Called on the worker's thread; the window hears of it at most four times a second.
    QWidget* window = host();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // Starting at -1000 lets the first report through: at 0 ms the gap is already 1000.
    auto last = std::make_shared<qint64>(-1000);
    const auto progress = [this, window, clock, last](const fat32::ImagingProgress& p) {
        const qint64 now = clock->elapsed();
        // After a report at 10 ms, one at 200 ms is dropped (gap 190) and one at 270 ms passes
        // (gap 260). A report with done equal to total passes whatever the gap, so the bar can
        // reach its end.
        if (now - *last < 250 && p.done < p.total) {
            return;
        }
        *last = now;
        const QString line = engine::disk_image_progress_text(p);
        // Multiplied before the integer division, or the result would stay 0 until the end: 3 of 8
        // gives 375. An unknown total of 0 gives 0.
        const int value = p.total > 0 ? static_cast<int>(p.done * 1000 / p.total) : 0;
        // Widgets may be touched on the interface thread alone, so the finished text and number
        // are queued to the window instead of being set here.
        QMetaObject::invokeMethod(
            window,
            [this, line, value]() {
                // A queued update can arrive after the run has ended; without this test it would
                // overwrite the final status text.
                if (!_image_busy) {
                    return;
                }
                for (QProgressBar* bar : image_progress_bars) {
                    bar->setValue(value);
                }
                set_status(line);
            },
            Qt::QueuedConnection);
    };
    // Used on the worker's thread, so the backend must outlive the run; the main window's
    // destructor waits for its workers before the base class goes.
    platform::Backend* machine = &backend();
    run_worker(
        [machine, request, progress]() {
            return QVariant::fromValue(engine::save_disk_image(*machine, request, progress));
        },
        [this](const QVariant& result) {
            const auto summary = result.value<engine::DiskImageSummary>();
            // Resets the controls before the closing dialog opens, so no bar or Stop button is
            // left showing behind it.
            _end_disk_image();
            const QString text = engine::disk_image_summary_text(summary);
            set_status(QStringLiteral("تم حفظ صورة القرص."));
            log(text);
            if (recovery_page_ != nullptr) {
                recovery_page_->set_image_path(summary.image_path);
            }
            dialogs().information(host(), engine::disk_image_title(), text);
        },
        [this, image]() {
            // Read before _end_disk_image, which clears _image_worker. A run that failed without
            // being stopped gets no text from this handler.
            const bool stopped = _image_worker != nullptr && _image_worker->cancelled();
            _end_disk_image();
            if (stopped) {
                set_status(engine::disk_image_stopped_text());
                log(engine::disk_image_stopped_text() + QStringLiteral(" ") + image);
                if (recovery_page_ != nullptr) {
                    recovery_page_->set_image_path(image);
                }
            }
        });
    // Relies on run_worker having put its new worker at the end of workers.
    _image_worker = workers.isEmpty() ? nullptr : workers.last();
}

void EngineV220::cancel_disk_image() {
    // The list is checked before the pointer is used, so a worker that is no longer listed is not
    // touched. The bars stay until a handler ends the run; disabling Stop shows that the request
    // was taken, and the next run enables it again.
    if (_image_worker != nullptr && workers.contains(_image_worker)) {
        _image_worker->cancel();
    }
    for (QPushButton* stop : image_stop_buttons) {
        stop->setEnabled(false);
    }
}

void EngineV220::_end_disk_image() {
    _image_busy = false;
    _image_worker = nullptr;
    for (QProgressBar* bar : image_progress_bars) {
        bar->hide();
    }
    for (QPushButton* stop : image_stop_buttons) {
        stop->hide();
    }
}

}  // namespace ui
