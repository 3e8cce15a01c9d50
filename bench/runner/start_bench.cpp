// Start-up and resident memory of a program beside a yardstick, both watched from outside on the
// X server, so the two are measured the same way and neither carries a probe of its own. The
// benchmark runs them one after the other, alternating which goes first, and prints medians:
//
//   bench_start [--runs N] [--settle-ms MS] --minimal PROGRAM -- PROGRAM ARGS...
//
// Start-up: fork to the first change of the screen's pixels (DAMAGE on the root window) inside a
// top-level window of at least 100 × 100 px that the program mapped, i.e. its first painted
// frame. Memory: the proportional set size (smaps_rollup) MS after the start (10 s unless told),
// and where it is (smaps, by kind of mapping). scripts/bench-start runs it in the scene of the
// end-to-end run; it needs a DISPLAY with the DAMAGE extension (Xvfb has it).
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// argv[0] doubles as the path handed to execv, so it must name the program file itself: no search
// through PATH takes place. main refuses to go on while either argv is empty.
struct Program {
    std::string name;
    std::vector<std::string> argv;
};

// One run of one program, filled in two steps: ScreenWatch::start sets the two times, and
// readMemory adds the rest once the program has settled. Fields whose source line is not found
// stay at zero.
struct Sample {
    double mappedMs = 0;
    double paintedMs = 0;
    double pssKiB = 0;
    double rssKiB = 0;
    double privateKiB = 0;  // Private_Clean + Private_Dirty: what no other process shares
    std::map<std::string, double> pssByKind;  // KiB
    // Keyed by the last component of the path and holding every mapping; the cut to the largest
    // ones is made in main when the table is printed.
    std::map<std::string, double> pssByFile;  // KiB, the largest files
    int threads = 0;
};

// Screen area in root-window coordinates, the same ones the damage events on the root use.
struct Rect {
    int x, y, w, h;
    bool intersects(int ox, int oy, int ow, int oh) const {
        // Edges are half-open, so areas that merely touch do not count. With x = 100 and w = 340
        // the right edge is 440: damage starting at 439 intersects, damage starting at 440 does
        // not.
        return ox < x + w && x < ox + ow && oy < y + h && y < oy + oh;
    }
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Returns the child's pid, or -1 if fork failed. A failed execv shows up only as a child that
// exits with 127, which the waitpid in ScreenWatch::start notices.
pid_t spawn(const Program &program) {
    const pid_t pid = fork();
    if (pid == 0) {
        // The yardstick's "painted" line and the client's log stay out of the figures.
        if (FILE *null = std::fopen("/dev/null", "w")) dup2(fileno(null), STDOUT_FILENO);
        std::vector<char *> argv;
        for (const std::string &a : program.argv) argv.push_back(const_cast<char *>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // _exit rather than exit: the child still carries a copy of the parent's stdio buffers and
        // exit handlers, and exit would flush and run them a second time.
        _exit(127);
    }
    return pid;
}

// Asks politely first, then polls 300 times at 10 ms, about 3 s, before SIGKILL. Waiting for the
// child also reaps it, so the next program is not started while this one still uses the processor
// and the screen.
void stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The kind of a mapping of /proc/<pid>/smaps by its path.
std::string kindOf(const std::string &path) {
    // The first match wins, so the narrow tests have to stand before the broad ones: [heap] and
    // [stack] before any other bracketed name, and the Qt libraries before the general .so test.
    if (path.empty()) return "anonymous (malloc arenas, thread stacks, Qt images)";
    if (path == "[heap]") return "heap";
    if (path == "[stack]") return "main stack";
    if (path.rfind("[", 0) == 0) return "kernel ([vdso], [vvar])";
    if (path.find("/memfd:") == 0 || path.find("/SYSV") == 0 || path.find("/dev/shm") == 0)
        return "shared memory (X images)";
    if (path.find(".ttf") != std::string::npos || path.find(".otf") != std::string::npos ||
        path.find(".ttc") != std::string::npos || path.find(".pcf") != std::string::npos)
        return "font files";
    if (path.find("fontconfig") != std::string::npos && path.find(".cache") != std::string::npos)
        return "fontconfig cache";
    // A path such as /usr/lib/libQt6Core.so.6 also contains .so and would land among the other
    // libraries if this test came later.
    if (path.find("libQt6") != std::string::npos || path.find("/qt6/plugins/") != std::string::npos)
        return "Qt libraries and plug-ins";
    if (path.find(".so") != std::string::npos) {
        if (path.find("/data/libapp.so") != std::string::npos || path.find("libqorv") != std::string::npos ||
            path.find("/bin/") != std::string::npos)
            return "our libraries";
        return "other libraries";
    }
    // Executables have no .so in their path and get here; one under a bin folder is counted with
    // our libraries, whichever of the two programs it belongs to.
    if (path.find("/bin/") != std::string::npos) return "our libraries";
    if (path.find("/locale/") != std::string::npos || path.find("locale-archive") != std::string::npos)
        return "locale data";
    return "other files";
}

// Has to run while the process is alive, since its /proc entries go away with it. The private part
// and both maps are added to, not set, so each Sample may pass through here only once.
void readMemory(pid_t pid, Sample &s) {
    {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        // The colon in each prefix matters: it keeps lines such as Pss_Anon: out of the total.
        // stod stops at the kB unit, and the clean and dirty private parts are summed, so 1200 kB
        // and 3400 kB give 4600.
        while (std::getline(rollup, line))
            if (line.rfind("Pss:", 0) == 0) s.pssKiB = std::stod(line.substr(4));
            else if (line.rfind("Rss:", 0) == 0) s.rssKiB = std::stod(line.substr(4));
            else if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0)
                s.privateKiB += std::stod(line.substr(line.find(':') + 1));
    }
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line, path;
    while (std::getline(smaps, line)) {
        if (line.empty()) continue;
        // Tells a mapping's header from the field lines below it. Names such as AnonHugePages:
        // also begin with a hex digit but have no dash; an address has at most 16 digits, so the
        // dash of a range lies before position 17.
        if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17 && line.find(':') > 8) {
            // "start-end perms offset dev inode   path"
            std::istringstream in(line);
            std::string range, perms, offset, dev, inode;
            in >> range >> perms >> offset >> dev >> inode;
            std::getline(in, path);
            // Strips the padding before the path. If only blanks are left, find_first_not_of gives
            // npos and the whole string is erased, which marks the mapping as anonymous.
            path.erase(0, path.find_first_not_of(' '));
            continue;
        }
        if (line.rfind("Pss:", 0) == 0) {
            const double kib = std::stod(line.substr(4));
            // path still holds the value from the last header, so the figure goes to the mapping
            // it stands under. A library mapped in several segments adds up to one entry.
            s.pssByKind[kindOf(path)] += kib;
            // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so names like
            // [heap] are kept whole.
            if (!path.empty()) s.pssByFile[path.substr(path.find_last_of('/') + 1)] += kib;
            else s.pssByFile["(anonymous)"] += kib;
        }
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) s.threads = std::stoi(line.substr(8));
}

