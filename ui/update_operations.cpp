/*
 * Asks the update address for version information and tells the user the result. check_for_updates
 * hands the request to a worker, whose result comes back to update_check_done; that reads the
 * reply into an outcome, updates the About label and, for a newer version, offers to open the
 * download page.
 */
#include <QLabel>
#include <QUrl>

#include "engine/program_site.h"
#include "engine/update_check.h"
#include "platform/backend.h"
#include "platform/ps_result.h"
#include "ui/classic_full.h"
#include "ui/display_text.h"
#include "ui/user_dialogs.h"

namespace ui {

void ClassicFull::check_for_updates() {
    // The label exists only with an About dialog, so the check also runs without one.
    if (about_update_state) {
        about_update_state->setText(QStringLiteral("جاري التحقق من التحديث..."));
    }
    platform::Backend* machine = &backend();
    const QString address = engine::update_info_address();
    const engine::UpdateCheckSettings settings = update_settings;
    // The request works on copies of the address and settings, so changing update_settings
    // meanwhile does not affect it. The backend is held by pointer and must outlive the worker.
    run_worker(
        [machine, address, settings]() {
            return QVariant::fromValue(machine->fetch_update_info(
                address, settings.request_timeout_seconds, settings.run_timeout_seconds,
                engine::kUpdateReplyLimit));
        },
        [this](const QVariant& result) { update_check_done(result); });
}

void ClassicFull::update_check_done(const QVariant& result) {
    using Kind = engine::UpdateOutcome::Kind;
    const engine::UpdateOutcome outcome =
        engine::read_update_reply(result.value<platform::PsResult>(), engine::program_web_page());
    // The label of the most recently opened About dialog, even when it has been closed.
    auto set_state = [this](const QString& text) {
        if (about_update_state) {
            about_update_state->setText(text);
        }
    };
    // Three outcomes end with a label text; only Newer leaves the switch and goes on to the
    // question.
    switch (outcome.kind) {
        case Kind::Unreachable:
            set_state(QStringLiteral("تعذر الاتصال بخادم التحديث."));
            return;
        case Kind::Unreadable:
            set_state(QStringLiteral("تعذر قراءة معلومات التحديث."));
            return;
        case Kind::UpToDate:
            set_state(QStringLiteral("أنت تستخدم أحدث إصدار: ") +
                      QString::fromLatin1(engine::kRunningVersion));
            return;
        case Kind::Newer:
            break;
    }
    const QString sentence = QStringLiteral("يتوفر إصدار أحدث: ") + outcome.version;
    set_state(sentence);
    // The address comes from the server: it is shown, fully encoded, so the person sees
    // where Yes leads before it opens.
    const QUrl url(outcome.download_address);
    // toEncoded yields plain ASCII, so the Latin-1 conversion loses nothing. The text shown and
    // the page opened come from the same url.
    const QString shown = isolated(QString::fromLatin1(url.toEncoded()));
    // Yes is the default button, so Enter opens the page; any other answer leaves just the label
    // text.
    if (dialogs().question(this, QStringLiteral("تحديث متوفر"),
                           sentence + QLatin1Char('\n') + QStringLiteral("فتح صفحة التحميل؟") +
                               QLatin1Char('\n') + shown,
                           true)) {
        dialogs().open_url(url);
    }
}

}  // namespace ui
