/*
 * Puts the results of the capacity probe, the full test and the speed test into words: an Arabic
 * and an English text for people, and a tab-separated result line for programs. Each of the three
 * verdict functions first sends a stopped or failed run to unfinished_verdict, so measured figures
 * are read only from finished runs. Texts for people round sizes through sold_size_text, while
 * result and map lines keep whole numbers through number(). Nothing is stored between calls.
 */
#include "engine/capacity_verdict.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace engine {

namespace {

// Plain ASCII digits whatever the locale, so the result lines stay parseable. The longest qint64
// takes 20 characters with its minus sign, so 24 always suffice and the error code needs no check.
QString number(qint64 v) {
    std::array<char, 24> text{};
    const auto r = std::to_chars(text.data(), text.data() + text.size(), v);
    // to_chars writes no terminating null; the length comes from the end pointer it returns.
    return QString::fromLatin1(text.data(), static_cast<int>(r.ptr - text.data()));
}

// The verdict of a run that did not finish: stopped, or failed with its error.
struct UnfinishedTexts {
    // The stopped texts are whole sentences; the failed ones are openings to which the error is
    // appended, so they end in a colon and a space.
    QString arabic_stopped, english_stopped, arabic_failed, english_failed;
};

// Cancelled wins over an error: when both are set, the error is not shown. The result line never
// carries the error text, so a tab or line break inside it cannot split that line.
CapacityVerdict unfinished_verdict(bool cancelled, const QString& error, const UnfinishedTexts& t) {
    CapacityVerdict v;
    v.kind = cancelled ? CapacityVerdictKind::Stopped : CapacityVerdictKind::Failed;
    v.arabic = cancelled ? t.arabic_stopped : t.arabic_failed + error;
    v.english = cancelled ? t.english_stopped : t.english_failed + error;
    v.result_line =
        cancelled ? QStringLiteral("result\tstopped") : QStringLiteral("result\tfailed");
    return v;
}

}  // namespace

// Decimal units with one rounded digit: 1,500,000,000 gives 0 tenths of a TB, then 15 tenths of a
// GB, so "1.5 GB". The value is multiplied by ten first, so it must stay below about 9.2e17 bytes
// to fit qint64.
QString sold_size_text(qint64 bytes) {
    struct Unit {
        qint64 size;
        const char* name;
    };
    // Largest first, because the loop takes the first unit that reaches 1.0.
    static const Unit units[] = {{1000LL * 1000 * 1000 * 1000, "TB"},
                                 {1000LL * 1000 * 1000, "GB"},
                                 {1000LL * 1000, "MB"},
                                 {1000LL, "KB"}};
    for (const Unit& u : units) {
        // The unit is chosen on the rounded value: 999.95 MB is 1.0 GB, not 1000.0 MB.
        const qint64 tenths = (bytes * 10 + u.size / 2) / u.size;
        if (tenths >= 10) {
            return number(tenths / 10) + QLatin1Char('.') + number(tenths % 10) + QLatin1Char(' ') +
                   QLatin1String(u.name);
        }
    }
    // Reached below 950 bytes: 949 prints as "949 B", while 950 already rounds to "1.0 KB". Zero
    // ends here as "0 B".
    return number(bytes) + QStringLiteral(" B");
}

