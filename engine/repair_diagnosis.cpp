#include "engine/repair_diagnosis.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "engine/data_partition_type.h"
#include "engine/disk_verification.h"
#include "engine/error.h"
#include "engine/json_text.h"
#include "engine/size_text.h"
#include "platform/backend.h"

namespace engine {

namespace {

QString unreadable_text() {
    return QStringLiteral("تعذر قراءة معلومات USB.");
}

QString or_dash(const QJsonValue& v, const QString& dash = QStringLiteral("-")) {
    const QString text = json_text(v);
    return text.isEmpty() ? dash : text;
}

// True as the script prints it; a flag in an unexpected form ("True", 1) also counts, so
// that a doubtful disk is never judged safe to repair automatically.
bool truthy(const QJsonValue& v) {
    if (v.isBool()) {
        return v.toBool();
    }
    if (v.isDouble()) {
        return v.toDouble() != 0.0;
    }
    if (v.isString()) {
        const QString s = v.toString().trimmed();
        return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
               s == QLatin1String("1");
    }
    return false;
}

QVariant size_of(const QJsonValue& v) {
    return v.isUndefined() || v.isNull() ? QVariant(0) : v.toVariant();
}

QJsonArray list_of(const QJsonValue& v) {
    if (v.isArray()) {
        return v.toArray();
    }
    if (v.isObject()) {
        return QJsonArray{v};
    }
    return QJsonArray();
}

}  // namespace

QJsonArray read_disk_diagnosis(platform::Backend& backend) {
    const PsResult r = backend.disk_diagnosis(kRepairScriptTimeoutSeconds);
    if (r.exit_code != 0) {
        const QString err = r.err.trimmed();
        throw Error(err.isEmpty() ? unreadable_text() : err);
    }
    const QString out = r.out.trimmed();
    if (out.isEmpty()) {
        return QJsonArray();
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(out.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        throw Error(unreadable_text());
    }
    if (doc.isArray()) {
        return doc.array();
    }
    return QJsonArray{doc.object()};
}

bool is_basic_data_partition(const QString& type, const QString& gpt_type) {
    QString guid = gpt_type;
    while (guid.startsWith(QLatin1Char('{'))) {
        guid.remove(0, 1);
    }
    while (guid.endsWith(QLatin1Char('}'))) {
        guid.chop(1);
    }
    const QString t = type.toLower();
    return guid.toLower() == QLatin1String("ebd0a0a2-b9e5-4433-87c0-68b6b72699c7") ||
           t == QLatin1String("basic") || t == QLatin1String("ifs");
}

RepairVerdict judge_diagnosis(const QJsonArray& disks) {
    RepairVerdict v;
    if (disks.isEmpty()) {
        v.rows = {
            {QStringLiteral("اكتشاف USB"), QStringLiteral("Windows لا يرى Physical USB Disk")},
            {QStringLiteral("الاحتمال"), QStringLiteral("منفذ / تعريف / قارئ / عطل مادي")},
            {QStringLiteral("الإجراء"),
             QStringLiteral("جرّب منفذًا أو جهازًا آخر ثم Device Manager")}};
        v.recommend_text = QStringLiteral("النتيجة: المشكلة ليست حرف قرص أو قسم فقط.");
        return v;
    }
    const QJsonObject d = disks.first().toObject();
    const QJsonArray parts = list_of(d.value(QLatin1String("Partitions")));
    auto yes_no = [](const QJsonValue& flag) {
        return truthy(flag) ? QStringLiteral("نعم") : QStringLiteral("لا");
    };
    v.rows = {
        {QStringLiteral("رقم القرص"), QStringLiteral("Disk ") + json_text(d.value("Number"))},
        {QStringLiteral("الموديل"), or_dash(d.value("Model"))},
        {QStringLiteral("الحجم"), fmt_size(size_of(d.value("Size")))},
        {QStringLiteral("BusType"), or_dash(d.value("BusType"))},
        {QStringLiteral("الحالة"), or_dash(d.value("Health"))},
        {QStringLiteral("Operational"), or_dash(d.value("Operational"))},
        {QStringLiteral("Partition Style"), or_dash(d.value("PartitionStyle"))},
        {QStringLiteral("Offline"), yes_no(d.value("IsOffline"))},
        {QStringLiteral("Read Only"), yes_no(d.value("IsReadOnly"))},
        {QStringLiteral("عدد الأقسام"), QString::number(parts.size())},
    };
    bool letterless_basic = false;
    bool letterless_other = false;
    for (const QJsonValue& pv : parts) {
        const QJsonObject p = pv.toObject();
        v.rows.append({QStringLiteral("قسم ") + json_text(p.value("PartitionNumber")),
                       QStringLiteral("Type=") + or_dash(p.value("Type")) +
                           QStringLiteral(" | GPT=") + or_dash(p.value("GptType")) +
                           QStringLiteral(" | FS=") +
                           or_dash(p.value("FileSystem"), QStringLiteral("غير معروف")) +
                           QStringLiteral(" | Letter=") +
                           or_dash(p.value("DriveLetter"), QStringLiteral("لا يوجد")) +
                           QStringLiteral(" | Size=") + fmt_size(size_of(p.value("Size")))});
        if (json_text(p.value("DriveLetter")).trimmed().isEmpty()) {
            if (is_data_partition_type(json_text(p.value("Type")), json_text(p.value("GptType")))) {
                letterless_basic = true;
            } else {
                letterless_other = true;
            }
        }
    }
    QString text;
    if (truthy(d.value("IsBoot")) || truthy(d.value("IsSystem"))) {
        text = QStringLiteral("تم إيقاف الإصلاح التلقائي: القرص Boot/System.");
    } else if (truthy(d.value("IsOffline"))) {
        text = QStringLiteral("الإجراء المقترح: جعل القرص Online.");
        v.action = QStringLiteral("online");
    } else if (truthy(d.value("IsReadOnly"))) {
        text = QStringLiteral("الإجراء المقترح: إزالة Read Only.");
        v.action = QStringLiteral("readonly");
    } else if (parts.isEmpty()) {
        text = QStringLiteral("لا توجد أقسام. إذا كانت الملفات مهمة استخدم TestDisk أولًا.");
        v.action = QStringLiteral("testdisk");
    } else if (letterless_basic) {
        text = QStringLiteral("يوجد قسم بيانات Windows بدون حرف. الإجراء المقترح: إعطاء حرف قرص.");
        v.action = QStringLiteral("letter");
    } else if (letterless_other) {
        text = QStringLiteral(
            "يوجد قسم بدون حرف لكنه ليس قسم Windows Basic قابلًا للتركيب مباشرة. إعطاء حرف لن "
            "يصلحه. استخدم TestDisk لعرض الملفات أو استرجاعها قبل أي تهيئة.");
        v.action = QStringLiteral("testdisk");
    } else {
        text = QStringLiteral(
            "كل الأقسام القابلة للتركيب لديها حرف قرص بالفعل. إذا لم يظهر الفلاش في Explorer "
            "فالمشكلة ليست نقص حرف قرص.");
    }
    v.recommend_text = QStringLiteral("النتيجة: ") + text;
    return v;
}

QString drive_letter_failure_text(const QString& err) {
    // SAFETY first: the disk changed between the choice and the act.
    static const QList<QPair<QString, QString>> markers = {
        {QStringLiteral("SAFETY"), usb_safety_refused_text()},
        {QStringLiteral("UNSUPPORTED_NO_LETTER_PARTITION"),
         QStringLiteral("القسم الذي بلا حرف ليس قسم Windows Basic قابلًا للتركيب مباشرة. إعطاء "
                        "حرف لن يصلحه. استخدم TestDisk أولًا.")},
        {QStringLiteral("NO_MISSING_LETTER"),
         QStringLiteral("كل الأقسام القابلة للتركيب لديها حرف قرص بالفعل.")},
        {QStringLiteral("NO_PARTITIONS"),
         QStringLiteral(
             "لا توجد أقسام على الفلاش. إذا كانت الملفات مهمة استخدم TestDisk قبل أي تهيئة.")},
        {QStringLiteral("NO_USB_DISK"), QStringLiteral("Windows لا يرى أي قرص USB فعلي حاليًا.")},
        {QStringLiteral("NO_FREE_LETTER"),
         QStringLiteral("لا يوجد حرف قرص متاح حاليًا في Windows.")},
    };
    for (const auto& [marker, text] : markers) {
        if (err.contains(marker)) {
            return text;
        }
    }
    return QStringLiteral("تعذر إعطاء حرف قرص. اضغط «تشخيص الآن» لمعرفة السبب.");
}

OpReport op_report(const QString& name, const platform::PsResult& r) {
    const bool ok = r.exit_code == 0;
    QString message = ok ? r.out.trimmed() : r.err.trimmed();
    // The repair's own check refused a disk that changed after it was verified.
    if (!ok && message.contains(QLatin1String("SAFETY"))) {
        message = usb_safety_refused_text();
    }
    OpReport report;
    report.log_line = name + QStringLiteral(": rc=") + QString::number(r.exit_code) +
                      QLatin1Char(' ') + message.left(800);
    report.status =
        name + QStringLiteral(": ") + (ok ? QStringLiteral("نجح") : QStringLiteral("فشل"));
    report.box_text = ok ? QStringLiteral("تمت العملية بنجاح.") : message.left(1200);
    return report;
}

}  // namespace engine
