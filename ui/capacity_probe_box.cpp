/*
 * Builds the group box that tests whether a USB disk really holds the size it claims, and how fast
 * it reads. A click runs start_test on the UI thread, which checks the selected disk, asks for
 * consent before a writing mode, and hands the work to engine.run_worker. The worker returns its
 * verdict as a QVariantMap, and one of two end callbacks puts the controls back. One shared
 * ProbeBoxState ties the buttons, the progress reports and those callbacks together, and its
 * cancel flag also marks a run in progress.
 */
#include "ui/capacity_probe_box.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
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
#include "platform/disk_speed_test.h"
#include "platform/error.h"
#include "platform/full_capacity_test.h"
#include "platform/raw_disk_access.h"
#include "ui/display_text.h"
#include "ui/engine_v220.h"
#include "ui/user_dialogs.h"

namespace ui {

namespace {

const QString kTitle = QStringLiteral("فحص السعة");

// Quick and Full open the disk for writing and need consent first; Speed goes through a read-only
// handle and skips the questions.
enum class ProbeMode { Quick, Full, Speed };

// The widget pointers do not own anything: the group box is the parent of every widget here. The
// struct is held by shared_ptr because button handlers, queued progress calls and worker callbacks
// all keep it.
struct ProbeBoxState {
    QPushButton* quick = nullptr;
    QPushButton* full = nullptr;
    QPushButton* speed = nullptr;
    QPushButton* stop = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* rate = nullptr;
    QLabel* verdict = nullptr;
    QPlainTextEdit* map = nullptr;
    // Non-null exactly while a test runs. start_test refuses a second run on it, Stop sets the
    // value inside it, and both end callbacks reset it.
    std::shared_ptr<std::atomic<bool>> cancel;
};

// Names each partition by its letter, or by its device path when it has none, with the label in
// brackets. Entries with no text at all are dropped, and a disk with no names left gets a fixed
// "none" text, so the question never shows an empty list.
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

QByteArray new_tag() {
    QByteArray tag(16, '\0');
    // fillRange counts 32-bit values, not bytes: 4 values of 4 bytes fill the 16-byte array
    // exactly. Changing one size without the other would leave zero bytes or write past the end.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(tag.data()), 4);
    return tag;
}

// Carries both languages, so the choice between them can wait until the result is shown.
QVariantMap verdict_map(const engine::CapacityVerdict& v) {
    QVariantMap out;
    out[QStringLiteral("arabic")] = v.arabic;
    out[QStringLiteral("english")] = v.english;
    out[QStringLiteral("line")] = v.result_line;
    return out;
}

// The worker of the writing modes: the disk's volumes held and the disk opened, then checked
// once more right before the first write; a journal an earlier run left is put back first.
QVariantMap write_test(platform::Backend& machine, const platform::DiskRecord& confirmed,
                       ProbeMode mode, const platform::FormatWatch& watch) {
    // Declared before the opened disk so that it is destroyed after it.
    const std::unique_ptr<platform::RawDiskAccess> access = platform::make_raw_disk_access();
    platform::RawOpenResult opened = platform::open_disk_for_writing(
        machine, confirmed, *access, engine::kDiskReadTimeoutSeconds);
    if (!opened.disk) {
        // A safety refusal gets the engine's own wording; other failures pass on the error text
        // from the open.
        throw platform::Error(opened.failure == platform::RawOpenFailure::Safety
                                  ? engine::usb_safety_refused_text()
                                  : opened.error);
    }
    const QString device = platform::raw_disk_path(confirmed);
    const QString journal = platform::probe_journal_path(device);
    int put_back = 0;
    // This runs before either writing mode, and a failure ends the test before new blocks are
    // written. A quick test started earlier would otherwise use the same journal path while old
    // blocks were still waiting to go back.
    const QString error = platform::put_back_pending_probe(journal, device, confirmed.serial,
                                                           *opened.disk, &put_back);
    if (!error.isEmpty()) {
        throw platform::Error(error);
    }
    QVariantMap out;
    // The full test gets no journal, since it wipes the disk and has nothing to put back.
    if (mode == ProbeMode::Full) {
        platform::FullCapacityTestRequest request;
        request.tag = new_tag();
        const platform::FullCapacityTestResult r =
            platform::run_full_capacity_test(*opened.disk, request, watch);
        out = verdict_map(engine::full_test_verdict(r));
        out[QStringLiteral("map_ar")] = engine::full_test_map_words(r, true);
        out[QStringLiteral("map_en")] = engine::full_test_map_words(r, false);
    } else {
        platform::CapacityProbeRequest request;
        // Journal path, device and serial are the same values that put_back_pending_probe receives
        // above, so a later run can match an interrupted probe to this disk.
        request.journal_path = journal;
        request.device = device;
        request.serial = confirmed.serial;
        request.tag = new_tag();
        out = verdict_map(
            engine::capacity_verdict(platform::run_capacity_probe(*opened.disk, request, watch)));
    }
    out[QStringLiteral("put_back")] = put_back;
    return out;
}

// The speed test reads through a handle that cannot write.
QVariantMap speed_test(const platform::DiskRecord& confirmed, const platform::FormatWatch& watch) {
    QString error;
    const auto device =
        platform::open_block_device(platform::raw_disk_path(confirmed), &error, true);
    if (!device) {
        throw platform::Error(error);
    }
    platform::DiskSpeedRequest request;
    // A fresh random seed for each run.
    request.seed = QRandomGenerator::system()->generate64();
    return verdict_map(
        engine::speed_test_verdict(platform::run_disk_speed_test(*device, request, watch)));
}

// Keeps the start buttons and the running controls opposite: while a test runs, the three modes
// are disabled and bar, rate and Stop are shown. It also enables Stop again after an earlier click
// disabled it.
void set_running(ProbeBoxState& s, bool running) {
    s.quick->setEnabled(!running);
    s.full->setEnabled(!running);
    s.speed->setEnabled(!running);
    s.bar->setVisible(running);
    s.rate->setVisible(running);
    s.stop->setVisible(running);
    s.stop->setEnabled(running);
}

// Asks as a format asks: model, claimed size and volumes, then for the destroying full test
// the typed word.
bool confirmed(EngineV220& engine, const platform::DiskRecord& disk, ProbeMode mode) {
    const QString what = isolated(disk.model) + QStringLiteral(" (السعة المعلنة ") +
                         engine::sold_size_text(disk.size) + QStringLiteral("، الأقسام: ") +
                         volumes_text(disk) + QLatin1Char(')');
    if (mode == ProbeMode::Quick) {
        return engine.dialogs().question(
            engine.host(), kTitle,
            QStringLiteral("سيكتب الفحص كتلًا تجريبية على امتداد ") + what +
                QStringLiteral(" ثم يعيد كل كتلة كما كانت. لا تفصل USB أثناء الفحص. هل تريد "
                               "المتابعة؟"),
            false);
    }
    if (!engine.dialogs().warning_question(
            engine.host(), kTitle,
            QStringLiteral("سيكتب الفحص الكامل على كل ") + what +
                QStringLiteral(" ثم يقرأ كل شيء: سيُمحى كل ما على الذاكرة، وقد يستغرق ساعات "
                               "على الذاكرات الكبيرة. هل تريد المتابعة؟"),
            false)) {
        return false;
    }
    const std::optional<QString> word =
        engine.dialogs().text_input(engine.host(), QStringLiteral("تأكيد نهائي"),
                                    QStringLiteral("اكتب ZELM للتأكيد:"), QString());
    // Spaces around the word and letter case do not matter, so " zelm " passes; a dialog that
    // returns no value counts as a refusal.
    if (!word || word->trimmed().toUpper() != QLatin1String("ZELM")) {
        engine.warn(QStringLiteral("تم إلغاء الفحص الكامل."));
        return false;
    }
    return true;
}

void start_test(EngineV220& engine, const std::shared_ptr<ProbeBoxState>& state, ProbeMode mode) {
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
        // The disk is checked again at the click, and this copy is what the questions show and the
        // worker uses, so a later change of selection does not redirect the test.
        disk = engine.verify_usb_disk();
    } catch (const std::exception& e) {
        engine.warn(platform::error_text(e));
        return;
    }
    if (mode != ProbeMode::Speed && !confirmed(engine, disk, mode)) {
        return;
    }
    // A new flag for each run, so a Stop from the last test cannot end this one. It is set only
    // after all the refusals above, because those return without resetting it.
    s.cancel = std::make_shared<std::atomic<bool>>(false);
    set_running(s, true);
    // The speed test reports no steps: the bar only shows that it runs.
    s.bar->setRange(0, mode == ProbeMode::Speed ? 0 : 1000);
    s.bar->setValue(0);
    s.rate->setText(mode == ProbeMode::Quick ? QString() : QStringLiteral("…"));
    s.verdict->clear();
    s.map->clear();
    s.map->hide();
    engine.set_status(mode == ProbeMode::Speed ? QStringLiteral("جاري اختبار السرعة…")
                                               : QStringLiteral("جاري فحص السعة… لا تفصل USB."));
    engine.log(kTitle + QStringLiteral(": ") + platform::identity_line(disk));

