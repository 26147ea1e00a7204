/*
 * Builds the window's fixed Arabic and English texts once and hands out a shared read-only view of
 * them. Texts come in three shapes: hashes keyed by the whole Arabic string, ordered lists of
 * records, and twin lists in which one index names the same entry in both languages. The first
 * call of language_tables() runs build(), which decodes the literals, using pairs() for the
 * hashes; later calls return the same object. Since the Arabic text is itself the key, a caption
 * worded elsewhere and its literal here have to change together, to the letter.
 */
#include "ui/language_tables.h"

namespace ui {

namespace {

// Decodes both sides as UTF-8, so the literals have to reach the program as UTF-8 bytes. The
// result has no order, which is why texts whose position matters are kept in lists instead.
QHash<QString, QString> pairs(std::initializer_list<std::pair<const char*, const char*>> list) {
    QHash<QString, QString> out;
    for (const auto& [ar, en] : list) {
        // insert() replaces the value of a key already present: if one Arabic text stood twice in
        // a list, the later English text would win without notice.
        out.insert(QString::fromUtf8(ar), QString::fromUtf8(en));
    }
    return out;
}

LanguageTables build() {
    LanguageTables t;
    // TestDisk and PhotoRec map to themselves, so looking them up gives the same name rather than
    // an empty string.
    t.toolbar = pairs({{"الرئيسية", "Home"},
                       {"الفحص", "Scan"},
                       {"الملفات", "Files"},
                       {"الاسترجاع", "Recovery"},
                       {"إصلاح USB", "USB Repair"},
                       {"الأدوات", "Tools"},
                       {"السجل", "Logs"},
                       {"صحة USB", "USB Health"},
                       {"TestDisk", "TestDisk"},
                       {"PhotoRec", "PhotoRec"},
                       {"إدارة الأقراص", "Disk Management"},
                       {"تحديث USB", "Refresh USB"}});
    // Digits, hyphens and spaces are part of a key. The level 1 title is found only with this
    // digit and this hyphen, not with an Arabic-Indic digit or a longer dash.
    t.group_boxes = pairs({{"الحالة", "Status"},
                           {"خيارات الفحص", "Scan options"},
                           {"البحث والنسخ", "Search and copy"},
                           {"البحث والاسترجاع", "Search and recovery"},
                           {"المستوى 1 - البحث السريع", "Level 1 - Quick search"},
                           {"أدوات الاسترجاع", "Recovery tools"},
                           {"إرشادات PhotoRec", "PhotoRec guide"},
                           {"تشخيص USB غير الظاهر", "Hidden USB diagnosis"},
                           {"خطوات الإصلاح", "Repair steps"},
                           {"التهيئة والمسح الآمن", "Format and secure erase"},
                           {"أدوات متقدمة", "Advanced tools"},
                           {"صورة القرص", "Disk image"},
                           {"فحص السعة", "Capacity check"}});
    // Keys match as whole texts, so the short caption for "Open" does not catch the longer one for
    // "Open website"; each needs its own entry.
    t.buttons = pairs({{"تحديث", "Refresh"},
                       {"Defender سريع", "Quick Defender"},
                       {"فحص USB كامل", "Full USB scan"},
                       {"تحليل ملفات مشبوهة", "Analyze suspicious files"},
                       {"بحث", "Search"},
                       {"اختيار", "Browse"},
                       {"نسخ المحدد", "Copy selected"},
                       {"نسخ الكل", "Copy all"},
                       {"عرض الموجود", "Show existing"},
                       {"بحث سريع عن المحذوف", "Quick deleted search"},
                       {"بحث شامل", "Full search"},
                       {"تشغيل TestDisk", "Run TestDisk"},
                       {"تشغيل PhotoRec", "Run PhotoRec"},
                       {"نسخ / استرجاع المحدد", "Copy / recover selected"},
                       {"نسخ / استرجاع الكل", "Copy / recover all"},
                       {"تشخيص الآن", "Diagnose now"},
                       {"تنفيذ الإجراء المقترح", "Run recommended action"},
                       {"إعطاء حرف قرص", "Assign drive letter"},
                       {"جعل Online", "Set Online"},
                       {"إزالة Read Only", "Clear Read Only"},
                       {"فتح TestDisk", "Open TestDisk"},
                       {"إدارة الأقراص", "Disk Management"},
                       {"تهيئة سريعة", "Quick Format"},
                       {"تهيئة كاملة", "Full Format"},
                       {"مسح آمن USB", "Secure Erase USB"},
                       {"فتح", "Open"},
                       {"تشغيل", "Run"},
                       {"فتح الموقع", "Open website"},
                       {"صفحة التحميل", "Download page"},
                       {"التحقق من التحديث", "Check for updates"},
                       {"حفظ صورة القرص", "Save disk image"},
                       {"إيقاف", "Stop"},
                       {"اختيار صورة", "Choose image"},
                       {"بحث سريع في الصورة", "Quick search in image"},
                       {"فحص السعة السريع", "Quick capacity probe"},
                       {"الفحص الكامل", "Full test"},
                       {"اختبار السرعة", "Speed test"}});
    // The colon belongs to the text, so these keys differ from the column headers of the same
    // word. Adjacent literals join into one string: the capacity paragraph is a single entry, and
    // each piece but the last ends in a space so that words do not run together across the break.
    const std::pair<const char*, const char*> labels[] = {
        {"نوع الملفات:", "File type:"},
        {"مكان النسخ:", "Copy destination:"},
        {"النوع:", "Type:"},
        {"الحفظ:", "Save to:"},
        {"جاهز للفحص.", "Ready to scan."},
        {"لم يتم التشخيص بعد.", "Diagnosis has not been run yet."},
        {"لا يوجد USB متصل.", "No USB connected."},
        {"العرض حسب التقدير:", "Show by estimate:"},
        {"الصورة:", "Image:"},
        {"قرص USB:", "USB disk:"},
        {"هل تتسع الذاكرة فعلًا لما تعلنه؟ الذاكرات المقلدة تعلن سعة أكبر مما تحمل، فتضيع "
         "الملفات بلا رسالة خطأ. الفحص السريع يعيد ما يكتبه، والفحص الكامل يمحو الذاكرة كلها، "
         "واختبار السرعة يقرأ فقط.",
         "Does the stick really hold what it claims? Counterfeit sticks claim more than they "
         "hold, and files are lost without an error. The quick probe puts back what it writes, "
         "the full test erases the whole stick, and the speed test only reads."}};
    // Appending keeps the order written above, and a repeated Arabic text would stay as a second
    // entry, unlike in the hashes.
    for (const auto& [ar, en] : labels) {
        t.labels.append({QString::fromUtf8(ar), QString::fromUtf8(en)});
    }
    // Both title lists have seven entries in step: index 0 is Home and index 6 is Logs. An entry
    // added to or moved in one list has to be added or moved in the other.
    t.page_titles_ar =
        QStringList{"الرئيسية", "الفحص", "الملفات", "الاسترجاع", "إصلاح USB", "الأدوات", "السجل"};
    t.page_titles_en =
        QStringList{"Home", "Scan", "Files", "Recovery", "USB Repair", "Tools", "Logs"};
    // Also paired by index, so index 5 is Executables in both languages.
    t.explorer_categories_ar =
        QStringList{"كل الملفات", "صور", "فيديو", "مستندات", "مضغوط", "تنفيذي"};
    t.explorer_categories_en =
        QStringList{"All files", "Images", "Video", "Documents", "Archives", "Executables"};
    // Not interchangeable with the explorer's categories: both lists agree from 1 to 3, but index
    // 4 is Audio here and Archives there.
    t.recovery_categories_ar = QStringList{"الكل", "صور", "فيديو", "مستندات", "صوت", "مضغوط"};
    t.recovery_categories_en =
        QStringList{"All", "Images", "Video", "Documents", "Audio", "Archives"};
    // A header's place in the list is its column number, the same in both languages: Name is
    // column 0, Path is column 4.
    t.explorer_headers_ar = QStringList{"الاسم", "النوع", "الحجم", "آخر تعديل", "المسار"};
    t.explorer_headers_en = QStringList{"Name", "Type", "Size", "Modified", "Path"};
    // The state column comes first because the estimates code keeps each row's estimate on the
    // cell in column 0.
    t.recovery_headers_ar = QStringList{"الحالة", "الاسم", "النوع", "الحجم", "المسار", "المصدر"};
    t.recovery_headers_en = QStringList{"Status", "Name", "Type", "Size", "Path", "Source"};
    // Type is column 0 here but column 1 in the explorer's headers, so column numbers do not carry
    // over between the tables.
    t.scan_headers_ar = QStringList{"النوع", "المسار", "الحجم"};
    t.scan_headers_en = QStringList{"Type", "Path", "Size"};
    t.threat_headers_ar = QStringList{"المسار", "التهديد"};
    t.threat_headers_en = QStringList{"Path", "Threat"};
    t.result_cells = pairs({{"نمط اختصار مريب", "Suspicious shortcut pattern"}});
    // The keys hold the unfilled %1 and %2, so a message has to be looked up before its arguments
    // are put in; with a scanner's name already inserted it would match nothing. The English texts
    // use the same numbers, so the arguments keep their order.
    t.scan_failures =
        pairs({{"%1 غير متاح أو متوقف على هذا الجهاز.",
                "%1 is not available or is turned off on this computer."},
               {"رفض Windows الطلب: أعد تشغيل البرنامج كمسؤول ثم جرّب مرة أخرى.",
                "Windows refused the request: restart the program as administrator and try again."},
               {"رُفض الطلب: أعد تشغيل البرنامج بصلاحيات المسؤول ثم جرّب مرة أخرى.",
                "The request was refused: restart the program with administrator rights and try "
                "again."},
               {"أبلغ %1 عن خطأ؛ التفاصيل في السجل.",
                "%1 reported an error; the details are in the log."},
               {"تعذرت قراءة ما وجده %1: %2", "Could not read what %1 found: %2"}});
    t.repair_headers_ar = QStringList{"العنصر", "النتيجة"};
    t.repair_headers_en = QStringList{"Item", "Result"};
    // Keyed by object name instead of Arabic text; "logbox", for one, is the name the LogPage
    // constructor sets. The first field stores only a pointer, which stays valid because string
    // literals live as long as the program.
    t.accessible_names = {
        {"drive_combo", "محرك USB", "USB drive"},
        {"refresh_button", "تحديث وحدات USB", "Refresh USB drives"},
        {"scan_progress", "تقدم الفحص", "Scan progress"},
        {"scan_table", "نتائج الفحص", "Scan results"},
        {"scan_threats", "ما وجده فحص البرمجيات الضارة", "Malware scan findings"},
        {"exp_filter", "نوع الملفات", "File type"},
        {"exp_table", "ملفات USB", "USB files"},
        {"exp_dest", "مكان النسخ", "Copy destination"},
        {"exp_copy_progress", "تقدم النسخ", "Copy progress"},
        {"tools_testdisk", "تشغيل TestDisk", "Run TestDisk"},
        {"tools_photorec", "تشغيل PhotoRec", "Run PhotoRec"},
        {"tools_diskmgmt", "فتح إدارة الأقراص", "Open Disk Management"},
        {"tools_powershell_disk", "فتح PowerShell Disk", "Open PowerShell Disk"},
        {"logbox", "السجل", "Logs"},
    };
    // The first key has to equal the caption that make_estimate_controls gives its check box.
    t.check_boxes = pairs({{"تخطي الملفات المكتوب فوقها", "Skip overwritten files"},
                           {"الحفاظ على بنية المجلدات", "Keep the folder structure"}});
    // estimate_label looks these up by the text engine::estimate_text returns; a key that does not
    // match leaves the Arabic text on an English window.
    t.recovery_estimates = pairs({{"سليم", "Intact"},
                                  {"مكتوب فوقه جزئيًا", "Partly overwritten"},
                                  {"مكتوب فوقه", "Overwritten"},
                                  {"فارغ", "Empty"},
                                  {"بلا موقع للبيانات", "No data location"},
                                  {"خارج وحدة التخزين", "Beyond the volume"}});
    // The key repeats the literal in row_tooltip, which shows the Arabic note when the lookup
    // misses.
    t.recovery_row_notes = pairs({{"داخل مجلد محذوف", "inside a deleted folder"}});
    // The order follows EstimateView: the combo box's index 0, 1 or 2 is read directly as all
    // rows, intact first or intact only. Reordering the texts alone would make an entry apply
    // another view.
    t.estimate_views_ar = QStringList{"الكل", "السليم أولًا", "السليم فقط"};
    t.estimate_views_en = QStringList{"All", "Intact first", "Intact only"};
    return t;
}

}  // namespace

// The local static is built on the first call, and the language guarantees that concurrent first
// calls build it once. The reference stays valid until the program's static objects are destroyed,
// so callers need no copy.
const LanguageTables& language_tables() {
    static const LanguageTables tables = build();
    return tables;
}

}  // namespace ui
