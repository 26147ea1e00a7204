/*
 * Turns an ImagingFailure, a code with a path, numbers or names beside it, into the Arabic message
 * shown to the user. disk_image_failure_text picks the sentence by code and fills in just the
 * fields that code uses; the other fields are ignored. The two helpers format byte counts and
 * system error codes for it. No state is kept, so calls may come in any order.
 */
#include "engine/disk_image_failure_text.h"

#include <cstring>

namespace engine {

namespace {

// QString::number ignores the locale, so the figures come out as plain digits without grouping.
QString number(std::uint64_t n) {
    return QString::number(static_cast<qulonglong>(n));
}

// On Windows the bare code is shown, cast to unsigned so that a negative int prints as a positive
// number; elsewhere strerror gives the system's wording, decoded from the local 8-bit encoding.
QString system_text(int code) {
#ifdef Q_OS_WIN
    return QStringLiteral("Windows error ") + QString::number(static_cast<unsigned long>(code));
#else
    return QString::fromLocal8Bit(std::strerror(code));
#endif
}

}  // namespace

// The space before the full stop keeps the dot from being read as part of the path.
QString disk_image_existing_text(const QString& path) {
    return QStringLiteral("الملف موجود بالفعل: ") + path +
           QStringLiteral(" . لا يُستبدل أي ملف؛ اختر اسمًا جديدًا.");
}

QString disk_image_failure_text(const fat32::ImagingFailure& f) {
    using fat32::ImagingCode;
    const QString path = QString::fromStdString(f.path);
    // There is no default label, so a compiler that checks enum switches can point out a new
    // ImagingCode left without a text.
    switch (f.code) {
        case ImagingCode::map_unreadable:
            return path + QStringLiteral(": تعذرت قراءة ملف الخريطة.");
        case ImagingCode::map_not_a_map:
            return QStringLiteral("ليس ملف خريطة صورة قرص.");
        case ImagingCode::map_bad_line:
            return QStringLiteral("ملف الخريطة غير صالح: السطر ") + number(f.number);
        case ImagingCode::map_no_size:
            return QStringLiteral("ملف الخريطة لا يذكر حجم القرص.");
        case ImagingCode::map_no_checksum:
            return QStringLiteral("ملف الخريطة ") + path +
                   QStringLiteral(
                       " لا ينتهي بسطر المجموع الاختباري (من إصدار أقدم أو عُدّل باليد)؛ لا "
                       "يمكن الاستكمال منه. اختر اسمًا جديدًا للصورة.");
        case ImagingCode::map_checksum_mismatch:
            return QStringLiteral("ملف الخريطة ") + path +
                   QStringLiteral(
                       " تغيّر بعد حفظه: المجموع الاختباري لا يطابق أسطره؛ لا يمكن الاستكمال "
                       "منه. اختر اسمًا جديدًا للصورة.");
        case ImagingCode::map_temporary_failed:
            return path + QStringLiteral(": تعذر إنشاء ملف مؤقت للخريطة.");
        case ImagingCode::map_write_failed:
            return path + QStringLiteral(": تعذرت كتابة ملف الخريطة.");
        // Here number is the disk size the map records and other is the size of the disk being
        // read; swapping them would reverse the message.
        case ImagingCode::map_other_disk_size:
            return QStringLiteral("ملف الخريطة ") + path + QStringLiteral(" لقرص حجمه ") +
                   number(f.number) + QStringLiteral(" بايت، وهذا القرص حجمه ") + number(f.other) +
                   QStringLiteral(" بايت؛ لا يمكن الاستكمال.");
        case ImagingCode::map_other_source:
            return QStringLiteral("ملف الخريطة ") + path + QStringLiteral(" لمصدر آخر (") +
                   QString::fromStdString(f.recorded) + QStringLiteral(")، وهذا المصدر (") +
                   QString::fromStdString(f.current) +
                   QStringLiteral(")؛ لا يمكن الاستكمال. اختر اسمًا جديدًا للصورة.");
        case ImagingCode::name_taken:
            return disk_image_existing_text(path);
        case ImagingCode::not_a_regular_file:
            return path + QStringLiteral(
                              ": ليس ملفًا عاديًا (أنبوب أو جهاز أو رابط أو مجلد)؛ لا يُقرأ منه "
                              "ولا يُكتب فيه. اختر اسم ملف جديد.");
        case ImagingCode::map_is_image:
            return QStringLiteral("ملف الخريطة لا يكون ملف الصورة نفسه.");
        // For this code number is the byte offset where the data stopped and other is the size
        // expected.
        case ImagingCode::disk_ended_early:
            return QStringLiteral("انتهى القرص عند البايت ") + number(f.number) +
                   QStringLiteral(" قبل حجمه ") + number(f.other) + QStringLiteral(".");
        case ImagingCode::bad_block_size:
            return QStringLiteral("حجم الكتلة ليس من مضاعفات حجم القطاع.");
        case ImagingCode::disk_end_not_found:
            return QStringLiteral("تعذر العثور على نهاية القرص.");
        case ImagingCode::file_failed:
            return path + QStringLiteral(": ") + system_text(f.system_error);
    }
    // Reached just for a code that matches no case; its numeric value is shown so that the user
    // still gets a message.
    return QStringLiteral("خطأ في صورة القرص رقم ") + QString::number(static_cast<int>(f.code));
}

}  // namespace engine