    // Progress reaches the window at most four times a second, and always at the end. The
    // full test counts bytes, so it shows its speed and the time left.
    QWidget* window = engine.host();
    // Copied here so that the worker's progress calls do not read the engine's language from
    // another thread.
    const bool arabic = engine.ui_lang == QLatin1String("ar");
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // Starting at -1000 lets the first report through: at 0 ms the gap is already 1000, above the
    // 250 limit.
    auto last = std::make_shared<qint64>(-1000);
    const std::shared_ptr<std::atomic<bool>> cancel = s.cancel;
    platform::FormatWatch watch;
    // The watch holds a bare pointer. The progress lambda below also captures the shared_ptr, so
    // the flag lives as long as any copy of the watch, even after the state has reset its own.
    watch.cancel = cancel.get();
    watch.progress = [window, state, cancel, clock, last, arabic, mode](qint64 done, qint64 total) {
        // Closing the window stops the work: the test's own Stop, so saved blocks go back.
        if (fat32::stop_requested()) {
            cancel->store(true);
        }
        const qint64 now = clock->elapsed();
        if (now - *last < 250 && done < total) {
            return;
        }
        *last = now;
        // Multiplying first keeps the fraction in integer arithmetic: 3 of 8 gives 3000 / 8 = 375,
        // while dividing first would give 0. A total of zero shows 0 instead of dividing by it.
        const int value = total > 0 ? static_cast<int>(done * 1000 / total) : 0;
        const QString rate = mode == ProbeMode::Full
                                 ? engine::rate_text(done, total, now / 1000.0, arabic)
                                 : QString();
        // Widgets may be touched only on their own thread, so the finished values are queued to
        // the window's thread. An empty rate leaves the label as it was.
        QMetaObject::invokeMethod(
            window,
            [state, value, rate]() {
                state->bar->setValue(value);
                if (!rate.isEmpty()) {
                    state->rate->setText(rate);
                }
            },
            Qt::QueuedConnection);
    };
    platform::Backend* machine = &engine.backend();
    // The watch and disk are captured by value, since start_test returns while the work goes on.
    // The engine and its backend are held by reference and pointer and must outlive the run.
    engine.run_worker(
        [machine, disk, mode, watch]() {
            return QVariant(mode == ProbeMode::Speed ? speed_test(disk, watch)
                                                     : write_test(*machine, disk, mode, watch));
        },
        [&engine, state](const QVariant& result) {
            // Resetting the flag is what allows the next start; without it every later click would
            // get the "already running" warning.
            state->cancel.reset();
            set_running(*state, false);
            const QVariantMap m = result.toMap();
            const bool ar = engine.ui_lang == QLatin1String("ar");
            const QString verdict =
                m.value(ar ? QStringLiteral("arabic") : QStringLiteral("english")).toString();
            state->verdict->setText(verdict);
            const QStringList map =
                m.value(ar ? QStringLiteral("map_ar") : QStringLiteral("map_en")).toStringList();
            // Only the full test fills the map keys. For the other modes the lookup gives an empty
            // list and the map stays hidden, as start_test left it.
            if (!map.isEmpty()) {
                state->map->setPlainText(map.join(QLatin1Char('\n')));
                state->map->show();
            }
            engine.set_status(verdict);
            engine.log(kTitle + QStringLiteral(": ") + verdict + QLatin1Char(' ') +
                       m.value(QStringLiteral("line"))
                           .toString()
                           .replace(QLatin1Char('\t'), QLatin1Char(' ')));
        },
        [state]() {
            // The failure path needs the same two steps as success, or the start buttons would
            // stay disabled.
            state->cancel.reset();
            set_running(*state, false);
        });
}

QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setFixedHeight(28);
    return b;
}

}  // namespace

