#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A read-only FUSE view of a folder whose files fail with EIO wherever a read touches one
// of the given byte ranges ("name:start:length"), as a stick with bad sectors answers. The
// kernel's own FUSE driver delivers the errors; the answers come from failing_files.py.
class FailingFilesMount {
  public:
    FailingFilesMount(const QString& source, const QString& mountpoint, const QStringList& bad);
    ~FailingFilesMount();
    FailingFilesMount(const FailingFilesMount&) = delete;
    FailingFilesMount& operator=(const FailingFilesMount&) = delete;

    // Empty when the view is up; otherwise one line saying what is missing here.
    const QString& unavailable() const { return unavailable_; }

  private:
    QString mountpoint_;
    QProcess server_;
    QString unavailable_;
    bool mounted_ = false;
};