// Holds the connection to the X server for all runs. ok() must be asked before start(), which uses
// the display without testing it.
class ScreenWatch {
public:
    ScreenWatch() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        int error = 0;
        // The extension's event numbers are assigned by the server, so the base is kept in
        // damageEvent_ to recognise its events later. A missing extension is treated like a
        // missing display, and ok() covers both.
        if (!XDamageQueryExtension(display_, &damageEvent_, &error)) {
            XCloseDisplay(display_);
            display_ = nullptr;
        }
    }
    ~ScreenWatch() {
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }

    // Starts the program and waits for its first painted frame (up to 30 s).
    std::optional<Sample> start(const Program &program, pid_t &pid) {
        const Window root = DefaultRootWindow(display_);
        // Reports mapping, moving and unmapping of the root's direct children, the top-level
        // windows. Without it the map below would stay empty and no damage would ever count as a
        // paint.
        XSelectInput(display_, root, SubstructureNotifyMask);
        // Raw rectangles bring an event for every damaged area. The other report levels hold back
        // repeats until the damage is subtracted, which this loop does not do.
        const Damage damage = XDamageCreate(display_, root, XDamageReportRawRectangles);
        XSync(display_, True);  // nothing from before the start

        // Taken before the fork, so process creation, exec and library loading are part of both
        // times.
        const auto t0 = Clock::now();
        pid = spawn(program);
        std::map<Window, Rect> mapped;
        Sample s;
        bool painted = false;
        while (!painted && Clock::now() - t0 < std::chrono::seconds(30)) {
            // Xlib may already have read events into its own queue, where poll on the socket
            // cannot see them, so the queue is emptied first. The 50 ms limit lets the loop notice
            // a child that exited and the 30 s deadline even when the screen is still.
            if (!XPending(display_)) {
                pollfd fd{ConnectionNumber(display_), POLLIN, 0};
                poll(&fd, 1, 50);
                if (waitpid(pid, nullptr, WNOHANG) == pid) break;
                continue;
            }
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == MapNotify) {
                XWindowAttributes a;
                // MapNotify carries no size, so it is asked for. The 100 px limit passes over
                // small windows such as a tray icon.
                if (XGetWindowAttributes(display_, event.xmap.window, &a) && a.width >= 100 && a.height >= 100) {
                    // Set only while no window is being tracked: the first of several windows
                    // decides, and one mapped after all others were withdrawn sets it anew.
                    if (mapped.empty()) s.mappedMs = ms(Clock::now() - t0);
                    mapped[event.xmap.window] = Rect{a.x, a.y, a.width, a.height};
                }
            } else if (event.type == ConfigureNotify) {
                // Toolkits may move or resize a window after mapping it; the stored area has to
                // follow, or damage would be compared with the old place.
                auto it = mapped.find(event.xconfigure.window);
                if (it != mapped.end())
                    it->second = Rect{event.xconfigure.x, event.xconfigure.y, event.xconfigure.width, event.xconfigure.height};
            } else if (event.type == UnmapNotify) {
                mapped.erase(event.xunmap.window);
            } else if (event.type == damageEvent_ + XDamageNotify) {
                // Extension events arrive in the storage of the general XEvent and are read
                // through their own type. Damage outside the tracked windows, or before one is
                // mapped, is ignored.
                const auto &d = reinterpret_cast<const XDamageNotifyEvent &>(event);
                for (const auto &[window, r] : mapped)
                    if (r.intersects(d.area.x, d.area.y, d.area.width, d.area.height)) painted = true;
                if (painted) s.paintedMs = ms(Clock::now() - t0);
            }
        }
        // Ends the reporting and throws away what is still queued, so this program's later drawing
        // is not taken for the next one's.
        XDamageDestroy(display_, damage);
        XSelectInput(display_, root, NoEventMask);
        XSync(display_, True);
        // A program that is still running without having painted is left to the caller, which has
        // its pid.
        if (!painted) return std::nullopt;
        return s;
    }

