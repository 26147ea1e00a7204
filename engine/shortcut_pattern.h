#pragma once

#include <QList>
#include <QString>

namespace engine {

// The mark a shortcut worm leaves on a stick's root: a folder hidden, and a shortcut or
// program of the same name beside it that the user opens instead of the folder.
struct ShortcutPattern {
    QString decoy;          // full path of the shortcut or program ("E:\Photos.lnk")
    QString hidden_folder;  // full path of the hidden folder ("E:\Photos")
};

// Whether the entry at path is hidden: by its attribute on Windows and on a FAT volume
// mounted by Linux, by a leading dot elsewhere.
bool is_hidden_entry(const QString& path);

// One pattern per pair on root's top level, in the order the system lists the folders, then
// their decoys: a hidden folder (not a link) and a file named like it plus ".lnk", ".exe",
// ".com" or ".scr", names compared without regard to case.
QList<ShortcutPattern> find_shortcut_patterns(const QString& root);

}  // namespace engine
