/*
 * Judges a USB disk from its record and words the findings for the Repair page; nothing here
 * changes the disk. The records come from read_usb_disks, repair_disk_index picks one of them, and
 * judge_disk turns it into table rows, a result line and at most one recommended action. Once a
 * repair has run, its outcome goes through drive_letter_failure_text or op_report to become user
 * text. Where the wording depends on the system, the caller passes in a SystemTexts value.
 */
#include "engine/repair_diagnosis.h"

#include "engine/disk_verification.h"
#include "engine/error.h"
#include "engine/size_text.h"
#include "platform/backend.h"
#include "platform/data_partition_type.h"

namespace engine {

namespace {

// Replaces only a truly empty text; one made of blanks is returned as it is.
QString or_dash(const QString& text, const QString& dash = QStringLiteral("-")) {
    return text.isEmpty() ? dash : text;
}

}  // namespace

SystemTexts system_texts(const platform::Backend& backend) {
    // Any backend name other than exactly "linux" gets the Windows wording.
    return backend.name() == QLatin1String("linux") ? SystemTexts::Linux : SystemTexts::Windows;
}

platform::DiskList read_usb_disks(platform::Backend& backend) {
    try {
        return backend.usb_disks(kRepairScriptTimeoutSeconds);
    } catch (const Error& e) {
        // Trimmed before the test, so a reason made only of blanks also gives way to the general
        // text. Exceptions other than Error pass through untouched.
        const QString text = e.text().trimmed();
        throw Error(text.isEmpty() ? QStringLiteral("تعذر قراءة معلومات USB.") : text);
    }
}

RepairVerdict judge_disk(const std::optional<platform::DiskRecord>& disk, SystemTexts texts) {
    RepairVerdict v;
    const bool linux_words = texts == SystemTexts::Linux;
    // Returns early because everything below reads the record. The action stays empty, since no
    // repair can be run on a disk that the system does not see.
    if (!disk) {
        v.rows = {
            {QStringLiteral("اكتشاف USB"),
             linux_words ? QStringLiteral("النظام لا يرى قرص USB فعليًا")
                         : QStringLiteral("Windows لا يرى Physical USB Disk")},
            {QStringLiteral("الاحتمال"), QStringLiteral("منفذ / تعريف / قارئ / عطل مادي")},
            {QStringLiteral("الإجراء"),
             linux_words ? QStringLiteral("جرّب منفذًا أو جهازًا آخر ثم راجع رسائل النظام (dmesg)")
                         : QStringLiteral("جرّب منفذًا أو جهازًا آخر ثم Device Manager")}};
        v.recommend_text = QStringLiteral("النتيجة: المشكلة ليست حرف قرص أو قسم فقط.");
        return v;
    }
    const platform::DiskRecord& d = *disk;
    auto yes_no = [](bool flag) { return flag ? QStringLiteral("نعم") : QStringLiteral("لا"); };
    v.rows = {
        {QStringLiteral("رقم القرص"), QStringLiteral("Disk ") + QString::number(d.number)},
        {QStringLiteral("الموديل"), or_dash(d.model)},
        {QStringLiteral("الحجم"), fmt_size(d.size)},
        {QStringLiteral("BusType"), or_dash(platform::bus_type_name(d.bus))},
        {QStringLiteral("الحالة"), or_dash(d.health)},
        {QStringLiteral("Operational"), or_dash(d.operational)},
        {QStringLiteral("Partition Style"),
         or_dash(platform::partition_style_name(d.partition_style))},
        {QStringLiteral("Offline"), yes_no(d.offline)},
        {QStringLiteral("Read Only"), yes_no(d.read_only)},
        {QStringLiteral("عدد الأقسام"), QString::number(d.partitions.size())},
    };
    // The partitions are only noted in the loop and judged after it, because the advice depends on
    // all of them together. If both kinds lack a letter, letterless_basic is tested first and the
    // advice is to give a letter.
    bool letterless_basic = false;
    bool letterless_other = false;
    for (const platform::PartitionRecord& p : d.partitions) {
        v.rows.append({QStringLiteral("قسم ") + QString::number(p.number),
                       QStringLiteral("Type=") + or_dash(p.type_name) + QStringLiteral(" | GPT=") +
                           or_dash(p.gpt_type) + QStringLiteral(" | FS=") +
                           or_dash(p.file_system, QStringLiteral("غير معروف")) +
                           QStringLiteral(" | Letter=") +
                           or_dash(p.letter, QStringLiteral("لا يوجد")) +
                           QStringLiteral(" | Size=") + fmt_size(p.size)});
        // A letter made only of blanks counts as missing. Swap partitions are passed over, so a
        // disk with one mounted data partition and one swap partition sets neither flag and ends
        // in the last branch below.
        if (p.letter.trimmed().isEmpty() && !p.swap) {
            if (platform::is_data_partition_type(p.type_name, p.gpt_type)) {
                letterless_basic = true;
            } else {
                letterless_other = true;
            }
        }
    }
    QString text;
    // The first match decides, so the order of these tests is the order of priority. Boot or
    // system disks come first and leave the action empty, whatever else is wrong with them. A disk
    // that is both offline and read-only gets Online; ReadOnly is recommended only when a later
    // diagnosis finds it online and still read-only.
    if (d.is_boot || d.is_system) {
        text = QStringLiteral("تم إيقاف الإصلاح التلقائي: القرص Boot/System.");
    } else if (d.offline) {
        text = QStringLiteral("الإجراء المقترح: جعل القرص Online.");
        v.action = RepairAction::Online;
    } else if (d.read_only) {
        text = QStringLiteral("الإجراء المقترح: إزالة Read Only.");
        v.action = RepairAction::ReadOnly;
    } else if (d.partitions.isEmpty()) {
        // Tested before the letter flags, which cannot be set when there are no partitions;
        // without this branch such a disk would be told that all its partitions already have
        // letters.
        text = QStringLiteral("لا توجد أقسام. إذا كانت الملفات مهمة استخدم TestDisk أولًا.");
        v.action = RepairAction::TestDisk;
    } else if (letterless_basic) {
        text = linux_words
                   ? QStringLiteral(
                         "يوجد قسم بيانات غير مركّب. الإجراء المقترح: تركيبه (إعطاء حرف قرص).")
                   : QStringLiteral(
                         "يوجد قسم بيانات Windows بدون حرف. الإجراء المقترح: إعطاء حرف قرص.");
        v.action = RepairAction::Letter;
    } else if (letterless_other) {
        text = linux_words
                   ? QStringLiteral(
                         "يوجد قسم غير مركّب لكنه ليس قسم بيانات قابلًا للتركيب مباشرة. التركيب "
                         "لن يصلحه. استخدم TestDisk لعرض الملفات أو استرجاعها قبل أي تهيئة.")
                   : QStringLiteral(
                         "يوجد قسم بدون حرف لكنه ليس قسم Windows Basic قابلًا للتركيب مباشرة. "
                         "إعطاء حرف لن يصلحه. استخدم TestDisk لعرض الملفات أو استرجاعها قبل أي "
                         "تهيئة.");
        // A letter would not help with this kind of partition, so the action leads to TestDisk
        // instead of Letter.
        v.action = RepairAction::TestDisk;
    } else {
        // The action stays empty here: there is no offline state, write protection or missing
        // letter left to repair.
        text = linux_words
                   ? QStringLiteral(
                         "كل الأقسام القابلة للتركيب مركّبة بالفعل. إذا لم يظهر الفلاش في مدير "
                         "الملفات فالمشكلة ليست قسمًا غير مركّب.")
                   : QStringLiteral(
                         "كل الأقسام القابلة للتركيب لديها حرف قرص بالفعل. إذا لم يظهر الفلاش في "
                         "Explorer فالمشكلة ليست نقص حرف قرص.");
    }
    v.recommend_text = QStringLiteral("النتيجة: ") + text;
    return v;
}

std::optional<int> repair_disk_index(const platform::DiskList& disks,
                                     std::optional<int> preferred) {
    // Testing preferred in the loop condition keeps an empty optional from being dereferenced;
    // without a preference the loop does not run and the first disk is chosen.
    for (int i = 0; preferred && i < disks.size(); ++i) {
        if (disks.at(i).number == *preferred) {
            return i;
        }
    }
    // The result is a position in the list and not a disk number. With disks 1 and 3 listed, a
    // preferred 3 gives 1, while a preferred 7 is not found and gives 0. Only an empty list gives
    // no index.
    return disks.isEmpty() ? std::nullopt : std::optional<int>(0);
}

QString disk_choice_text(const platform::DiskRecord& disk) {
    QString text = QStringLiteral("Disk ") + QString::number(disk.number) + QStringLiteral(" — ") +
                   or_dash(disk.model) + QStringLiteral(" — ") +
                   (disk.has_medium ? fmt_size(disk.size) : QStringLiteral("بلا وسيط"));
    // The serial number helps to tell apart two disks of the same model and size; when it is
    // empty, its dash is left out too.
    if (!disk.serial.isEmpty()) {
        text += QStringLiteral(" — ") + disk.serial;
    }
    return text;
}

QString permission_text(SystemTexts texts) {
    return texts == SystemTexts::Linux
               ? QStringLiteral(
                     "رُفض الوصول إلى القرص: يحتاج البرنامج صلاحيات المسؤول. أعد "
                     "تشغيله بصلاحيات المسؤول ثم جرّب مرة أخرى.")
               : QStringLiteral(
                     "رفض Windows الوصول إلى القرص. أعد تشغيل التطبيق كمسؤول ثم جرّب مرة أخرى.");
}

QString drive_letter_failure_text(const platform::DiskOutcome& outcome, SystemTexts texts) {
    using platform::DiskError;
    // Does not look at whether the run succeeded, so call it only for a failed one. Errors without
    // a case of their own get the general text at the end, which sends the user to the diagnosis.
    switch (outcome.error) {
        case DiskError::Safety:
            return usb_safety_refused_text();
        case DiskError::Unsupported:
            return texts == SystemTexts::Linux
                       ? QStringLiteral(
                             "القسم غير المركّب ليس قسم بيانات قابلًا للتركيب مباشرة. التركيب لن "
                             "يصلحه. استخدم TestDisk أولًا.")
                       : QStringLiteral(
                             "القسم الذي بلا حرف ليس قسم Windows Basic قابلًا للتركيب مباشرة. "
                             "إعطاء حرف لن يصلحه. استخدم TestDisk أولًا.");
        case DiskError::NoMissingLetter:
            return texts == SystemTexts::Linux
                       ? QStringLiteral("كل الأقسام القابلة للتركيب مركّبة بالفعل.")
                       : QStringLiteral("كل الأقسام القابلة للتركيب لديها حرف قرص بالفعل.");
        case DiskError::NoPartitions:
            return QStringLiteral(
                "لا توجد أقسام على الفلاش. إذا كانت الملفات مهمة استخدم TestDisk قبل أي تهيئة.");
        case DiskError::NoFreeLetter:
            return texts == SystemTexts::Linux
                       ? QStringLiteral("لا يوجد مجلد تركيب متاح حاليًا.")
                       : QStringLiteral("لا يوجد حرف قرص متاح حاليًا في Windows.");
        case DiskError::Permission:
            return permission_text(texts);
        default:
            break;
    }
    return QStringLiteral("تعذر إعطاء حرف قرص. اضغط «تشخيص الآن» لمعرفة السبب.");
}

OpReport op_report(const QString& name, const platform::DiskOutcome& outcome, SystemTexts texts) {
    const bool ok = outcome.ok();
    // A success is described by the command's output, a failure by its technical text.
    QString message = ok ? outcome.output.trimmed() : outcome.technical.trimmed();
    // These two refusals get a fixed explanation in the box, while the log line below still takes
    // the technical text of a failure.
    if (outcome.error == platform::DiskError::Safety) {
        message = usb_safety_refused_text();
    } else if (outcome.error == platform::DiskError::Permission) {
        message = permission_text(texts);
    }
    OpReport report;
    // A success is logged as rc=0 whatever exit code the outcome holds. The cut to 800 characters
    // applies to the message alone, so the name and code stay whole: a failure with exit code 5
    // and the text "denied" gives "name: rc=5 denied".
    report.log_line = name + QStringLiteral(": rc=") + QString::number(ok ? 0 : outcome.exit_code) +
                      QLatin1Char(' ') + (ok ? message : outcome.technical.trimmed()).left(800);
    report.status =
        name + QStringLiteral(": ") + (ok ? QStringLiteral("نجح") : QStringLiteral("فشل"));
    // On success the box shows a fixed sentence and the command's output goes only to the log
    // line; on failure the message is cut to 1200 characters.
    report.box_text = ok ? QStringLiteral("تمت العملية بنجاح.") : message.left(1200);
    return report;
}

}  // namespace engine
