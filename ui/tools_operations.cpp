#include <QCoreApplication>
#include <QLineEdit>

#include "platform/error.h"
#include "engine/file_copy.h"
#include "engine/tool_finder.h"
#include "platform/backend.h"
#include "ui/engine_v220.h"

namespace ui {

std::optional<QString> EngineV220::tool_exe(const QStringList& names) const {
    const QString folder =
        tools_folder.isEmpty() ? QCoreApplication::applicationDirPath() : tools_folder;
    return engine::find_tool(backend().tool_names(names), folder, backend().tools_on_search_path());
}

void EngineV220::launch_testdisk() {
    const auto path = tool_exe(engine::testdisk_names());
    if (!path) {
        warn(QStringLiteral("TestDisk غير موجود داخل حزمة البرنامج."));
        return;
    }
    if (start_program([this, &path]() { backend().launch_elevated(*path); })) {
        log(QStringLiteral("تشغيل TestDisk"));
    }
}

void EngineV220::launch_photorec() {
    const auto path = tool_exe(engine::photorec_names());
    if (!path) {
        warn(QStringLiteral("PhotoRec غير موجود داخل حزمة البرنامج."));
        return;
    }
    if (rec_dest != nullptr) {
        // PhotoRec is told nothing of the folder; it is made ready for the user to pick.
        try {
            engine::make_destination_folder(rec_dest->text());
        } catch (const std::exception& e) {
            warn(platform::error_text(e));
            return;
        }
    }
    if (start_program([this, &path]() { backend().launch_elevated(*path); })) {
        log(QStringLiteral("تشغيل PhotoRec"));
    }
}

void EngineV220::launch_elevated(const QString& path) {
    start_program([this, &path]() { backend().launch_elevated(path); });
}

void EngineV220::open_diskmgmt() {
    start_program([this]() { backend().open_disk_management(); });
}

void EngineV220::open_powershell_disk() {
    start_program([this]() { backend().open_disk_list_window(); });
}

bool EngineV220::start_program(const std::function<void()>& start) {
    try {
        start();
        return true;
    } catch (const std::exception& e) {
        warn(platform::error_text(e));
        return false;
    }
}

}  // namespace ui