// The kind of block found at the end of the usable part decides: Good means honest, any other kind
// means fake and adds a sentence on what happens past that point.
CapacityVerdict capacity_verdict(const platform::CapacityProbeResult& r) {
    using platform::ProbeBlock;
    if (r.cancelled || !r.error.isEmpty()) {
        CapacityVerdict v = unfinished_verdict(
            r.cancelled, r.error,
            {QStringLiteral("تم إيقاف الفحص."), QStringLiteral("The probe was stopped."),
             QStringLiteral("تعذر إكمال فحص السعة: "),
             QStringLiteral("The capacity probe failed: ")});
        // Added only when blocks were saved and not all were put back; a run that stopped before
        // saving anything has nothing to warn about. The result line stays the same either way.
        if (!r.restored && r.blocks_saved > 0) {
            v.arabic += QStringLiteral(" لم تُعد كل الكتل المحفوظة بعد؛ ستُعاد عند التشغيل التالي.");
            v.english += QStringLiteral(
                " Not every saved block is back yet; the next start puts them back.");
        }
        return v;
    }
    CapacityVerdict v;
    const QString claimed = sold_size_text(r.claimed);
    const QString usable = sold_size_text(r.usable);
    if (r.end == ProbeBlock::Good) {
        v.kind = CapacityVerdictKind::Honest;
        v.arabic = QStringLiteral("هذه الذاكرة تتسع فعلًا لـ %1 التي تعلنها.").arg(claimed);
        v.english = QStringLiteral("This stick holds the %1 it reports.").arg(claimed);
        v.result_line = QStringLiteral("result\thonest\tusable=%1\tclaimed=%2")
                            .arg(number(r.usable), number(r.claimed));
        return v;
    }
    v.kind = CapacityVerdictKind::Fake;
    v.arabic = QStringLiteral("هذه الذاكرة تتسع لنحو %1 فقط، لا %2 كما تعلن.").arg(usable, claimed);
    v.english =
        QStringLiteral("This stick holds about %1, not the %2 it reports.").arg(usable, claimed);
    QString end;
    switch (r.end) {
        case ProbeBlock::Wrapped:
            end = QStringLiteral("wraps");
            v.arabic += QStringLiteral(" الكتابة بعد %1 تقع فوق البايت %2 (العناوين تلتف).")
                            .arg(usable, number(r.wraps_onto));
            v.english += QStringLiteral(" Writes past %1 land on byte %2 (addresses wrap).")
                             .arg(usable, number(r.wraps_onto));
            break;
        case ProbeBlock::Lost:
            end = QStringLiteral("vanishes");
            v.arabic += QStringLiteral(" الكتابة بعد %1 تضيع.").arg(usable);
            v.english += QStringLiteral(" Writes past %1 vanish.").arg(usable);
            break;
        // Takes every kind not named above, so a new ProbeBlock value would be reported as
        // unreadable until it gets its own case.
        default:
            end = QStringLiteral("unreadable");
            v.arabic += QStringLiteral(" الذاكرة ترفض القراءة أو الكتابة بعد %1.").arg(usable);
            v.english += QStringLiteral(" The stick refuses to read or write past %1.").arg(usable);
            break;
    }
    v.result_line = QStringLiteral("result\tfake\tusable=%1\tclaimed=%2\tend=%3")
                        .arg(number(r.usable), number(r.claimed), end);
    // A sixth field that only wrapping sticks have; a reader of the line must accept five fields
    // as well.
    if (r.end == ProbeBlock::Wrapped) {
        v.result_line += QStringLiteral("\tonto=") + number(r.wraps_onto);
    }
    return v;
}

// Compares the bytes that kept their data with the claimed size, then adds both measured speeds to
// the sentence, whether honest or fake.
CapacityVerdict full_test_verdict(const platform::FullCapacityTestResult& r) {
    if (r.cancelled || !r.error.isEmpty()) {
        return unfinished_verdict(
            r.cancelled, r.error,
            {QStringLiteral("تم إيقاف الفحص الكامل."), QStringLiteral("The full test was stopped."),
             QStringLiteral("تعذر إكمال الفحص الكامل: "),
             QStringLiteral("The full test failed: ")});
    }
    CapacityVerdict v;
    const QString claimed = sold_size_text(r.claimed);
    const QString good = sold_size_text(r.good_bytes);
    const QString speeds_en =
        QStringLiteral(" Writing ran at %1/s, reading at %2/s.")
            .arg(sold_size_text(static_cast<qint64>(r.write_bytes_per_second)),
                 sold_size_text(static_cast<qint64>(r.read_bytes_per_second)));
    const QString speeds_ar =
        QStringLiteral(" سرعة الكتابة %1/s وسرعة القراءة %2/s.")
            .arg(sold_size_text(static_cast<qint64>(r.write_bytes_per_second)),
                 sold_size_text(static_cast<qint64>(r.read_bytes_per_second)));
    // Exact equality, so a single bad block makes the stick fake. Rounding can hide this in the
    // sentence: 32,009,879,552 of 32,010,928,128 bytes both read "32.0 GB", and only the result
    // line shows the difference.
    const bool honest = r.good_bytes == r.claimed;
    v.kind = honest ? CapacityVerdictKind::Honest : CapacityVerdictKind::Fake;
    if (honest) {
        v.english = QStringLiteral("Every block of the %1 kept what was written.").arg(claimed);
        v.arabic = QStringLiteral("احتفظت كل كتل الـ %1 بما كُتب فيها.").arg(claimed);
    } else {
        v.english = QStringLiteral("Only %1 of the %2 kept what was written.").arg(good, claimed);
        v.arabic = QStringLiteral("لم يحتفظ بما كُتب فيه إلا %1 من %2.").arg(good, claimed);
    }
    v.english += speeds_en;
    v.arabic += speeds_ar;
    v.result_line =
        QStringLiteral("result\t%1\tgood=%2\tclaimed=%3\twrite=%4\tread=%5")
            .arg(honest ? QStringLiteral("honest") : QStringLiteral("fake"), number(r.good_bytes),
                 number(r.claimed), number(static_cast<qint64>(r.write_bytes_per_second)),
                 number(static_cast<qint64>(r.read_bytes_per_second)));
    return v;
}

// One line per range, in the order of r.ranges, with exact start and length in bytes.
// full_test_map_words words the same ranges for people.
QStringList full_test_map_lines(const platform::FullCapacityTestResult& r) {
    using platform::ProbeBlock;
    QStringList lines;
    for (const platform::CapacityRange& range : r.ranges) {
        // Lost is "changed" here, while the probe's result line calls it "vanishes"; programs
        // reading both need to know both words.
        const char* kind = range.kind == ProbeBlock::Good      ? "good"
                           : range.kind == ProbeBlock::Wrapped ? "wraps"
                           : range.kind == ProbeBlock::Lost    ? "changed"
                                                               : "unreadable";
        QString line = QStringLiteral("range\t%1\t%2\t%3")
                           .arg(number(range.start), number(range.length), QLatin1String(kind));
        if (range.kind == ProbeBlock::Wrapped) {
            line += QStringLiteral("\tonto=") + number(range.onto);
        }
        lines << line;
    }
    return lines;
}

