/*
 * Builds the detailed help as one rich-text string. Three fixed Arabic pieces are joined in
 * reading order, and between them stand two notes that carry text only outside Windows. The notes
 * correct what the Windows wording before them says about the scanner and about the recovery
 * folders. The home folder is the only outside value in the page, and it is escaped before use.
 */
#include "ui/help_document.h"

namespace ui {

namespace {

// What a Linux reader needs beside the text written for Windows, after the section it
// belongs to.
QString linux_note(const QString& text) {
#ifdef Q_OS_WIN
    // On Windows the note is an empty string, so the joined text runs on as if no note stood
    // there. The macro only silences the warning about the unused parameter.
    Q_UNUSED(text);
    return QString();
#else
    // The text goes into the paragraph unescaped and may hold markup, so a caller must escape
    // whatever comes from outside, as detailed_help_html does with the folder.
    return QStringLiteral("<p><b>على Linux:</b> ") + text + QStringLiteral("</p>");
#endif
}

}  // namespace

// Expects the folder as plain text without a trailing slash, since the note appends names that
// start with one: /home/user becomes /home/user/RecoveredUSB_Deleted.
QString detailed_help_html(const QString& home_folder) {
    // A folder named /home/a&b must appear as /home/a&amp;b in the markup, or the view could
    // misread it. On Windows the value is still computed, but the note that uses it comes out
    // empty.
    const QString home = home_folder.toHtmlEscaped();
    // The compiler joins neighbouring literals with nothing between them, so the space at the end
    // of a line is what separates two words; losing it glues them together. Each of the three
    // pieces closes its own tags, because a note, itself a paragraph, may follow directly. A new
    // section belongs inside a piece, and a new Linux remark goes between two pieces, after the
    // section it qualifies.
    return QStringLiteral(
               "<h2>Zelm USB Inspector</h2>"
               "<p><b>التنقل:</b> كل الأقسام الرئيسية موجودة في الشريط العلوي مباشرة؛ لا توجد "
               "قائمة "
               "جانبية ولا أزرار سريعة مكررة.</p>"

               "<h3>الفحص والحماية</h3>"
               "<p>فحص سريع أو كامل بواسطة Microsoft Defender، وتحليل الملفات التنفيذية "
               "والاختصارات "
               "المشبوهة الموجودة على USB.</p>") +
           linux_note(QStringLiteral(
               "يجري الفحص بواسطة ClamAV (clamscan) بدل Microsoft Defender، بعد تثبيت الحزمة "
               "clamav وتحديث قاعدة التواقيع بالأمر freshclam؛ ولا يحذف البرنامج ولا ينقل أي "
               "ملف.")) +
           QStringLiteral(

               "<h3>مستكشف USB</h3>"
               "<p>يعرض الملفات الموجودة حاليًا على USB، ويصفّيها حسب النوع، وينسخ الملفات المحددة "
               "أو "
               "كل النتائج إلى الكمبيوتر.</p>"

               "<h3>البحث والاسترجاع</h3>"
               "<p><b>المستوى 1:</b> بحث سريع قبل PhotoRec: يعرض الملفات الموجودة ويحاول قراءة "
               "سجلات "
               "الملفات المحذوفة في FAT32.</p>"
               "<p><b>المستوى 2:</b> TestDisk للأقسام التي لا تظهر، مع محاولة الحفاظ على أسماء "
               "الملفات "
               "والمجلدات.</p>"
               "<p><b>المستوى 3:</b> PhotoRec للاسترجاع العميق حسب توقيع الملفات.</p>"

               "<h4>طريقة استخدام PhotoRec</h4>"
               "<ol>"
               "<li>افتح File Formats ثم اضغط Reset.</li>"
               "<li>حدّد الأنواع المطلوبة فقط: الصور jpg وpng وheic وtif، والفيديو mp4 وmov، "
               "والمستندات pdf وdoc وdocx وxls وxlsx وtxt، والمضغوطات zip و7z وrar.</li>"
               "<li>اضغط OK.</li>"
               "<li>اختر القسم، مثلًا Apple APFS.</li>"
               "<li>اختر FAT/NTFS/HFS+/ReiserFS/... وليس ext2/ext3/ext4.</li>"
               "<li>اختر Whole.</li>"
               "<li>اختر مجلد حفظ على قرص آخر، مثلًا C:\\RecoveredUSB_APFS.</li>"
               "<li>اضغط Search.</li>"
               "</ol>"
               "<p><b>مهم:</b> لا تحفظ الملفات المسترجعة على USB نفسه أبدًا، وقد لا يحتفظ PhotoRec "
               "بأسماء الملفات.</p>") +
           linux_note(QStringLiteral("يحفظ الاسترجاع افتراضيًا في المجلد ") + home +
                      QStringLiteral("/RecoveredUSB_Deleted، واختر لـ PhotoRec مجلدًا مثل ") + home +
                      QStringLiteral("/RecoveredUSB_APFS على قرص آخر.")) +
           QStringLiteral(

               "<h3>صحة USB</h3>"
               "<p>يقرأ الموديل وSerial وBusType ونوع التقسيم GPT/MBR والأقسام وحالة Read Only "
               "وOffline "
               "والحالة الصحية.</p>"

               "<h3>إصلاح USB</h3>"
               "<p>يبيّن التشخيص هل القرص Offline أو Read Only أو بدون حرف قرص أو يحمل قسمًا غير "
               "مدعوم.</p>"
               "<p><b>Quick Format:</b> للاستخدام العادي؛ قد تبقى بيانات يمكن استرجاعها.</p>"
               "<p><b>Full Format:</b> أبطأ؛ يفحص القسم ويعيد كتابته.</p>"
               "<p><b>Secure Erase:</b> قبل بيع USB أو إعطائه لغيرك؛ يكتب أصفارًا على كامل المساحة "
               "الظاهرة ثم ينشئ قسمًا جديدًا.</p>"
               "<p><b>تنبيه:</b> ذاكرة الفلاش قد تستخدم توزيع الكتابة (Wear Leveling)، لذلك لا "
               "يوجد "
               "ضمان فيزيائي كامل للخلايا المخفية.</p>"
               "<p>ويمكن أيضًا: جعل القرص Online، وإزالة Read Only، وفتح إدارة الأقراص، والتهيئة مع "
               "حماية قرص الإقلاع وقرص النظام.</p>"

               "<h3>Disk Image</h3>"
               "<p>إنشاء صورة IMG قطاعًا بقطاع قبل العمل على وسيط تالف، ثم العمل على الصورة بدل "
               "الوسيط: زر «حفظ صورة القرص» في صفحتي الأدوات والاسترجاع يقرأ القرص كله مرة واحدة، "
               "ويكتب ما تعذرت قراءته أصفارًا ويذكره في ملف خريطة بجانب الصورة؛ الحفظ بالاسم نفسه "
               "يستكمل ويعيد محاولة تلك الأجزاء فقط. ثم «بحث سريع في الصورة» في صفحة الاسترجاع.</p>"

               "<h3>مهم</h3>"
               "<p>لا تحفظ الملفات المسترجعة على USB المصدر، ولا تهيّئ USB قبل انتهاء النسخ أو "
               "الاسترجاع.</p>");
}

}  // namespace ui
