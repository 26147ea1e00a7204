#include "ui/capacity_probe_box.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <QVariantMap>
#include <atomic>
#include <exception>
#include <memory>

#include "engine/capacity_verdict.h"
#include "engine/disk_verification.h"
#include "fat32/stop_request.h"
#include "platform/backend.h"
#include "platform/capacity_probe.h"
#include "platform/error.h"
#include "ui/display_text.h"
#include "ui/engine_v220.h"
#include "ui/user_dialogs.h"

namespace ui {

namespace {

const QString kTitle = QStringLiteral("فحص السعة");

struct ProbeBoxState {
    QPushButton* start = nullptr;
    QPushButton* stop = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* verdict = nullptr;
    std::shared_ptr<std::atomic<bool>> cancel;
};

QString volumes_text(const platform::DiskRecord& disk) {
    QStringList names;
    for (const platform::PartitionRecord& p : disk.partitions) {
        QString name = p.letter.isEmpty() ? p.device : p.letter;
        if (!p.label.isEmpty()) {
            name += QStringLiteral(" (") + p.label + QLatin1Char(')');
        }
        if (!name.isEmpty()) {
            names << isolated(name);
        }
    }
    return names.isEmpty() ? QStringLiteral("لا يوجد") : names.join(QStringLiteral("، "));
}

// The worker: the disk checked once more once it is open, a journal an earlier run left put
// back, then the probe.
QVariantMap probe_disk(platform::Backend& machine, const platform::DiskRecord& confirmed,
                       const std::shared_ptr<std::atomic<bool>>& cancel,
                       const platform::FormatWatch& watch) {
    QString error;
    const auto device = platform::open_block_device(confirmed.device, &error);
    if (!device) {
        throw platform::Error(error);
    }
    const std::optional<platform::DiskRecord> now =
        machine.disk(confirmed.number, engine::kDiskReadTimeoutSeconds);
    if (!now || !now->is_safe_usb() ||
        !platform::same_disk(now->identity(), confirmed.identity())) {
        throw platform::Error(engine::usb_safety_refused_text());
    }
    const QString journal = platform::probe_journal_path(confirmed.device);
    int put_back = 0;
    error = platform::put_back_pending_probe(journal, confirmed.device, confirmed.serial, *device,
                                             &put_back);
    if (!error.isEmpty()) {
        throw platform::Error(error);
    }
    platform::CapacityProbeRequest request;
    request.journal_path = journal;
    request.device = confirmed.device;
    request.serial = confirmed.serial;
    request.tag.resize(16);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(request.tag.data()), 4);
    // The window's own stop (closing it) reaches the probe as its Stop, between steps, so the
    // saved blocks still go back.
    platform::FormatWatch relay;
    relay.cancel = cancel.get();
    relay.progress = [&watch, &cancel](qint64 done, qint64 total) {
        if (fat32::stop_requested()) {
            cancel->store(true);
        }
        watch.progress(done, total);
    };
    const platform::CapacityProbeResult r = platform::run_capacity_probe(*device, request, relay);
    const engine::CapacityVerdict v = engine::capacity_verdict(r);
    QVariantMap out;
    out[QStringLiteral("arabic")] = v.arabic;
    out[QStringLiteral("english")] = v.english;
    out[QStringLiteral("line")] = v.result_line;
    out[QStringLiteral("put_back")] = put_back;
    return out;
}

void end_run(ProbeBoxState& s) {
    s.cancel.reset();
    s.start->setEnabled(true);
    s.bar->hide();
    s.stop->hide();
}

void start_probe(EngineV220& engine, const std::shared_ptr<ProbeBoxState>& state) {
    ProbeBoxState& s = *state;
    if (s.cancel) {
        engine.warn(QStringLiteral("فحص السعة يعمل الآن. انتظر حتى ينتهي."));
        return;
    }
    if (!engine.current) {
        engine.warn(QStringLiteral("اختر USB أولًا."));
        return;
    }
    platform::DiskRecord disk;
    try {
        disk = engine.verify_usb_disk();
    } catch (const std::exception& e) {
        engine.warn(platform::error_text(e));
        return;
    }
    const QString text =
        QStringLiteral("سيكتب الفحص كتلًا تجريبية على امتداد ") + isolated(disk.model) +
        QStringLiteral(" (السعة المعلنة ") + engine::sold_size_text(disk.size) +
        QStringLiteral("، الأقسام: ") + volumes_text(disk) +
        QStringLiteral(") ثم يعيد كل كتلة كما كانت. لا تفصل USB أثناء الفحص. هل تريد المتابعة؟");
    if (!engine.dialogs().question(engine.host(), kTitle, text, false)) {
        return;
    }
    s.cancel = std::make_shared<std::atomic<bool>>(false);
    s.start->setEnabled(false);
    s.bar->setValue(0);
    s.bar->show();
    s.stop->setEnabled(true);
    s.stop->show();
    s.verdict->clear();
    engine.set_status(QStringLiteral("جاري فحص السعة… لا تفصل USB."));
    engine.log(QStringLiteral("فحص السعة: ") + platform::identity_line(disk));

    QWidget* window = engine.host();
    platform::FormatWatch watch;
    watch.progress = [window, state](qint64 done, qint64 total) {
        const int value = total > 0 ? static_cast<int>(done * 1000 / total) : 0;
        QMetaObject::invokeMethod(
            window, [state, value]() { state->bar->setValue(value); }, Qt::QueuedConnection);
    };
    platform::Backend* machine = &engine.backend();
    const std::shared_ptr<std::atomic<bool>> cancel = s.cancel;
    engine.run_worker([machine, disk, cancel,
                       watch]() { return QVariant(probe_disk(*machine, disk, cancel, watch)); },
                      [&engine, state](const QVariant& result) {
                          end_run(*state);
                          const QVariantMap m = result.toMap();
                          const QString verdict =
                              engine.ui_lang == QLatin1String("ar")
                                  ? m.value(QStringLiteral("arabic")).toString()
                                  : m.value(QStringLiteral("english")).toString();
                          state->verdict->setText(verdict);
                          engine.set_status(verdict);
                          engine.log(kTitle + QStringLiteral(": ") + verdict + QLatin1Char(' ') +
                                     m.value(QStringLiteral("line"))
                                         .toString()
                                         .replace(QLatin1Char('\t'), QLatin1Char(' ')));
                      },
                      [state]() { end_run(*state); });
}

}  // namespace

