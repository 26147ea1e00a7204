#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/ps_result.h"
#include "zelm_version.h"

// Reading the published update information and comparing its version with the running one.
namespace engine {

// The running version, as the window title and the About dialog show it.
inline constexpr const char kRunningVersion[] = ZELM_VERSION;

// The longest reply that is read; anything longer is not update information.
inline constexpr int kUpdateReplyLimit = 8 * 1024;

// Time-outs of one check: the request itself, and the whole run that makes it.
struct UpdateCheckSettings {
    int request_timeout_seconds = 10;
    int run_timeout_seconds = 20;
};

// The parts of a version text ("2.5.10" gives "2", "5", "10"), each a run of decimal digits
// without leading zeros; none when the text (trimmed) is empty or a part is not a whole
// number ("v2.6", "2.6.0-beta", "2..6").
std::optional<QStringList> version_parts(const QString& text);

// Negative, zero or positive as a is older than, equal to or newer than b, element by
// element from the left; of two sequences where one is a prefix of the other, the longer
// is newer.
int compare_versions(const QStringList& a, const QStringList& b);

struct UpdateOutcome {
    enum class Kind { Unreachable, Unreadable, UpToDate, Newer };
    Kind kind = Kind::Unreadable;
    QString version;           // the published version text, trimmed
    QString download_address;  // only for Newer: an http or https address
};

// What one run of the update request says. A failed run, or no output, is Unreachable;
// output that is not a JSON object with a whole-number "version", or is longer than
// kUpdateReplyLimit bytes, is Unreadable. The download address is "url" when it is an http
// or https address with a host, otherwise web_page. The published version is compared with
// running, the program's own version unless told otherwise.
UpdateOutcome read_update_reply(const platform::PsResult& result, const QString& web_page,
                                const QString& running = QString::fromLatin1(kRunningVersion));

}  // namespace engine