private:
    Display *display_;
    int damageEvent_ = 0;
};

// Works on its own copy, so the caller's order is kept. An even count takes the mean of the middle
// two: 100, 120, 130, 200 gives 125. No values give 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

template <typename F>
double medianOf(const std::vector<Sample> &samples, F f) {
    std::vector<double> v;
    for (const Sample &s : samples) v.push_back(f(s));
    return median(v);
}

}  // namespace

// Exit status 2 stands for wrong arguments, 1 for an unusable display or a program that showed no
// painted window; in the latter case the remaining runs are dropped and no medians are printed.
int main(int argc, char **argv) {
    int runs = 7;
    int settleMs = 10000;
    Program minimal{"minimal", {}};
    Program subject{"program", {}};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that comes last without its value fails the i + 1 test and falls through to
        // the usage message. Text that is not a number becomes 0 in atoi and is raised to the
        // minimum.
        if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--settle-ms" && i + 1 < argc) settleMs = std::max(500, std::atoi(argv[++i]));
        else if (a == "--minimal" && i + 1 < argc) minimal.argv = {argv[++i]};
        else if (a == "--") {
            // Everything after the separator belongs to the measured program, even words that look
            // like this benchmark's own options.
            for (++i; i < argc; ++i) subject.argv.push_back(argv[i]);
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--settle-ms MS] --minimal PROGRAM -- PROGRAM ARGS...\n", argv[0]);
            return 2;
        }
    }
    if (minimal.argv.empty() || subject.argv.empty()) {
        std::fprintf(stderr, "bench_start: both programs are needed (--minimal PROGRAM -- PROGRAM ARGS...)\n");
        return 2;
    }
    subject.name = subject.argv[0].substr(subject.argv[0].find_last_of('/') + 1);
    ScreenWatch screen;
    if (!screen.ok()) {
        std::fprintf(stderr, "bench_start: no X display with the DAMAGE extension\n");
        return 1;
    }

    std::vector<Sample> subjectSamples, minimalSamples;
    for (int i = 0; i < runs; ++i) {
        // Alternating order: drift in the machine's load falls on both sides alike.
        const Program *order[2] = {&subject, &minimal};
        // With the default 7 runs the subject goes first in 4 and the yardstick in 3.
        if (i % 2) std::swap(order[0], order[1]);
        for (const Program *p : order) {
            pid_t pid = -1;
            std::optional<Sample> s = screen.start(*p, pid);
            if (!s) {
                std::fprintf(stderr, "bench_start: %s showed no painted window\n", p->name.c_str());
                if (pid > 0) stop(pid);
                return 1;
            }
            // The settling time counts from the start, not from the paint: with 10000 ms and a
            // paint at 1234.6 ms the wait is 8766 ms. If the paint came later than the settling
            // time, the difference is negative and sleep_for returns at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(settleMs) -
                                        std::chrono::milliseconds(static_cast<int>(s->paintedMs)));
            readMemory(pid, *s);
            stop(pid);
            std::printf("run %d %-12s mapped %6.0f ms, painted %6.0f ms, PSS %5.1f MiB, RSS %5.1f MiB, private %5.1f MiB, "
                        "%d threads\n", i + 1, p->name.c_str(), s->mappedMs, s->paintedMs, s->pssKiB / 1024,
                        s->rssKiB / 1024, s->privateKiB / 1024, s->threads);
            std::fflush(stdout);
            (p == &subject ? subjectSamples : minimalSamples).push_back(*s);
        }
    }

    const auto painted = [](const Sample &s) { return s.paintedMs; };
    const auto mappedAt = [](const Sample &s) { return s.mappedMs; };
    const auto pss = [](const Sample &s) { return s.pssKiB / 1024; };
    const double sp = medianOf(subjectSamples, painted), mp = medianOf(minimalSamples, painted);
    const double sm = medianOf(subjectSamples, pss), mm = medianOf(minimalSamples, pss);
    std::printf("\n%d runs each, alternating, medians (PSS %d ms after the start)\n", runs, settleMs);
    std::printf("first painted frame: %s %.0f ms, minimal %.0f ms: ratio %.2f (mapped %.0f / %.0f ms)\n",
                subject.name.c_str(), sp, mp, sp / std::max(1.0, mp), medianOf(subjectSamples, mappedAt),
                medianOf(minimalSamples, mappedAt));
    std::printf("resident memory (PSS): %s %.1f MiB, minimal %.1f MiB: ratio %.2f\n", subject.name.c_str(), sm, mm,
                sm / std::max(0.1, mm));
    // PSS splits shared pages among every process that maps them, so it moves with whatever else
    // runs on the machine; RSS and the private part do not.
    const auto rss = [](const Sample &s) { return s.rssKiB / 1024; };
    const auto own = [](const Sample &s) { return s.privateKiB / 1024; };
    const double sr = medianOf(subjectSamples, rss), mr = medianOf(minimalSamples, rss);
    const double so = medianOf(subjectSamples, own), mo = medianOf(minimalSamples, own);
    std::printf("  for comparison: RSS %.1f / %.1f MiB (ratio %.2f), private %.1f / %.1f MiB (ratio %.2f)\n", sr, mr,
                sr / std::max(0.1, mr), so, mo, so / std::max(0.1, mo));

    // Serves as a sorted set of names; the values are unused. It joins the kinds from both
    // programs, so one that only a single program has still gets its row.
    std::map<std::string, int> kinds;
    for (const auto *samples : {&subjectSamples, &minimalSamples})
        for (const Sample &s : *samples)
            for (const auto &[k, v] : s.pssByKind) kinds[k] = 0;
    std::printf("\nPSS by kind of mapping (MiB, medians)      %10s %10s\n", subject.name.c_str(), "minimal");
    for (const auto &[k, unused] : kinds) {
        const auto of = [&k](const Sample &s) {
            auto it = s.pssByKind.find(k);
            // A run without this kind counts as 0 rather than being left out, so both medians
            // cover all runs.
            return it == s.pssByKind.end() ? 0.0 : it->second / 1024;
        };
        std::printf("  %-52s %8.1f %8.1f\n", k.c_str(), medianOf(subjectSamples, of), medianOf(minimalSamples, of));
    }
    // File by file where the two differ most (medians; anonymous memory and the heap included).
    std::map<std::string, int> files;
    for (const auto *samples : {&subjectSamples, &minimalSamples})
        for (const Sample &s : *samples)
            for (const auto &[f, v] : s.pssByFile) files[f] = 0;
    // The difference stands first because tuples compare from the left, which makes it the sorting
    // key.
    std::vector<std::tuple<double, std::string, double, double>> differences;
    for (const auto &[f, unused] : files) {
        const auto of = [&f](const Sample &s) {
            auto it = s.pssByFile.find(f);
            return it == s.pssByFile.end() ? 0.0 : it->second / 1024;
        };
        const double a = medianOf(subjectSamples, of), b = medianOf(minimalSamples, of);
        differences.emplace_back(a - b, f, a, b);
    }
    // Sorting through reverse iterators puts the largest difference at the front.
    std::sort(differences.rbegin(), differences.rend());
    std::printf("\nPSS by file, largest differences (MiB, medians)  %10s %10s\n", subject.name.c_str(), "minimal");
    for (std::size_t i = 0; i < std::min<std::size_t>(24, differences.size()); ++i) {
        const auto &[d, f, a, b] = differences[i];
        // The list descends, so the first entry under 0.05 MiB ends it. Files that weigh more in
        // the yardstick have a negative difference and are not printed.
        if (d < 0.05) break;
        std::printf("  %-48s %8.2f %8.2f\n", f.c_str(), a, b);
    }
    return 0;
}