QWidget* make_capacity_probe_box(EngineV220& engine, QWidget* parent) {
    auto* group = new QGroupBox(kTitle, parent);
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(5);
    auto* hint = new QLabel(
        QStringLiteral("هل تتسع الذاكرة فعلًا لما تعلنه؟ الذاكرات المقلدة تعلن سعة أكبر مما "
                       "تحمل، فتضيع الملفات بلا رسالة خطأ."),
        group);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto state = std::make_shared<ProbeBoxState>();
    auto* row = new QHBoxLayout;
    state->start = new QPushButton(QStringLiteral("فحص السعة السريع"), group);
    state->start->setObjectName(QStringLiteral("tools_capacity_probe"));
    state->start->setFixedHeight(28);
    state->bar = new QProgressBar(group);
    state->bar->setObjectName(QStringLiteral("tools_capacity_progress"));
    state->bar->setRange(0, 1000);
    state->bar->setFixedHeight(20);
    state->bar->hide();
    state->stop = new QPushButton(QStringLiteral("إيقاف"), group);
    state->stop->setObjectName(QStringLiteral("tools_capacity_stop"));
    state->stop->setFixedHeight(28);
    state->stop->hide();
    row->addWidget(state->start);
    row->addWidget(state->bar, 1);
    row->addWidget(state->stop);
    row->addStretch(0);
    layout->addLayout(row);
    state->verdict = new QLabel(group);
    state->verdict->setObjectName(QStringLiteral("tools_capacity_verdict"));
    state->verdict->setTextFormat(Qt::PlainText);
    state->verdict->setWordWrap(true);
    layout->addWidget(state->verdict);
    QObject::connect(state->start, &QPushButton::clicked, group,
                     [&engine, state]() { start_probe(engine, state); });
    QObject::connect(state->stop, &QPushButton::clicked, group, [state]() {
        if (state->cancel) {
            state->cancel->store(true);
        }
        state->stop->setEnabled(false);
    });
    return group;
}

}  // namespace ui
