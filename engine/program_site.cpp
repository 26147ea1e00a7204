#include "engine/program_site.h"

#include <QMutex>
#include <QMutexLocker>

namespace engine {

namespace {

// Until the program has a published site, a reserved name that resolves nowhere: no unknown
// party receives the requests or chooses the download page.
const char kDefaultSite[] = "https://zelm.example";

QMutex& site_mutex() {
    static QMutex mutex;
    return mutex;
}

QString& site_value() {
    static QString value = QString::fromLatin1(kDefaultSite);
    return value;
}

}  // namespace

QString program_site() {
    QMutexLocker lock(&site_mutex());
    return site_value();
}

void set_program_site(const QString& address) {
    QString value = address.trimmed();
    while (value.endsWith(QLatin1Char('/'))) {
        value.chop(1);
    }
    QMutexLocker lock(&site_mutex());
    site_value() = value;
}

QString program_web_page() {
    return program_site() + QStringLiteral("/zelmusb/");
}

QString update_info_address() {
    return program_site() + QStringLiteral("/zelmusb/version.json");
}

}  // namespace engine
