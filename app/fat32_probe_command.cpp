// zelm-fat32 probe DEVICE [--full | --speed] [--yes]: is the stick as large as it reports? The
// quick probe writes a few hundred blocks across the claimed size and puts every one of them back;
// the full test overwrites the whole stick and reads it all back, with a map and speeds; the
// speed test only reads.
// Only a USB disk that is neither the boot nor a system disk is probed: on Linux with nothing
// mounted, on Windows (\\.\PhysicalDriveN) with its volumes locked and dismounted for the
// run. The person types ZELM (or passes --yes) after seeing model, size and volumes, and the
// disk is checked to be that same disk once it is open, before the first write.
#include "app/fat32_probe_command.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextStream>
#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>

#include "engine/capacity_verdict.h"
#include "platform/capacity_probe.h"
#include "platform/disk_speed_test.h"
#include "platform/error.h"
#include "platform/full_capacity_test.h"
#include "platform/linux_backend.h"
#include "platform/linux_format.h"
#include "platform/linux_naming.h"
#include "platform/raw_disk_access.h"
#include "platform/windows_backend.h"

namespace {

// Picks one disk, shows it to the person, and runs a probe, a full test or a speed test on it.
// Arguments are parsed once in run_probe_command, then each platform has its own path for finding
// and checking the disk. The speed test branches off before the confirmation; the two writing
// modes go on through confirmation, signal handlers, opening and a second check, and meet in
// run_on_open_disk. That order matters, because run_on_open_disk writes without asking again.
// Results go to standard output, with a tab-separated result line for the speed test, while
// progress and refusals go to standard error.
const char* const kUsage = "usage: zelm-fat32 probe DEVICE [--full | --speed] [--yes]\n";

std::atomic<bool> g_stop{false};

// Only stores the flag, as a signal handler must stay minimal. The running test sees it through
// the cancel pointer of its FormatWatch.
extern "C" void ask_probe_to_stop(int) {
    g_stop.store(true);
}

std::string text(const QString& s) {
    return s.toStdString();
}

// A verdict was reached (honest or fake): 0; stopped: 130, as after Ctrl+C; else 1.
int exit_code_of(const engine::CapacityVerdict& verdict) {
    switch (verdict.kind) {
        case engine::CapacityVerdictKind::Honest:
        case engine::CapacityVerdictKind::Fake:
            return 0;
        case engine::CapacityVerdictKind::Stopped:
            return 130;
        default:
            return 1;
    }
}

// Returns the failure code, so that a caller can print the reason and leave in one statement.
int refuse(const QString& why) {
    std::cerr << "zelm-fat32 probe: " << text(why) << '\n';
    return 1;
}

#ifndef _WIN32
// An empty string means the disk may be used. The first call compares the facts with their own
// identity, which tests the disk alone; the second passes fresh facts with the identity shown to
// the person, so a swapped disk is noticed. When several volumes are mounted, only the first is
// named.
QString refusal_now(const platform::LinuxDiskFacts& facts, const platform::DiskIdentity& expected) {
    QString why = platform::format_refusal(facts, expected);
    if (why.isEmpty() && !facts.volumes.isEmpty()) {
        why = QStringLiteral("%1 is mounted at %2; unmount it first.")
                  .arg(facts.volumes.first().device, facts.volumes.first().mount_point);
    }
    return why;
}
#endif

QByteArray new_tag() {
    // The size and the count below belong together: four 32-bit words fill exactly these 16 bytes,
    // and a larger count would write past the buffer.
    QByteArray tag(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(tag.data()), 4);
    return tag;
}

int run_full_test(platform::BlockDevice& disk) {
    platform::FullCapacityTestRequest request;
    request.tag = new_tag();
    platform::FormatWatch watch;
    watch.cancel = &g_stop;
    const auto started = std::chrono::steady_clock::now();
    // Starts below zero so that the first report is printed at once. It is shared because the
    // lambda cannot change its own captures.
    auto last = std::make_shared<double>(-1);
    watch.progress = [started, last](qint64 done, qint64 total) {
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (now - *last < 1.0 && done < total) {
            return;
        }
        *last = now;
        // The speed is the average since the start, not the current rate. With 2,000,000,000 of
        // 8,000,000,000 bytes done after 100 s, it is 20,000,000 bytes a second, which leaves 300
        // s. At time zero the speed is 0 and the time left is shown as "?".
        const double speed = now > 0 ? static_cast<double>(done) / now : 0;
        const qint64 left = speed > 0 ? static_cast<qint64>((total - done) / speed) : -1;
        std::cerr << "full test " << (total > 0 ? done * 100 / total : 100) << "%, "
                  << text(engine::sold_size_text(static_cast<qint64>(speed))) << "/s, "
                  << (left < 0 ? std::string("?") : std::to_string(left) + " s") << " left\n";
    };
    const platform::FullCapacityTestResult result =
        platform::run_full_capacity_test(disk, request, watch);
    // The map is printed whatever the outcome, so a run that ended early still shows the lines its
    // result gives.
    for (const QString& line : engine::full_test_map_lines(result)) {
        std::cout << text(line) << '\n';
    }
    const engine::CapacityVerdict verdict = engine::full_test_verdict(result);
    std::cout << text(verdict.english) << '\n'
              << text(verdict.arabic) << '\n'
              << text(verdict.result_line) << '\n';
    return exit_code_of(verdict);
}

// Shared by both platforms. The caller has already checked the disk; no confirmation is asked,
// since this mode only reads.
int run_speed_test(const QString& device) {
    QString error;
    // The third argument is given only here; the Linux path that opens the disk for the writing
    // modes leaves it out.
    const auto disk = platform::open_block_device(device, &error, true);
    if (!disk) {
        return refuse(error);
    }
    platform::FormatWatch watch;
    watch.cancel = &g_stop;
    platform::DiskSpeedRequest request;
    // A new seed for each run, so the random reads do not depend on a fixed starting value.
    request.seed = QRandomGenerator::system()->generate64();
    const platform::DiskSpeedResult r = platform::run_disk_speed_test(*disk, request, watch);
    if (r.cancelled) {
        std::cout << "result\tstopped\n";
        return 130;
    }
    if (!r.ok) {
        // Standard output gets a result line even on failure, so a program reading it finds one;
        // the reason goes to standard error through refuse.
        std::cout << "result\tfailed\n";
        return refuse(r.error);
    }
    // Cuts off the fraction, so 12.9 prints as 12 and the result line carries whole numbers only.
    const auto whole = [](double v) { return std::to_string(static_cast<long long>(v)); };
    // The readable lines come first and the tab-separated line last. The random rate is also given
    // in bytes: 3000 reads a second times 4096 is 12,288,000 bytes a second.
    std::cout << "sequential read: "
              << text(engine::sold_size_text(static_cast<qint64>(r.sequential_bytes_per_second)))
              << "/s over " << r.sequential_read << " bytes\n"
              << "random 4 KiB reads: " << whole(r.random_reads_per_second) << " a second ("
              << text(engine::sold_size_text(static_cast<qint64>(r.random_reads_per_second * 4096)))
              << "/s) over " << r.random_done << " reads\n"
              << "result\tspeed\tsequential=" << whole(r.sequential_bytes_per_second)
              << "\trandom4k=" << whole(r.random_reads_per_second) << '\n';
    return 0;
}

// The disk is open and checked: a journal an earlier run left on it goes back before
// anything else, then the probe or the full test.
int run_on_open_disk(platform::BlockDevice& disk, const QString& device, const QString& serial,
                     bool full) {
    // The same path serves both the put-back below and the new probe, which is how a later run on
    // this device finds what an interrupted one saved.
    const QString journal = platform::probe_journal_path(device);
    int put_back = 0;
    const QString why = platform::put_back_pending_probe(journal, device, serial, disk, &put_back);
    // A failed put-back ends the run here. Going on would let the new test write over a disk whose
    // earlier blocks are still waiting to be returned.
    if (!why.isEmpty()) {
        return refuse(why);
    }
    // A count of zero with no reason means there was nothing to return, and the run goes on
    // without a message.
    if (put_back > 0) {
        std::cout << "put back " << put_back << " blocks saved by an interrupted run\n";
    }
    // The full test gets no journal path, so nothing it overwrites can be put back; the journal
    // matters only to the quick probe.
    if (full) {
        return run_full_test(disk);
    }
    platform::CapacityProbeRequest request;
    request.device = device;
    request.serial = serial;
    request.journal_path = journal;
    request.tag = new_tag();
    platform::FormatWatch watch;
    watch.cancel = &g_stop;
    // Unlike the full test, each progress call prints a line, with no limit per second.
    watch.progress = [](qint64 done, qint64 total) {
        std::cerr << "probe step " << done << " of about " << total << '\n';
    };
    const platform::CapacityProbeResult result = platform::run_capacity_probe(disk, request, watch);
    const engine::CapacityVerdict verdict = engine::capacity_verdict(result);
    std::cout << "usable: " << result.usable << " bytes\n"
              << "blocks saved: " << result.blocks_saved << ", written: " << result.blocks_written
              << ", put back: " << (result.restored ? "all" : "not all") << '\n'
              << text(verdict.english) << '\n'
              << text(verdict.arabic) << '\n'
              << text(verdict.result_line) << '\n';
    return exit_code_of(verdict);
}

bool confirmed_by_typing(bool full) {
    // The two modes carry different risks, so the warning follows the mode. The flush puts the
    // prompt on screen before the program waits for input.
    std::cout << (full ? "The full test overwrites the whole stick: everything on it is lost.\n"
                       : "The probe writes test blocks across the stick and puts them back.\n")
              << "Type ZELM to go on: " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    // Spaces around the word and its case do not matter, so " zelm " is accepted. At the end of
    // the input the answer stays empty, which counts as a refusal; a script therefore has to pass
    // --yes.
    if (QString::fromStdString(answer).trimmed().toUpper() != QLatin1String("ZELM")) {
        std::cerr << "zelm-fat32 probe: not confirmed; nothing was written.\n";
        return false;
    }
    return true;
}

#ifdef _WIN32

// \\.\PhysicalDriveN: the disk's own record from Windows decides, then its volumes are
// locked and dismounted for the run and the disk is read again right before the first write.
int run_windows_probe(const std::string& device_arg, bool full, bool speed, bool yes) {
    const std::string prefix = "\\\\.\\PhysicalDrive";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The case must match exactly; "\\.\PhysicalDrive12" leaves "12", and any other form leaves an
    // empty string that is refused below.
    const QString digits = device_arg.rfind(prefix, 0) == 0
                               ? QString::fromStdString(device_arg.substr(prefix.size()))
                               : QString();
    // One to five ASCII digits, nothing else.
    bool number_ok = !digits.isEmpty() && digits.size() <= 5;
    // Compares with '0' and '9' directly because QChar::isDigit also accepts digits of other
    // scripts. With at most five of them the value is no more than 99999, so toInt cannot
    // overflow.
    for (const QChar c : digits) {
        number_ok = number_ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    }
    const int number = number_ok ? digits.toInt() : -1;
    if (!number_ok) {
        return refuse(QStringLiteral("%1 is not a USB disk (\\\\.\\PhysicalDriveN).")
                          .arg(QString::fromStdString(device_arg)));
    }
    platform::WindowsBackend backend;
    const std::optional<platform::DiskRecord> seen = backend.disk(number, 20);
    if (!seen) {
        return refuse(QStringLiteral("disk %1 was not found.").arg(number));
    }
    // Stands ahead of the speed branch, so a disk that fails it is not even read for speed.
    if (!seen->is_safe_usb() || !seen->can_be_target()) {
        return refuse(QStringLiteral("disk %1 (%2) is not a USB disk with a medium that is "
                                     "neither the boot nor a system disk.")
                          .arg(number)
                          .arg(seen->model));
    }
    // From here on the path comes from the disk's record, not from the text typed by the person.
    const QString path = platform::raw_disk_path(*seen);
    if (speed) {
        return run_speed_test(path);
    }
    // Letters are held without a colon, so the join puts one between them and the last is added by
    // hand: E and F print as "E:, F:".
    const QStringList letters = platform::volume_letters(*seen);
    std::cout << "device: " << text(path) << '\n'
              << "model: " << text(seen->model) << '\n'
              << "serial: " << text(seen->serial) << '\n'
              << "claimed: " << seen->size << " bytes (" << text(engine::sold_size_text(seen->size))
              << ")\n"
              << "volumes: "
              << (letters.isEmpty() ? std::string("none")
                                    : text(letters.join(QStringLiteral(":, ")) + QLatin1Char(':')))
              << '\n';
    if (!yes && !confirmed_by_typing(full)) {
        return 1;
    }
    // Set only after the confirmation, so Ctrl+C at the prompt still ends the program in the
    // default way instead of setting a flag that nothing there reads.
    std::signal(SIGINT, ask_probe_to_stop);
    std::signal(SIGTERM, ask_probe_to_stop);
    const std::unique_ptr<platform::RawDiskAccess> access = platform::make_raw_disk_access();
    // Both access and opened stay in scope until run_on_open_disk returns. As access is declared
    // first, it is destroyed last, after the open disk that was made with it.
    platform::RawOpenResult opened = platform::open_disk_for_writing(backend, *seen, *access, 20);
    if (!opened.disk) {
        // The SAFETY prefix sets a failed disk check apart from an ordinary failure to open; the
        // Linux path uses the same word.
        return refuse(opened.failure == platform::RawOpenFailure::Safety
                          ? QStringLiteral("SAFETY ") + opened.error
                          : opened.error);
    }
    return run_on_open_disk(*opened.disk, path, seen->serial, full);
}

#endif
}  // namespace

