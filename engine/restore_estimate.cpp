/*
 * Checks a deleted entry's clusters on the disk before its restore and words the result for the
 * user. The estimate from estimate_before_restore is what restore_check_text takes to choose its
 * warning.
 */
#include "engine/restore_estimate.h"

#include <exception>

#include "engine/error.h"
#include "fat32/estimate_on_disk.h"

namespace engine {

fat32::RecoveryEstimate estimate_before_restore(fat32::RawDiskReader& disk,
                                                const fat32::FatMeta& meta,
                                                fat32::RestoreReadCache* cache) {
    try {
        return fat32::estimate_on_disk(disk, meta, cache);
    } catch (const std::exception& e) {
        // Turns any standard exception from the check into an Error with user text, so a failed
        // check reaches the caller as an exception and not as the estimate unknown.
        throw Error(error_text(e));
    }
}

QString restore_check_text(fat32::RecoveryEstimate estimate) {
    switch (estimate) {
        case fat32::RecoveryEstimate::overwritten:
            return QStringLiteral(
                "العنقود الأول للملف مستخدم الآن لملف آخر؛ ما استُرجع على الأرجح بيانات ذلك "
                "الملف لا هذا.");
        case fat32::RecoveryEstimate::partial:
            return QStringLiteral(
                "بعض عناقيد الملف بعد أولها مستخدمة الآن لملف آخر؛ قد يحوي آخر ما استُرجع "
                "بيانات ذلك الملف.");
        case fat32::RecoveryEstimate::unknown:
            return QStringLiteral(
                "تعذرت قراءة FAT للتحقق من أن عناقيد الملف ما زالت حرة؛ افتح الملف وتحقق منه.");
        case fat32::RecoveryEstimate::beyond_volume:
            return QStringLiteral(
                "يمتد الملف إلى ما بعد آخر عنقود تصفه وحدة التخزين؛ ما بعده لا يُسترجع.");
        case fat32::RecoveryEstimate::no_location:
            return QStringLiteral("لا يذكر الإدخال عنقودًا لبياناته (العنقود الأول 0 أو 1).");
        case fat32::RecoveryEstimate::intact:
        case fat32::RecoveryEstimate::empty:
            // Nothing to warn about: these two leave the switch and return an empty string, which
            // a caller can test to skip the message.
            break;
    }
    return QString();
}

QString skipped_overwritten_text() {
    return QStringLiteral(
        "لم يُسترجع: العنقود الأول للملف مستخدم الآن لملف آخر (خيار تخطي الملفات المكتوب فوقها "
        "مفعّل).");
}

}  // namespace engine
