#include "engine/format_outcome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "engine/size_text.h"

namespace engine {

namespace {

QList<FormatMode> make_modes() {
    return {
        {QStringLiteral("quick"), QStringLiteral("تهيئة سريعة"),
         QStringLiteral("جاري تنفيذ التهيئة السريعة..."), QStringLiteral("التهيئة السريعة"), 600,
         false},
        {QStringLiteral("full"), QStringLiteral("تهيئة كاملة"),
         QStringLiteral("جاري تنفيذ التهيئة الكاملة..."), QStringLiteral("التهيئة الكاملة"), 14400,
         false},
        {QStringLiteral("secure"), QStringLiteral("المسح الآمن USB"),
         QStringLiteral("جاري تنفيذ المسح الآمن... لا تفصل USB."), QStringLiteral("المسح الآمن"),
         18000, true},
    };
}

struct Row {
    QStringList phrases;
    QString message;  // empty for the last row, which names the operation
};

QList<Row> failure_rows() {
    return {
        {{QStringLiteral("safety")}, QStringLiteral("تم إيقاف العملية لحماية قرص النظام.")},
        {{QStringLiteral("access is denied"), QStringLiteral("access denied"),
          QStringLiteral("permission denied")},
         QStringLiteral("رفض Windows الوصول إلى القرص. أعد تشغيل التطبيق كمسؤول ثم جرّب مرة أخرى.")},
        {{QStringLiteral("write protected"), QStringLiteral("readonly"),
          QStringLiteral("read-only file system")},
         QStringLiteral("الفلاش محمي من الكتابة. جرّب «إزالة Read Only» ثم أعد المحاولة.")},
        {{QStringLiteral("i/o device error"), QStringLiteral("cyclic redundancy"),
          QStringLiteral("input/output error")},
         QStringLiteral("حدث خطأ قراءة/كتابة من الفلاش نفسه. قد يكون هناك عطل مادي.")},
        {{QStringLiteral("no media"), QStringLiteral("no medium found")},
         QStringLiteral("Windows يرى جهاز USB لكن لا يرى وسيط تخزين صالحًا داخله.")},
    };
}

QString text_of(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isDouble()) {
        return QString::number(v.toInteger());
    }
    return v.isString() ? v.toString() : QString();
}

// ConvertTo-Json writes a list of one as the object itself.
QJsonArray as_list(const QJsonValue& v) {
    if (v.isArray()) {
        return v.toArray();
    }
    return v.isObject() ? QJsonArray{v} : QJsonArray{};
}

}  // namespace

const FormatMode& format_mode(const QString& code) {
    static const QList<FormatMode> modes = make_modes();
    for (const FormatMode& m : modes) {
        if (m.code == code) {
            return m;
        }
    }
    return modes.first();
}

QString format_confirmation_text(const QString& code, int disk_number) {
    const QString n = QString::number(disk_number);
    const QString mode = format_mode(code).code;
    if (mode == QLatin1String("secure")) {
        return QStringLiteral("سيتم تنفيذ CLEAN ALL على Disk ") + n +
               QStringLiteral(
                   " وكتابة أصفار على كامل المساحة الظاهرة، ثم إنشاء GPT + exFAT جديد. العملية "
                   "نهائية وقد تستغرق وقتًا طويلًا جدًا.");
    }
    if (mode == QLatin1String("full")) {
        return QStringLiteral("سيتم مسح أقسام Disk ") + n +
               QStringLiteral(
                   " وإنشاء GPT + exFAT ثم Full Format. قد تستغرق العملية وقتًا طويلًا. هل "
                   "تريد المتابعة؟");
    }
    return QStringLiteral("سيتم مسح أقسام Disk ") + n +
           QStringLiteral(
               " وإنشاء GPT + exFAT جديد بسرعة. قد تبقى بيانات قابلة للاسترجاع. هل تريد "
               "المتابعة؟");
}

FormatTarget read_format_target(const PsResult& result) {
    const QString reason = format_technical_text(result);
    if (result.exit_code != 0) {
        throw Error(reason.isEmpty() ? QStringLiteral("تعذر قراءة معلومات القرص.") : reason);
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(result.out.trimmed().toUtf8(), &error);
    const QJsonArray list =
        as_list(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
    if (error.error != QJsonParseError::NoError || list.isEmpty()) {
        throw Error(QStringLiteral("تعذر قراءة معلومات القرص."));
    }
    const QJsonObject o = list.first().toObject();
    FormatTarget t;
    t.number = o.value(QLatin1String("Number")).toInt(-1);
    t.identity.model = text_of(o, "Model");
    t.identity.size = o.value(QLatin1String("Size")).toInteger();
    t.identity.serial = text_of(o, "SerialNumber").trimmed();
    t.bus_type = text_of(o, "BusType");
    t.is_boot = o.value(QLatin1String("IsBoot")).toBool();
    t.is_system = o.value(QLatin1String("IsSystem")).toBool();
    for (const QJsonValue& v : as_list(o.value(QLatin1String("Volumes")))) {
        const QJsonObject vo = v.toObject();
        t.volumes << FormatTarget::Volume{text_of(vo, "Drive"), text_of(vo, "Label"),
                                          text_of(vo, "FileSystem")};
    }
    return t;
}

QString format_technical_text(const PsResult& result) {
    if (!result.err.isEmpty()) {
        return result.err.trimmed();
    }
    return result.out.trimmed();
}

bool format_was_cancelled(const QString& technical) {
    return technical.startsWith(QLatin1String("CANCELLED"));
}

QString format_failure_message(const QString& technical, const QString& title) {
    const QString low = technical.toLower();
    for (const Row& row : failure_rows()) {
        for (const QString& phrase : row.phrases) {
            if (low.contains(phrase)) {
                return row.message;
            }
        }
    }
    return QStringLiteral("تعذرت ") + title +
           QStringLiteral(". تم حفظ التفاصيل في السجل. افتح «السجل» لمعرفة رسالة Windows الدقيقة.");
}

QString format_cancelled_message(const QString& title) {
    return QStringLiteral("تم إيقاف ") + title +
           QStringLiteral(
               " بطلب منك. القرص الآن بلا نظام ملفات ولا يصلح للاستخدام؛ أعد التهيئة قبل "
               "استخدامه.");
}

QString format_progress_text(const QString& running_status, qint64 done, qint64 total,
                             double seconds) {
    QString text = running_status + QStringLiteral(" ") + fmt_size(done) + QStringLiteral(" / ") +
                   fmt_size(total);
    if (seconds > 0.5 && done > 0) {
        const double rate = static_cast<double>(done) / seconds;
        const qint64 left = static_cast<qint64>(static_cast<double>(total - done) / rate);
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
