#pragma once

#include <QMetaType>
#include <QString>
#include <optional>

// How a request that changes a disk ended. The kind is what the window chooses its message
// by; technical is the system's own text for the log.
namespace platform {

enum class DiskError {
    None,
    Permission,  // the system refused access: the program lacks the rights
    ReadOnly,    // the medium is write-protected
    Io,          // the stick failed a read or write
    NoMedium,    // the device holds no medium
    Safety,      // not a safe USB disk, or no longer the disk that was chosen
    Busy,        // something holds the disk
    TimeOut,
    ToolFailed,       // a tool ended with exit_code; output holds its whole output
    Cancelled,        // stopped from the window
    NoPartitions,     // drive letter: the disk has no partition
    NoMissingLetter,  // drive letter: every partition already has one
    Unsupported,      // drive letter: the letterless partitions are not data partitions
    NoFreeLetter,     // drive letter: no letter (mount folder) left
};

struct DiskOutcome {
    DiskError error = DiskError::None;
    int exit_code = 0;
    QString output;     // success: what was done ("Assigned E: to Disk 2 Partition 1")
    QString technical;  // failure: the system's whole text, for the log

    bool ok() const { return error == DiskError::None; }
    static DiskOutcome success(const QString& output = QString()) {
        return DiskOutcome{DiskError::None, 0, output, QString()};
    }
    static DiskOutcome failure(DiskError error, const QString& technical, int exit_code = 1) {
        return DiskOutcome{error, exit_code, QString(), technical};
    }
};

// The kind a system text names, by its phrases (Windows' and the Linux tools'); none when
// it names none.
DiskError error_kind_of_text(const QString& text);

// The whole number right after marker in text ("DISKPART_EXIT_5" gives 5); none when the
// marker is missing or no number follows it.
std::optional<int> number_after(const QString& text, const QString& marker);

}  // namespace platform

Q_DECLARE_METATYPE(platform::DiskOutcome)
