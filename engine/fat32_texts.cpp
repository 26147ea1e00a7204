/*
 * Turns the FAT reader's exceptions, scan notes and row types into UTF-8 text for the user. Each
 * exception type has its own function that switches on the error's code and fills in the values it
 * carries. fat32_error_text finds the matching function by the exception's dynamic type and
 * returns nothing for other types, so its callers choose their own fallback. failure_text is one
 * such caller and falls back to what().
 */
#include "engine/fat32_texts.h"

#include <cstring>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#endif

namespace engine {
namespace {

std::string number(std::uint64_t value) {
    return std::to_string(value);
}

std::string mib_text(std::uint64_t bytes) {
    // Integer division rounds down: 67108864 bytes give 64 MiB, and 1.5 MiB would read as 1 MiB.
    return number(bytes / (1024 * 1024)) + " MiB";
}

#ifdef _WIN32
std::string windows_text(unsigned long code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the buffer
    // argument, hence the cast of &text. IGNORE_INSERTS leaves marks such as %1 in place, because
    // no arguments are passed for them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (length > 0 && text != nullptr) {
        // The first call has no output buffer and only returns the number of UTF-8 bytes needed;
        // the second fills the string. The length is passed explicitly, so no terminating null is
        // counted or written.
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr,
                                              0, nullptr, nullptr);
        out.resize(static_cast<std::size_t>(std::max(bytes, 0)));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), bytes, nullptr,
                            nullptr);
    }
    if (text != nullptr) {
        // A buffer allocated by FormatMessageW belongs to the caller and must be released with
        // LocalFree.
        LocalFree(text);
    }
    // System messages usually end in a line break, which would split the one-line text they are
    // put into.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
        out.pop_back();
    }
    // A code the system has no message for still shows its number: code 9999 could read "Windows
    // error 9999".
    return out.empty() ? "Windows error " + std::to_string(code) : out;
}
#else
std::string windows_text(unsigned long code) {
    return "Windows error " + std::to_string(code);
}
#endif

// A FAT width as the texts name it; "FAT" when the volume does not say which.
std::string width_name(std::optional<fat32::FatType> width) {
    if (!width) {
        return "FAT";
    }
    switch (*width) {
        case fat32::FatType::fat12:
            return "FAT12";
        case fat32::FatType::fat16:
            return "FAT16";
        case fat32::FatType::fat32:
            // fat32 leaves the switch for the final return, which also gives every path of the
            // function a value.
            break;
    }
    return "FAT32";
}

}  // namespace

std::string scan_error_text(const fat32::ScanError& error) {
    switch (error.code()) {
        case fat32::ScanFailure::boot_sector_unreadable:
            return "تعذر قراءة Boot Sector.";
        case fat32::ScanFailure::invalid_geometry:
            return "بنية " + width_name(error.width()) + " غير صالحة للبحث السريع.";
        case fat32::ScanFailure::fat_too_large:
            return "FAT كبير جدًا للبحث السريع.";
        case fat32::ScanFailure::fat_unreadable:
            return "وحدة التخزين مقطوعة: انتهى القرص بعد Boot Sector ولم يمكن قراءة FAT.";
        case fat32::ScanFailure::root_unreadable:
            return "وحدة التخزين مقطوعة: انتهى القرص قبل المجلد الجذر.";
        case fat32::ScanFailure::root_beyond_volume:
            return "المجلد الجذر خارج وحدة التخزين: العنقود " + number(error.cluster()) +
                   " بعد آخر عنقود " + number(error.last_cluster()) + ".";
    }
    // The switch names its codes without a default, so a code added later lands here with the
    // exception's own message.
    return error.what();
}

std::string scan_note_text(const fat32::ScanNote& note) {
    // limit is the bound that was met and value the amount found. With a limit of 30 and a value
    // of 4, too_deep says that 4 folders lay deeper than 30 levels.
    switch (note.code) {
        case fat32::ScanNoteCode::total_sectors_unusable:
            return "عدد قطاعات وحدة التخزين في Boot Sector غير صالح (" + number(note.value) +
                   ")؛ حُدّت السلاسل بحجم FAT (آخر عنقود " + number(note.limit) + ").";
        case fat32::ScanNoteCode::too_deep:
            return "مجلدات لم تُقرأ لأنها أعمق من " + number(note.limit) +
                   " مستوى تحت الجذر: " + number(note.value) +
                   "؛ ما فيها من ملفات محذوفة غير معروض.";
        case fat32::ScanNoteCode::directories_cut:
            return "مجلدات قُطعت عند حد " + number(note.limit) +
                   " إدخالًا للمجلد: " + number(note.value) + "؛ ما بعد الحد غير معروض.";
        case fat32::ScanNoteCode::row_limit:
            return "بلغ البحث حده الأقصى من الصفوف (" + number(note.limit) +
                   ")؛ ما بعده من الملفات المحذوفة غير معروض.";
        case fat32::ScanNoteCode::directory_byte_limit:
            return "بلغ البحث حده الأقصى من بيانات المجلدات (" + mib_text(note.limit) +
                   ")؛ المجلدات الباقية لم تُقرأ.";
    }
    return std::string();
}

