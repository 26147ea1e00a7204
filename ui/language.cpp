/*
 * Switches the whole window between Arabic and English while it is running. Arabic is the base:
 * buttons, check boxes, group boxes and toolbar actions remember their Arabic text in a property,
 * and the tables give the English for it. Lists, headers and tab titles are replaced by position,
 * and plain labels are matched by the text they show. apply_language does all of this in one pass
 * and may be repeated with the same language; toggle_language only picks the other code.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>

#include "platform/backend.h"
#include "ui/classic_full.h"
#include "ui/language_tables.h"
#include "ui/qt_translations.h"
#include "ui/recovery_page.h"

namespace ui {

namespace {

// A dynamic property on the object itself, so the record lives exactly as long as the widget or
// action does.
const char kBaseProperty[] = "base_ar";

// The widget's Arabic base text, recorded the first time a switch meets it. A widget first
// met in English records the Arabic text of its English one.
template <typename Widget, typename GetText>
QString base_text(Widget* widget, const QHash<QString, QString>& table, GetText get_text) {
    // Once recorded, the base wins over the text now on the widget, so a text set later by other
    // code is replaced at the next switch. An empty record counts as none, so a widget that was
    // empty is looked at again.
    const QString stored = widget->property(kBaseProperty).toString();
    if (!stored.isEmpty()) {
        return stored;
    }
    QString base = get_text(widget);
    // The table leads from Arabic to English, so key() searches it backwards. With an entry A to
    // B, a widget showing B is recorded as A. Text that is itself a key is already Arabic and is
    // kept, even if it is also some entry's translation.
    const QString arabic = table.key(base);
    if (!arabic.isEmpty() && !table.contains(base)) {
        base = arabic;
    }
    widget->setProperty(kBaseProperty, base);
    return base;
}

void retext_list(QComboBox* combo, const QStringList& items) {
    // The choice is kept by position, so both languages must list their items in the same order.
    // Position 3 stays 3 in a list of five, while -1 or a position past the end becomes 0.
    const int position = combo->currentIndex();
    // Clearing and refilling would otherwise announce index changes, and connected code would act
    // as if the person had chosen something.
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(position >= 0 && position < items.size() ? position : 0);
}

void retext_headers(QTableWidget* table, const QStringList& headers) {
    table->setHorizontalHeaderLabels(headers);
}

}  // namespace

QString ClassicFull::_t(const QString& arabic, const QString& english) const {
    return ui_lang == QLatin1String("ar") ? arabic : english;
}

// Needs no particular state of the window: parts that do not exist yet are skipped by the null
// checks and the searches by name, so they need another call once they are built.
void ClassicFull::apply_language(const QString& code) {
    const LanguageTables& t = language_tables();
    // Anything but "en" gives Arabic, "fr" included. It is set first because _t reads ui_lang in
    // the steps below.
    ui_lang = code == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("ar");
    const bool arabic = ui_lang == QLatin1String("ar");
    setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    apply_qt_language(arabic);
    setWindowTitle(title_text());

    if (menu_file && menu_tools && menu_view && menu_help) {
        // The English titles carry their Alt+letter ("&File" shows as "File").
        menu_file->setTitle(_t(QStringLiteral("ملف"), QStringLiteral("&File")));
        menu_tools->setTitle(_t(QStringLiteral("أدوات"), QStringLiteral("&Tools")));
        menu_view->setTitle(_t(QStringLiteral("عرض"), QStringLiteral("&View")));
        menu_help->setTitle(_t(QStringLiteral("مساعدة"), QStringLiteral("&Help")));
    }
    // These shortcuts work only in Arabic, whose menu titles have no & letter. In English the
    // titles bring their own Alt keys.
    for (QShortcut* key : menu_keys_) {
        key->setEnabled(arabic);
    }

    if (toolbar != nullptr) {
        for (QAction* action : toolbar->actions()) {
            // Separators have no text. The language action is left out because it names the
            // language to switch to, not the current one, and is set after the loop.
            if (action->text().isEmpty() || action == lang_action) {
                continue;
            }
            const QString base = base_text(action, t.toolbar, [](QAction* a) { return a->text(); });
            // An action without an entry in the table falls back to its base text, so it stays
            // Arabic in English.
            action->setText(arabic ? base : t.toolbar.value(base, base));
        }
        if (lang_action != nullptr) {
            lang_action->setText(arabic ? QStringLiteral("English") : QStringLiteral("العربية"));
        }
    }

    // The group's pointer stands for its two labels as well; they are used unchecked, so they must
    // exist whenever the group does.
    if (device_group != nullptr) {
        device_group->setTitle(_t(QStringLiteral("الجهاز"), QStringLiteral("Device")));
        device_label->setText(_t(QStringLiteral("محرك USB:"), QStringLiteral("USB drive:")));
        const bool admin = backend().is_admin();
        admin_label->setText(
            admin ? _t(QStringLiteral("مسؤول"), QStringLiteral("Administrator"))
                  : _t(QStringLiteral("مستخدم عادي"), QStringLiteral("Standard User")));
    }
    if (info_group != nullptr) {
        info_group->setTitle(
            _t(QStringLiteral("معلومات الجهاز"), QStringLiteral("Device information")));
        const QStringList ar = {
            "الموديل:", "حرف القرص:", "نظام الملفات:", "السعة:", "المساحة الحرة:", "الحالة:"};
        const QStringList en = {
            "Model:", "Drive letter:", "File system:", "Capacity:", "Free space:", "Health:"};
        // Labels are paired with the texts by index, so form_labels must be filled in this order.
        // The bounds allow for fewer or more labels than texts.
        for (int i = 0; i < form_labels.size() && i < ar.size(); ++i) {
            form_labels[i]->setText(arabic ? ar[i] : en[i]);
        }
    }

    if (tabs != nullptr) {
        const QStringList& titles = arabic ? t.page_titles_ar : t.page_titles_en;
        // Titles follow the tab index: moving or inserting a page means changing both title lists
        // too.
        for (int i = 0; i < tabs->count() && i < titles.size(); ++i) {
            tabs->setTabText(i, titles[i]);
        }
    }

    for (QGroupBox* group : findChildren<QGroupBox*>()) {
        if (group == device_group || group == info_group) {
            continue;
        }
        const QString base =
            base_text(group, t.group_boxes, [](QGroupBox* g) { return g->title(); });
        // A group without an entry is left as it is, unlike the buttons below, which are set back
        // to their recorded text.
        if (t.group_boxes.contains(base)) {
            group->setTitle(arabic ? base : t.group_boxes.value(base));
        }
    }

    // The search goes through all levels below the window, so it also reaches buttons in dialogs
    // that are its children, open or kept after closing.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        const QString base = base_text(button, t.buttons, [](QPushButton* b) { return b->text(); });
        button->setText(arabic ? base : t.buttons.value(base, base));
    }

    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        const QString base = base_text(box, t.check_boxes, [](QCheckBox* b) { return b->text(); });
        box->setText(arabic ? base : t.check_boxes.value(base, base));
    }
    // Comes after the check box loop, which would otherwise have the last word on any text that
    // both of them set.
    if (recovery_page_ != nullptr) {
        recovery_page_->retext_estimates();
    }

    // The pages keep their widgets; the switch finds them by name.
    if (auto* exp_filter = findChild<QComboBox*>(QStringLiteral("exp_filter"))) {
        retext_list(exp_filter, arabic ? t.explorer_categories_ar : t.explorer_categories_en);
    }
    if (auto* rec_type = findChild<QComboBox*>(QStringLiteral("rec_type"))) {
        retext_list(rec_type, arabic ? t.recovery_categories_ar : t.recovery_categories_en);
    }
    if (auto* scan_table = findChild<QTableWidget*>(QStringLiteral("scan_table"))) {
        retext_headers(scan_table, arabic ? t.scan_headers_ar : t.scan_headers_en);
    }
    if (auto* scan_threats = findChild<QTableWidget*>(QStringLiteral("scan_threats"))) {
        retext_headers(scan_threats, arabic ? t.threat_headers_ar : t.threat_headers_en);
    }
    if (auto* exp_table = findChild<QTableWidget*>(QStringLiteral("exp_table"))) {
        retext_headers(exp_table, arabic ? t.explorer_headers_ar : t.explorer_headers_en);
    }
    if (auto* rec_table = findChild<QTableWidget*>(QStringLiteral("rec_table"))) {
        retext_headers(rec_table, arabic ? t.recovery_headers_ar : t.recovery_headers_en);
    }
    if (auto* repair_diag_table = findChild<QTableWidget*>(QStringLiteral("repair_diag_table"))) {
        retext_headers(repair_diag_table, arabic ? t.repair_headers_ar : t.repair_headers_en);
    }

    for (QLabel* label : findChildren<QLabel*>()) {
        const QString text = label->text();
        // Labels with markup are skipped, either by format or because a < appears in the text, so
        // their content survives the switch.
        if (label->textFormat() == Qt::RichText || text.contains(QLatin1Char('<'))) {
            continue;
        }
        for (const auto& [ar, en] : t.labels) {
            // No base is stored for labels: the whole text must equal one side of a pair, and the
            // first match wins. Comparing both sides makes a repeated switch harmless, and a label
            // with a changing value in its text stays as it is.
            if (text == ar || text == en) {
                label->setText(arabic ? ar : en);
                break;
            }
        }
    }

    for (const LanguageTables::AccessibleName& name : t.accessible_names) {
        // A name that no widget carries yet is passed over without an error.
        if (auto* widget = findChild<QWidget*>(QLatin1String(name.object))) {
            widget->setAccessibleName(arabic ? name.arabic : name.english);
        }
    }

    if (status_device != nullptr) {
        if (!current) {
            status_device->setText(
                _t(QStringLiteral("USB: غير متصل"), QStringLiteral("USB: Not connected")));
        } else {
            // A selected volume without a drive text is shown as "?", so the status still says
            // something is connected.
            const QString drive = current->drive();
            status_device->setText(
                connected_device_text(drive.isEmpty() ? QStringLiteral("?") : drive));
        }
    }
    // Whatever message stood here is replaced by the ready text, even while an operation is
    // running.
    if (status_message != nullptr) {
        status_message->setText(_t(QStringLiteral("جاهز"), QStringLiteral("Ready")));
    }
}

void ClassicFull::toggle_language() {
    // ui_lang holds only "ar" or "en" once apply_language has run, so two calls bring back the
    // starting language.
    apply_language(ui_lang == QLatin1String("ar") ? QStringLiteral("en") : QStringLiteral("ar"));
}

}  // namespace ui
