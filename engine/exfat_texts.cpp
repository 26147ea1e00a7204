/*
 * Maps the exFAT reader's error codes and scan note codes to Arabic sentences for the user. Errors
 * may carry a detail string and notes a count, and each sentence places that value where its
 * grammar needs it. exfat_notes_text joins the single notes into one string for a search's note.
 * The functions keep no state, so they can be called in any order.
 */
#include "engine/exfat_texts.h"

namespace engine {

QString exfat_error_text(const fat32::ExfatError& error) {
    // Only the last four codes put the detail into their sentence; the others stand alone and
    // ignore it.
    const QString detail = QString::fromStdString(error.detail());
    switch (error.code()) {
        case fat32::ExfatErrorCode::boot_unreadable:
            return QStringLiteral("تعذر قراءة Boot Sector.");
        case fat32::ExfatErrorCode::not_exfat:
            return QStringLiteral("لا يوجد Boot Sector لنظام exFAT عند بداية القسم.");
        case fat32::ExfatErrorCode::boot_checksum:
            return QStringLiteral(
                "Boot Sector لنظام exFAT تالف: لا تطابق المنطقة الأساسية ولا الاحتياطية مجموعها "
                "الاختباري.");
        case fat32::ExfatErrorCode::invalid_geometry:
            return QStringLiteral("بنية exFAT غير صالحة للبحث السريع.");
        case fat32::ExfatErrorCode::fat_too_large:
            return QStringLiteral("FAT كبير جدًا للبحث السريع.");
        case fat32::ExfatErrorCode::fat_unreadable:
            return QStringLiteral("وحدة التخزين مقطوعة: انتهى القرص قبل نهاية FAT.");
        case fat32::ExfatErrorCode::root_unreadable:
            return QStringLiteral("وحدة التخزين مقطوعة: انتهى القرص قبل المجلد الجذر.");
        case fat32::ExfatErrorCode::bitmap_missing:
            return QStringLiteral(
                "لا يوجد في المجلد الجذر جدول تخصيص العناقيد (Allocation Bitmap).");
        case fat32::ExfatErrorCode::bitmap_unreadable:
            return QStringLiteral("تعذرت قراءة جدول تخصيص العناقيد (Allocation Bitmap) كاملًا.");
        case fat32::ExfatErrorCode::meta_missing_key:
            return QStringLiteral("مفتاح ناقص في بيانات exFAT: ") + detail;
        case fat32::ExfatErrorCode::meta_bad_value:
            return QStringLiteral("قيمة غير صالحة في بيانات exFAT: ") + detail;
        // The detail stands in the middle of the sentence as the volume's offset, so it has to be
        // the bare value without words of its own.
        case fat32::ExfatErrorCode::volume_mismatch:
            return QStringLiteral("لا يوجد عند الإزاحة ") + detail +
                   QStringLiteral(
                       " وحدة exFAT التي وُجد فيها الصف (البنية أو الرقم التسلسلي مختلف)؛ ربما تغير "
                       "رقم القرص بعد إعادة التوصيل. أعد البحث.");
        case fat32::ExfatErrorCode::invalid_first_cluster:
            return QStringLiteral("العنقود الأول خارج منطقة البيانات (") + detail +
                   QStringLiteral(")؛ لا يمكن الاسترجاع.");
    }
    // Reached only by a code without a case above. With no default in the switch, a compiler can
    // warn when a new code lacks a text.
    return QString::fromUtf8(error.what());
}

QString exfat_note_text(const fat32::ExfatNote& note) {
    // What the count measures depends on the code: folders, files, rows, MiB or FAT reads.
    const QString n = QString::number(note.count);
    switch (note.code) {
        // The 30 levels here and the 16 MiB in the next case are fixed words of the text, not
        // taken from the note. If the scan's limits change, these sentences have to be changed by
        // hand.
        case fat32::ExfatNoteCode::too_deep:
            return QStringLiteral("مجلدات لم تُقرأ لأنها أعمق من 30 مستوى تحت الجذر: ") + n +
                   QStringLiteral("؛ ما فيها من ملفات محذوفة غير معروض.");
        case fat32::ExfatNoteCode::directory_cut:
            return QStringLiteral("مجلدات قُطعت عند حد 16 MiB للمجلد: ") + n +
                   QStringLiteral("؛ ما بعد الحد غير معروض.");
        case fat32::ExfatNoteCode::rows_full:
            return QStringLiteral("بلغ البحث حده الأقصى من الصفوف (") + n +
                   QStringLiteral(")؛ ما بعده من الملفات المحذوفة غير معروض.");
        // The count is printed in front of MiB without conversion, so it must arrive in MiB
        // already: 64 reads as 64 MiB.
        case fat32::ExfatNoteCode::bytes_full:
            return QStringLiteral("بلغ البحث حده الأقصى من بيانات المجلدات (") + n +
                   QStringLiteral(" MiB)؛ المجلدات الباقية لم تُقرأ.");
        case fat32::ExfatNoteCode::name_by_hash:
            return QStringLiteral(
                       "ملفات لم يطابق مجموعها الاختباري فثبت اسمها ببصمة الاسم "
                       "فقط: ") +
                   n + QStringLiteral(".");
        case fat32::ExfatNoteCode::name_unproven:
            return QStringLiteral(
                       "ملفات ضاعت إدخالات أسمائها أو كتب فوقها ملف أحدث فسُميت ? "
                       "ورقم عنقودها الأول: ") +
                   n + QStringLiteral(".");
        // This note and the next describe a condition of the volume, so their count is not shown.
        case fat32::ExfatNoteCode::backup_boot:
            return QStringLiteral("Boot Sector الأساسي تالف؛ قُرئت النسخة الاحتياطية.");
        case fat32::ExfatNoteCode::upcase_fallback:
            return QStringLiteral(
                "جدول الأحرف الكبيرة (Up-case Table) تالف أو مفقود؛ "
                "قورنت الأسماء بالحروف اللاتينية وحدها.");
        case fat32::ExfatNoteCode::chain_budget:
            return QStringLiteral("بلغ البحث حده الأقصى من قراءات FAT (") + n +
                   QStringLiteral(
                       ")؛ ما بعده من الملفات قُدّر واسترجع على افتراض أن عناقيده متجاورة.");
    }
    // A code without a case gives empty text, though exfat_notes_text still adds its space.
    return QString();
}

QString exfat_notes_text(const std::vector<fat32::ExfatNote>& notes) {
    QString text;
    for (const fat32::ExfatNote& note : notes) {
        // Notes A and B give " A B"; an empty list gives an empty string, so appending it changes
        // nothing.
        text += QLatin1Char(' ') + exfat_note_text(note);
    }
    return text;
}

}  // namespace engine