std::string restore_error_text(const fat32::RestoreError& error) {
    // The same number serves two purposes: the rejected value of a key for invalid_value, and the
    // volume's offset for the two Boot Sector cases.
    const std::string where = std::to_string(error.value());
    switch (error.code()) {
        case fat32::RestoreFailure::missing_key:
            return "مفتاح ناقص في بيانات FAT: " + error.key();
        case fat32::RestoreFailure::invalid_value:
            // Key and value are joined by an equals sign, so spc with value 0 reads "spc=0".
            return "قيمة غير صالحة في بيانات FAT: " + error.key() + "=" + where;
        case fat32::RestoreFailure::no_boot_sector:
            return "لا يوجد Boot Sector لوحدة FAT عند الإزاحة " + where +
                   " على هذا القرص؛ ربما تغير رقم القرص بعد إعادة التوصيل. أعد البحث.";
        case fat32::RestoreFailure::geometry_mismatch:
            return "Boot Sector عند الإزاحة " + where +
                   " لا يطابق بنية الصف (bps/spc/reserved/nfats/spf)؛ ربما تغير رقم القرص بعد "
                   "إعادة التوصيل. أعد البحث.";
        case fat32::RestoreFailure::invalid_first_cluster:
            return "العنقود الأول غير صالح (0 أو 1)؛ لا يمكن الاسترجاع المتجاور.";
    }
    return error.what();
}

std::string disk_error_text(const fat32::DiskError& error) {
    const std::string& path = error.path();
    // The path becomes a prefix only when there is one, so an error without a path does not begin
    // with a lone colon.
    const std::string at = path.empty() ? std::string() : path + ": ";
    switch (error.code()) {
        case fat32::DiskFailure::system: {
            const int code = static_cast<int>(error.system_code());
            // A system code of 0 means that no error number was set, and strerror(0) would
            // describe success, so a plain "read error" is used.
            return at + (code != 0 ? std::string(std::strerror(code)) : std::string("read error"));
        }
        case fat32::DiskFailure::not_file_or_device:
            return at + "not a regular file or a block device";
        case fat32::DiskFailure::not_regular_file:
            return at + "not a regular file";
        case fat32::DiskFailure::windows:
            return at + windows_text(static_cast<unsigned long>(error.system_code()));
        case fat32::DiskFailure::block_device_on_windows:
            return at + "block devices are read as \\\\.\\PhysicalDriveN on Windows";
        case fat32::DiskFailure::physical_drive_elsewhere:
            // Each backslash is doubled in the literal; for disk 2 the user reads
            // \\.\PhysicalDrive2.
            return "\\\\.\\PhysicalDrive" + std::to_string(error.disk_number()) +
                   " is a Windows device; open a block device or an image instead";
        case fat32::DiskFailure::drive_letter:
            return path +
                   " حرف محرك وليس قرصًا. المصدر هو القرص كله \\\\.\\PhysicalDriveN (N رقم "
                   "القرص في «إدارة الأقراص» أو Get-Disk) أو ملف صورة.";
        case fat32::DiskFailure::other:
            break;
    }
    return error.detail();
}

std::string fat_meta_error_text(const fat32::FatMetaError& error) {
    // The quotes show exactly what was parsed, including an empty text or stray spaces: spc with
    // text 8x ends in '8x'.
    return "invalid integer for " + error.key() + ": '" + error.text() + "'";
}

std::optional<std::string> fat32_error_text(const std::exception& error) {
    // A dynamic_cast on a pointer gives null for another type instead of throwing, so the types
    // can be tried one after another.
    if (const auto* scan = dynamic_cast<const fat32::ScanError*>(&error)) {
        return scan_error_text(*scan);
    }
    if (const auto* restore = dynamic_cast<const fat32::RestoreError*>(&error)) {
        return restore_error_text(*restore);
    }
    if (const auto* disk = dynamic_cast<const fat32::DiskError*>(&error)) {
        return disk_error_text(*disk);
    }
    if (const auto* meta = dynamic_cast<const fat32::FatMetaError*>(&error)) {
        return fat_meta_error_text(*meta);
    }
    return std::nullopt;
}

std::string failure_text(const std::exception& error) {
    if (std::optional<std::string> text = fat32_error_text(error)) {
        // The string is moved out of the optional, since returning *text by itself would copy it.
        return std::move(*text);
    }
    return error.what();
}

std::string deleted_candidate_state() {
    return "محذوف — مرشح";
}

std::string row_type_text(const std::string& type) {
    // A row without a type shows a dash, so that its cell is not blank.
    return type.empty() ? std::string("—") : type;
}

}  // namespace engine
