/*
 * Supplies the fixed settings of the three format modes and builds the Arabic texts shown before,
 * during and after a run. The settings sit in one table that format_mode builds on first use; the
 * other functions keep no state and join fixed phrases with their arguments. The titles and
 * running status stored in that table have the form that the failure, cancel and progress texts
 * expect to be given.
 */
#include "engine/format_outcome.h"

#include "engine/repair_diagnosis.h"
#include "engine/size_text.h"

namespace engine {

namespace {

using platform::FormatMode;

// Values follow the field order of FormatModeInfo, ending with the time-out in seconds (10
// minutes, 4 hours, 5 hours) and typed_word. Quick must stay first, because format_mode falls back
// to the first row.
QList<FormatModeInfo> make_modes() {
    return {
        {FormatMode::Quick, QStringLiteral("تهيئة سريعة"),
         QStringLiteral("جاري تنفيذ التهيئة السريعة..."), QStringLiteral("التهيئة السريعة"), 600,
         false},
        {FormatMode::Full, QStringLiteral("تهيئة كاملة"),
         QStringLiteral("جاري تنفيذ التهيئة الكاملة..."), QStringLiteral("التهيئة الكاملة"), 14400,
         false},
        {FormatMode::Secure, QStringLiteral("المسح الآمن USB"),
         QStringLiteral("جاري تنفيذ المسح الآمن... لا تفصل USB."), QStringLiteral("المسح الآمن"),
         18000, true},
    };
}

}  // namespace

// The table is built once and never changed, so the returned reference stays valid after the call.
const FormatModeInfo& format_mode(FormatMode mode) {
    static const QList<FormatModeInfo> modes = make_modes();
    for (const FormatModeInfo& m : modes) {
        if (m.mode == mode) {
            return m;
        }
    }
    // Reached when a mode has no row: a FormatMode added without one would get Quick's texts and
    // its 600 seconds.
    return modes.first();
}

QString format_confirmation_text(FormatMode mode, int disk_number) {
    const QString n = QString::number(disk_number);
    if (mode == FormatMode::Secure) {
        return QStringLiteral("سيتم تنفيذ CLEAN ALL على Disk ") + n +
               QStringLiteral(
                   " وكتابة أصفار على كامل المساحة الظاهرة، ثم إنشاء GPT + exFAT جديد. العملية "
                   "نهائية وقد تستغرق وقتًا طويلًا جدًا.");
    }
    if (mode == FormatMode::Full) {
        return QStringLiteral("سيتم مسح أقسام Disk ") + n +
               QStringLiteral(
                   " وإنشاء GPT + exFAT ثم Full Format. قد تستغرق العملية وقتًا طويلًا. هل "
                   "تريد المتابعة؟");
    }
    // Quick has no test of its own, so any mode other than Secure and Full gets this text.
    return QStringLiteral("سيتم مسح أقسام Disk ") + n +
           QStringLiteral(
               " وإنشاء GPT + exFAT جديد بسرعة. قد تبقى بيانات قابلة للاسترجاع. هل تريد "
               "المتابعة؟");
}

// Only outcome.error picks the message. title matters just for Cancelled and the general text at
// the end; texts matters for Permission, NoMedium and that general text.
QString format_failure_message(const platform::DiskOutcome& outcome, const QString& title,
                               SystemTexts texts) {
    using platform::DiskError;
    const bool linux_texts = texts == SystemTexts::Linux;
    switch (outcome.error) {
        case DiskError::Safety:
            return QStringLiteral("تم إيقاف العملية لحماية قرص النظام.");
        case DiskError::Permission:
            return permission_text(texts);
        case DiskError::ReadOnly:
            return QStringLiteral("الفلاش محمي من الكتابة. جرّب «إزالة Read Only» ثم أعد المحاولة.");
        case DiskError::Io:
            return QStringLiteral("حدث خطأ قراءة/كتابة من الفلاش نفسه. قد يكون هناك عطل مادي.");
        case DiskError::NoMedium:
            return linux_texts
                       ? QStringLiteral("النظام يرى جهاز USB لكن لا يرى وسيط تخزين صالحًا داخله.")
                       : QStringLiteral("Windows يرى جهاز USB لكن لا يرى وسيط تخزين صالحًا داخله.");
        case DiskError::Busy:
            return QStringLiteral("القرص مستخدم من برنامج آخر. أغلق ما يستخدمه ثم أعد المحاولة.");
        case DiskError::Cancelled:
            return format_cancelled_message(title);
        // Kinds without a case of their own leave the switch for the general text, which names the
        // operation and points to the log.
        default:
            break;
    }
    return QStringLiteral("تعذرت ") + title +
           (linux_texts ? QStringLiteral(". تم حفظ التفاصيل في السجل. افتح «السجل» لمعرفة رسالة "
                                         "النظام الدقيقة.")
                        : QStringLiteral(". تم حفظ التفاصيل في السجل. افتح «السجل» لمعرفة رسالة "
                                         "Windows الدقيقة."));
}

QString format_cancelled_message(const QString& title) {
    return QStringLiteral("تم إيقاف ") + title +
           QStringLiteral(
               " بطلب منك. القرص الآن بلا نظام ملفات ولا يصلح للاستخدام؛ أعد التهيئة قبل "
               "استخدامه.");
}

// The speed is the average since the start: 1,000,000,000 of 4,000,000,000 bytes after 100 seconds
// gives 10,000,000 bytes a second, 300 seconds left, shown as 0:05:00.
QString format_progress_text(const QString& running_status, qint64 done, qint64 total,
                             double seconds) {
    QString text = running_status + QStringLiteral(" ") + fmt_size(done) + QStringLiteral(" / ") +
                   fmt_size(total);
    // done > 0 keeps the rate above zero for the division below; until half a second has passed,
    // the line shows the sizes alone.
    if (seconds > 0.5 && done > 0) {
        const double rate = static_cast<double>(done) / seconds;
        const qint64 left = static_cast<qint64>(static_cast<double>(total - done) / rate);
        // Hours are not padded, minutes and seconds take two digits: 3725 seconds left reads
        // 1:02:05.
        text += QStringLiteral(" — ") + fmt_size(static_cast<qint64>(rate)) +
                QStringLiteral("/ث — المتبقي ") +
                QStringLiteral("%1:%2:%3")
                    .arg(left / 3600)
                    .arg(left / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(left % 60, 2, 10, QLatin1Char('0'));
    }
    return text;
}

}  // namespace engine
