#pragma once

#include <QString>
#include <QStringList>

#include "platform/capacity_probe.h"
#include "platform/disk_speed_test.h"
#include "platform/full_capacity_test.h"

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

// The full test: honest when every block kept what was written; the result line carries
// good=, claimed=, write= and read= (bytes per second).
CapacityVerdict full_test_verdict(const platform::FullCapacityTestResult& result);
// Its map, one line a range: range<TAB>start<TAB>length<TAB>good|wraps|changed|unreadable,
// with <TAB>onto=OFFSET for a wrapped range.
QStringList full_test_map_lines(const platform::FullCapacityTestResult& result);

// The speed test's figures; the result line is result<TAB>speed<TAB>sequential=<TAB>random4k=
// (bytes a second and reads a second).
CapacityVerdict speed_test_verdict(const platform::DiskSpeedResult& result);

// The full test's map for the window, one line a range in the person's words, sizes as sold.
QStringList full_test_map_words(const platform::FullCapacityTestResult& result, bool arabic);

// A running test's speed and time left from bytes done of total after seconds ("12.3 MB/s،
// المتبقي 4:05"); "…" while nothing is done yet.
QString rate_text(qint64 done, qint64 total, double seconds, bool arabic);

// A size as sticks are sold: decimal units, one decimal ("7.4 GB", "512.0 MB").
QString sold_size_text(qint64 bytes);

}  // namespace engine
