#pragma once

#include <QString>

// The program's website, kept in this one place: the About dialog's link and buttons, the
// update check's address and its fallback download page are all made from it.
namespace engine {

// The site's address without a trailing slash, e.g. "https://zelm.example".
QString program_site();

// Points every address below at another site (a test's local server). A trailing slash
// is dropped.
void set_program_site(const QString& address);

// The program's web page: the site followed by "/zelmusb/".
QString program_web_page();

// The update information: the site followed by "/zelmusb/version.json".
QString update_info_address();

}  // namespace engine
