#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The environment a Qt window needs to reach the user's display under X11 and Wayland.
// pkexec starts its program with a bare environment, so the elevated copy gets these as
// arguments of its own ("--zelm-env=NAME=VALUE", first after the program).
QStringList display_environment_names();

// What the start-up asks for rights with.
struct ElevationRequest {
    bool is_root = false;
    QString program;          // this program's absolute path, as pkexec must be given it
    QStringList arguments;    // the arguments after the program
    QStringList search_path;  // folders searched for pkexec; empty: PATH
};

// The pkexec command that starts the elevated copy, or empty when the program stays as it
// is: already root, ZELM_NO_ELEVATION set, the offscreen platform (tests), or no pkexec.
// The display settings of the current environment are forwarded.
QStringList elevation_command(const ElevationRequest& request);

struct ElevationResult {
    bool elevated_copy_ran = false;  // true: the copy ran as root; this process should exit
    int exit_code = 0;               // the copy's exit code when it ran
    QStringList command;             // what was run, empty when nothing was
};

// Runs the elevation command and waits for the elevated copy. pkexec missing, not
// startable, or refused or dismissed (its exit codes 126 and 127) leave elevated_copy_ran
// false: the program then goes on without the rights. Never throws.
ElevationResult ensure_admin_linux(const ElevationRequest& request);

// The request for this process: its effective user, /proc/self/exe, its arguments.
ElevationRequest current_elevation_request(int argc, char** argv);

// In the elevated copy: moves the forwarded display settings from the arguments into the
// environment (only the names above), and drops them from argv.
void take_forwarded_environment(int& argc, char** argv);

}  // namespace platform