// The click handlers keep a reference to the engine, so it must outlive the returned group. The
// state has no other owner than these handlers and the callbacks of a running test.
QWidget* make_capacity_probe_box(EngineV220& engine, QWidget* parent) {
    auto* group = new QGroupBox(kTitle, parent);
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(5);
    auto* hint = new QLabel(
        QStringLiteral("هل تتسع الذاكرة فعلًا لما تعلنه؟ الذاكرات المقلدة تعلن سعة أكبر مما "
                       "تحمل، فتضيع الملفات بلا رسالة خطأ. الفحص السريع يعيد ما يكتبه، والفحص "
                       "الكامل يمحو الذاكرة كلها، واختبار السرعة يقرأ فقط."),
        group);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto state = std::make_shared<ProbeBoxState>();
    auto* buttons = new QHBoxLayout;
    state->quick = button(QStringLiteral("فحص السعة السريع"), "tools_capacity_probe", group);
    state->full = button(QStringLiteral("الفحص الكامل"), "tools_capacity_full", group);
    state->speed = button(QStringLiteral("اختبار السرعة"), "tools_capacity_speed", group);
    buttons->addWidget(state->quick);
    buttons->addWidget(state->full);
    buttons->addWidget(state->speed);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto* row = new QHBoxLayout;
    state->bar = new QProgressBar(group);
    state->bar->setObjectName(QStringLiteral("tools_capacity_progress"));
    state->bar->setRange(0, 1000);
    state->bar->setFixedHeight(20);
    state->rate = new QLabel(group);
    state->rate->setObjectName(QStringLiteral("tools_capacity_rate"));
    state->rate->setTextFormat(Qt::PlainText);
    state->stop = button(QStringLiteral("إيقاف"), "tools_capacity_stop", group);
    row->addWidget(state->bar, 1);
    row->addWidget(state->rate);
    row->addWidget(state->stop);
    layout->addLayout(row);
    state->verdict = new QLabel(group);
    state->verdict->setObjectName(QStringLiteral("tools_capacity_verdict"));
    // Plain text keeps QLabel from reading markup into the verdict.
    state->verdict->setTextFormat(Qt::PlainText);
    state->verdict->setWordWrap(true);
    layout->addWidget(state->verdict);
    // The full test's map of good, wrapped, changed and unreadable ranges.
    state->map = new QPlainTextEdit(group);
    state->map->setObjectName(QStringLiteral("tools_capacity_map"));
    state->map->setReadOnly(true);
    state->map->setMaximumHeight(110);
    state->map->hide();
    layout->addWidget(state->map);
    // Sets the idle look. It uses the buttons, bar, rate and Stop pointers, so it has to come
    // after all of them are created.
    set_running(*state, false);
    QObject::connect(state->quick, &QPushButton::clicked, group,
                     [&engine, state]() { start_test(engine, state, ProbeMode::Quick); });
    QObject::connect(state->full, &QPushButton::clicked, group,
                     [&engine, state]() { start_test(engine, state, ProbeMode::Full); });
    QObject::connect(state->speed, &QPushButton::clicked, group,
                     [&engine, state]() { start_test(engine, state, ProbeMode::Speed); });
    // Stop only raises the flag and returns at once. The start buttons come back when the worker
    // has ended and a callback runs, and until then the disabled Stop shows that the request was
    // taken.
    QObject::connect(state->stop, &QPushButton::clicked, group, [state]() {
        if (state->cancel) {
            state->cancel->store(true);
        }
        state->stop->setEnabled(false);
    });
    return group;
}

}  // namespace ui