// Failure is read from the ok flag, not from the error text as in the other two verdicts, so a
// failed run with an empty error still counts as failed.
CapacityVerdict speed_test_verdict(const platform::DiskSpeedResult& r) {
    if (r.cancelled || !r.ok) {
        return unfinished_verdict(r.cancelled, r.error,
                                  {QStringLiteral("تم إيقاف اختبار السرعة."),
                                   QStringLiteral("The speed test was stopped."),
                                   QStringLiteral("تعذر إكمال اختبار السرعة: "),
                                   QStringLiteral("The speed test failed: ")});
    }
    CapacityVerdict v;
    // Stands for a finished run here; no capacity is judged.
    v.kind = CapacityVerdictKind::Honest;
    const QString sequential =
        sold_size_text(static_cast<qint64>(r.sequential_bytes_per_second)) + QStringLiteral("/s");
    const QString reads = number(static_cast<qint64>(r.random_reads_per_second));
    // Each random read is 4096 bytes: 2,500 reads a second are 10,240,000 bytes, shown as "10.2
    // MB/s".
    const QString random = sold_size_text(static_cast<qint64>(r.random_reads_per_second * 4096)) +
                           QStringLiteral("/s");
    v.english = QStringLiteral("Sequential read: %1. Random 4 KiB reads: %2 a second (%3).")
                    .arg(sequential, reads, random);
    v.arabic =
        QStringLiteral("القراءة المتتابعة: %1. القراءة العشوائية بكتل 4 KiB: %2 في الثانية (%3).")
            .arg(sequential, reads, random);
    // The two fields differ in unit: sequential is bytes per second, random4k is reads per second.
    v.result_line = QStringLiteral("result\tspeed\tsequential=%1\trandom4k=%2")
                        .arg(number(static_cast<qint64>(r.sequential_bytes_per_second)), reads);
    return v;
}

QStringList full_test_map_words(const platform::FullCapacityTestResult& r, bool arabic) {
    using platform::ProbeBlock;
    QStringList lines;
    for (const platform::CapacityRange& range : r.ranges) {
        const QString from = sold_size_text(range.start);
        // The first byte after the range, so adjoining ranges show the same size where they meet.
        const QString to = sold_size_text(range.start + range.length);
        QString what;
        switch (range.kind) {
            case ProbeBlock::Good:
                what = arabic ? QStringLiteral("سليم") : QStringLiteral("good");
                break;
            case ProbeBlock::Wrapped:
                what = arabic ? QStringLiteral("يلتف فوق البايت %1").arg(number(range.onto))
                              : QStringLiteral("wraps onto byte %1").arg(number(range.onto));
                break;
            case ProbeBlock::Lost:
                what = arabic ? QStringLiteral("تغيّر ما كُتب فيه") : QStringLiteral("changed");
                break;
            default:
                what = arabic ? QStringLiteral("لا يُقرأ") : QStringLiteral("unreadable");
                break;
        }
        lines << QStringLiteral("%1 – %2: %3").arg(from, to, what);
    }
    return lines;
}

// Uses the average since the start, not the current speed: 300 MB of 1000 MB done in 10 seconds
// gives "30.0 MB/s, 0:23 left".
QString rate_text(qint64 done, qint64 total, double seconds, bool arabic) {
    // Before any progress or elapsed time there is no rate, and the divisions below would be by
    // zero.
    if (done <= 0 || seconds <= 0) {
        return QStringLiteral("…");
    }
    const double speed = static_cast<double>(done) / seconds;
    // Clamped at zero in case done has passed total; adding 0.5 rounds to the nearest second.
    const qint64 left =
        static_cast<qint64>(static_cast<double>(std::max<qint64>(0, total - done)) / speed + 0.5);
    // Hours appear from 3600 seconds on, and only the parts after the first are padded: 3725 is
    // "1:02:05", 125 is "2:05".
    const QString clock = left >= 3600 ? QStringLiteral("%1:%2:%3")
                                             .arg(number(left / 3600))
                                             .arg(number(left / 60 % 60), 2, QLatin1Char('0'))
                                             .arg(number(left % 60), 2, QLatin1Char('0'))
                                       : QStringLiteral("%1:%2")
                                             .arg(number(left / 60))
                                             .arg(number(left % 60), 2, QLatin1Char('0'));
    const QString rate = sold_size_text(static_cast<qint64>(speed)) + QStringLiteral("/s");
    return arabic ? QStringLiteral("%1، المتبقي %2").arg(rate, clock)
                  : QStringLiteral("%1, %2 left").arg(rate, clock);
}

}  // namespace engine
