#pragma once

#include <QString>
#include <QStringList>

// ClamAV, the malware scanner that stands in for Microsoft Defender on Linux: clamscan, or
// clamdscan when the clamd daemon answers.
namespace platform {

// Where ClamAV is looked for. Empty fields mean ClamAV's own places.
struct ClamAvSettings {
    // The signature folder handed to clamscan with --database; empty: ClamAV's default
    // folder (then clamd is used when it runs, since it loads that folder itself).
    QString database;
    // clamd's configuration, for its socket; empty: /etc/clamav/clamd.conf.
    QString clamd_config;
    // The folder of the quick scan; empty: the home folder of the user at the screen.
    QString home;
};

// ClamAV's own signature folder on Debian and its derivatives.
QString clamav_default_database();

// Whether folder holds at least one signature file (.cvd, .cld, .ndb, .hdb, ...).
bool has_signature_database(const QString& folder);

// clamscan's arguments for one target: recursive, only infected files printed, no summary,
// neither links followed nor other file systems entered, so a volume scan stays on the
// volume. database: empty for ClamAV's own.
QStringList clamscan_arguments(const QString& target, const QString& database);

// clamdscan's arguments for one target; file descriptors are passed to clamd, which runs as
// its own user, so it can scan what the user can read.
QStringList clamdscan_arguments(const QString& target, const QString& clamd_config);

// The "LocalSocket" of a clamd.conf text; empty when it names none.
QString clamd_local_socket(const QByteArray& config);

// Whether the clamd listening on socket_path answers PING with PONG.
bool clamd_answers(const QString& socket_path);

// The detections of clamscan's or clamdscan's output ("<path>: <name> FOUND" lines, read
// under LC_ALL=C) as JSON objects {"Path":...,"Name":...} in ConvertTo-Json's shape.
QString clamav_detections_json(const QString& output);

// The warnings for a scanner that is missing or has no signatures yet.
QString clamav_missing_text();
QString clamav_no_database_text(const QString& folder);

}  // namespace platform
