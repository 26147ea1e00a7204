#include "engine/capacity_verdict.h"

#include <array>
#include <charconv>

namespace engine {

namespace {

QString number(qint64 v) {
    std::array<char, 24> text{};
    const auto r = std::to_chars(text.data(), text.data() + text.size(), v);
    return QString::fromLatin1(text.data(), static_cast<int>(r.ptr - text.data()));
}

}  // namespace

QString sold_size_text(qint64 bytes) {
    struct Unit {
        qint64 size;
        const char* name;
    };
    static const Unit units[] = {{1000LL * 1000 * 1000 * 1000, "TB"},
                                 {1000LL * 1000 * 1000, "GB"},
                                 {1000LL * 1000, "MB"},
                                 {1000LL, "KB"}};
    for (const Unit& u : units) {
        // The unit is chosen on the rounded value: 999.95 MB is 1.0 GB, not 1000.0 MB.
        const qint64 tenths = (bytes * 10 + u.size / 2) / u.size;
        if (tenths >= 10) {
            return number(tenths / 10) + QLatin1Char('.') + number(tenths % 10) +
                   QLatin1Char(' ') + QLatin1String(u.name);
        }
    }
    return number(bytes) + QStringLiteral(" B");
}

CapacityVerdict capacity_verdict(const platform::CapacityProbeResult& r) {
    using platform::ProbeBlock;
    CapacityVerdict v;
    if (r.cancelled) {
        v.kind = CapacityVerdictKind::Stopped;
        v.arabic = QStringLiteral("تم إيقاف الفحص.");
        v.english = QStringLiteral("The probe was stopped.");
    } else if (!r.error.isEmpty()) {
        v.kind = CapacityVerdictKind::Failed;
        v.arabic = QStringLiteral("تعذر إكمال فحص السعة: ") + r.error;
        v.english = QStringLiteral("The capacity probe failed: ") + r.error;
    }
    if (r.cancelled || !r.error.isEmpty()) {
        if (!r.restored && r.blocks_saved > 0) {
            v.arabic += QStringLiteral(" لم تُعد كل الكتل المحفوظة بعد؛ ستُعاد عند التشغيل التالي.");
            v.english += QStringLiteral(
                " Not every saved block is back yet; the next start puts them back.");
        }
        v.result_line = v.kind == CapacityVerdictKind::Stopped ? QStringLiteral("result\tstopped")
                                                               : QStringLiteral("result\tfailed");
        return v;
    }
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
        default:
            end = QStringLiteral("unreadable");
            v.arabic += QStringLiteral(" الذاكرة ترفض القراءة أو الكتابة بعد %1.").arg(usable);
            v.english += QStringLiteral(" The stick refuses to read or write past %1.").arg(usable);
            break;
    }
    v.result_line = QStringLiteral("result\tfake\tusable=%1\tclaimed=%2\tend=%3")
                        .arg(number(r.usable), number(r.claimed), end);
    if (r.end == ProbeBlock::Wrapped) {
        v.result_line += QStringLiteral("\tonto=") + number(r.wraps_onto);
    }
    return v;
}

}  // namespace engine
