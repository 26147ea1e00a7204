/*
 * Finds the outside disk tools and starts them through the host's backend. Each start goes through
 * start_program, which turns an exception into a warning and a false result, so a failed launch
 * does not reach the button that asked for it.
 */
#include <QCoreApplication>

#include "engine/file_copy.h"
#include "engine/tool_finder.h"
#include "platform/backend.h"
#include "platform/error.h"
#include "ui/page_host.h"
#include "ui/tools_page.h"

namespace ui {

// Passes the backend's form of the names to the finder, with the set folder or, when that is
// empty, the program's own. An empty result means nothing was found.
std::optional<QString> ToolsPage::tool_exe(const QStringList& names) const {
    const QString folder =
        tools_folder_.isEmpty() ? QCoreApplication::applicationDirPath() : tools_folder_;
    return engine::find_tool(host_.backend().tool_names(names), folder,
                             host_.backend().tools_on_search_path());
}

void ToolsPage::launch_testdisk() {
    const auto path = tool_exe(engine::testdisk_names());
    if (!path) {
        host_.warn(QStringLiteral("TestDisk غير موجود داخل حزمة البرنامج."));
        return;
    }
    // Capturing path by reference works because start_program calls the function before it
    // returns. The log line is written only when no exception came back.
    if (start_program([this, &path]() { host_.backend().launch_elevated(*path); })) {
        host_.log(QStringLiteral("تشغيل TestDisk"));
    }
}

void ToolsPage::launch_photorec() {
    const auto path = tool_exe(engine::photorec_names());
    if (!path) {
        host_.warn(QStringLiteral("PhotoRec غير موجود داخل حزمة البرنامج."));
        return;
    }
    // Calling an empty std::function would throw, so an unset source counts as no folder and the
    // launch goes ahead without one.
    if (const std::optional<QString> folder =
            photorec_folder_ ? photorec_folder_() : std::optional<QString>()) {
        // PhotoRec is told nothing of the folder; it is made ready for the user to pick.
        try {
            engine::make_destination_folder(*folder);
        } catch (const std::exception& e) {
            // A folder that cannot be made ends the attempt here, before PhotoRec is started.
            host_.warn(platform::error_text(e));
            return;
        }
    }
    if (start_program([this, &path]() { host_.backend().launch_elevated(*path); })) {
        host_.log(QStringLiteral("تشغيل PhotoRec"));
    }
}

void ToolsPage::launch_elevated(const QString& path) {
    start_program([this, &path]() { host_.backend().launch_elevated(path); });
}

void ToolsPage::open_diskmgmt() {
    start_program([this]() { host_.backend().open_disk_management(); });
}

void ToolsPage::open_powershell_disk() {
    start_program([this]() { host_.backend().open_disk_list_window(); });
}

bool ToolsPage::start_program(const std::function<void()>& start) {
    try {
        start();
        return true;
    } catch (const std::exception& e) {
        host_.warn(platform::error_text(e));
        return false;
    }
}

}  // namespace ui
