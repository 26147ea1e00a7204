#pragma once

#include <QString>

#include "platform/capacity_probe.h"

// The capacity probe's result in words, for the window and the command line alike.
namespace engine {

enum class CapacityVerdictKind { Honest, Fake, Stopped, Failed };

struct CapacityVerdict {
    CapacityVerdictKind kind = CapacityVerdictKind::Failed;
    QString arabic;
    QString english;
    // One line a script can read: result<TAB>honest|fake|stopped|failed, then key=value
    // fields (usable, claimed, end=wraps|vanishes|unreadable, onto).
    QString result_line;
};

CapacityVerdict capacity_verdict(const platform::CapacityProbeResult& result);

// A size as sticks are sold: decimal units, one decimal ("7.4 GB", "512.0 MB").
QString sold_size_text(qint64 bytes);

}  // namespace engine