int run_probe_command(const std::vector<std::string>& args) {
    std::string device_arg;
    bool yes = false;
    bool full = false;
    bool speed = false;
    // Arguments may come in any order. Because --full and --speed each require the other to be
    // unset, giving both falls through to the usage error whichever comes first. Repeating the
    // same option is harmless, but a second device is refused.
    for (const std::string& a : args) {
        if (a == "--yes") {
            yes = true;
        } else if (a == "--full" && !speed) {
            full = true;
        } else if (a == "--speed" && !full) {
            speed = true;
        } else if (device_arg.empty() && !a.empty() && a[0] != '-') {
            device_arg = a;
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (device_arg.empty()) {
        std::cerr << kUsage;
        return 2;
    }
#ifdef _WIN32
    // PowerShell that cannot start or runs past its time-out: the runner's own words.
    try {
        return run_windows_probe(device_arg, full, speed, yes);
    } catch (const std::exception& e) {
        return refuse(platform::error_text(e));
    }
#else
    // Follows symbolic links, so a link that leads to /dev/sdb is treated as /dev/sdb itself. A
    // path that does not exist gives an empty string, which is refused below.
    const QString device = QFileInfo(QString::fromStdString(device_arg)).canonicalFilePath();
    const std::optional<int> number = platform::disk_number_for_name(QFileInfo(device).fileName());
    if (device.isEmpty() || !number) {
        return refuse(QStringLiteral("%1 is not a USB disk (/dev/sdX).")
                          .arg(QString::fromStdString(device_arg)));
    }
    platform::LinuxBackend backend;
    const platform::LinuxDiskFacts seen = backend.format_disk_facts(*number, 20);
    if (speed) {
        // Reads only: a mounted volume does not matter.
        const QString refused = platform::format_refusal(seen, seen.identity);
        return refused.isEmpty() ? run_speed_test(seen.device) : refuse(refused);
    }
    // Adds the mounted-volume test that the speed branch leaves out, because both remaining modes
    // write to the disk. It runs before anything is shown, so the person is not asked to confirm a
    // disk that cannot be used.
    QString why = refusal_now(seen, seen.identity);
    if (!why.isEmpty()) {
        return refuse(why);
    }
    std::cout << "device: " << text(seen.device) << '\n'
              << "model: " << text(seen.identity.model) << '\n'
              << "serial: " << text(seen.identity.serial) << '\n'
              << "claimed: " << seen.identity.size << " bytes ("
              << text(engine::sold_size_text(seen.identity.size)) << ")\n";
    if (!yes && !confirmed_by_typing(full)) {
        return 1;
    }

    std::signal(SIGINT, ask_probe_to_stop);
    std::signal(SIGTERM, ask_probe_to_stop);
    QString error;
    const auto disk = platform::open_block_device(seen.device, &error);
    if (!disk) {
        return refuse(error);
    }
    // Right before the first write, with the device held open: still the disk confirmed.
    why = refusal_now(backend.format_disk_facts(*number, 20), seen.identity);
    // The facts are read anew instead of reusing those from before the prompt, since the disk may
    // have been changed or mounted while the program waited for an answer.
    if (!why.isEmpty()) {
        return refuse(QStringLiteral("SAFETY ") + why);
    }
    // The disk stays open from before the second check until this call returns, so the handle that
    // was checked is the one written to.
    return run_on_open_disk(*disk, seen.device, seen.identity.serial, full);
#endif
}
