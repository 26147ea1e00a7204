// Times the Files page's engine on a tree made by run_files_bench.sh:
//   bench_files walk ROOT            the walk alone, every file, no details
//   bench_files walk-portable ROOT   the same through Qt's directory iterator alone
//   bench_files list ROOT [LIMIT]    the explorer listing (default limit 5000)
//   bench_files copy SRC DEST        every file under SRC copied flat into DEST
// Prints the count and the seconds spent inside the engine on standard output.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <cstdio>

#include "platform/error.h"
#include "engine/explorer_listing.h"
#include "engine/file_copy.h"
#include "engine/file_walk.h"

namespace {

int usage() {
    std::fprintf(
        stderr, "usage: bench_files walk|walk-portable ROOT | list ROOT [LIMIT] | copy SRC DEST\n");
    return 2;
}

void report(const char* what, qint64 count, const QElapsedTimer& timer) {
    std::printf("%s %lld %.6f\n", what, static_cast<long long>(count),
                double(timer.nsecsElapsed()) / 1e9);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        return usage();
    }
    const QString mode = args[1];
    const QString root = args[2];
    QElapsedTimer timer;

    if (mode == QLatin1String("walk") || mode == QLatin1String("walk-portable")) {
        qint64 count = 0;
        qint64 name_chars = 0;  // keeps the paths from being optimised away
        timer.start();
        const auto visit = [&](const engine::FileEntry& entry) {
            ++count;
            name_chars += entry.path().size();
            return true;
        };
        if (mode == QLatin1String("walk")) {
            engine::walk_files(root, visit);
        } else {
            engine::walk_files_portable(root, visit);
        }
        report("files", count, timer);
        return name_chars > 0 ? 0 : 1;
    }
    if (mode == QLatin1String("list")) {
        const int limit = args.size() > 3 ? args[3].toInt() : 5000;
        timer.start();
        const QList<engine::ExplorerRow> rows =
            engine::list_explorer_rows(root, std::nullopt, limit);
        report("rows", rows.size(), timer);
        return 0;
    }
    if (mode == QLatin1String("copy") && args.size() > 3) {
        const QString dest = args[3];
        timer.start();
        QStringList paths;
        engine::walk_files(root, [&](const engine::FileEntry& entry) {
            paths << entry.path();
            return true;
        });
        try {
            engine::make_destination_folder(dest);
        } catch (const platform::Error& e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.text()));
            return 1;
        }
        const engine::CopyResult result = engine::copy_files(paths, dest);
        report("copied", result.copied, timer);
        for (const QString& error : result.errors) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
        }
        return result.errors.isEmpty() ? 0 : 1;
    }
    return usage();
}
