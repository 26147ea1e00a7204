#pragma once

#include <QString>

namespace engine {

// The path itself when nothing (file, folder or link) exists there; otherwise the first of
// stem_1.ext, stem_2.ext, ... in the same folder at which nothing exists. README gives
// README_1, archive.tar.gz gives archive.tar_1.gz, .profile gives .profile_1.
QString unique_target(const QString& path);

// The n-th variant of path that unique_target tries: n = 0 is the path itself, n >= 1 puts
// "_n" after the stem of its file name; the stem is shortened whenever the name would pass
// kMaxNameLength (engine/free_names.h). For callers that create files exclusively and
// move on to the next variant when one is taken meanwhile.
QString numbered_variant(const QString& path, int n);

// True when something exists at path, a dangling link included.
bool path_taken(const QString& path);

}  // namespace engine
