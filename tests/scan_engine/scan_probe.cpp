// Prints what the Scan page's file scan finds under a folder, one line each:
// "pattern <decoy>|<hidden folder>" and "file <extension> <path>". Run inside the real-kernel
// guest over a mounted FAT stick, where hidden is an attribute and not a dot name.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "engine/shortcut_pattern.h"
#include "engine/suspicious_files.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: scan_probe FOLDER\n");
        return 2;
    }
    for (const engine::ShortcutPattern& p : engine::find_shortcut_patterns(args[1])) {
        std::printf("pattern %s|%s\n", qPrintable(p.decoy), qPrintable(p.hidden_folder));
    }
    for (const engine::SuspiciousFile& f : engine::list_suspicious_files(args[1])) {
        std::printf("file %s %s\n", qPrintable(f.extension), qPrintable(f.path));
    }
    return 0;
}
