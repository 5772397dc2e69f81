#pragma once
// Records the warnings and criticals that GTK, GDK and GLib print, so a test
// can require a run without any. GTK logs through GLib's structured writer,
// which only the process may replace (once) and the toolkit itself may
// claim, so the lines are taken where they land: while started, standard
// error is led through a pipe whose reader passes every line on to the real
// standard error and keeps those of the form "(program:pid): Domain-WARNING
// **:" or "-CRITICAL **:". Start before the toolkit starts to see its start
// too (ctest runs each test in a process of its own), and stop at the end
// of the test, so nothing printed at the process's exit waits in the pipe.
//
// Threads: the reader runs on a thread of its own while started; Lines and
// Clear may be called from any thread.

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class GtkDiagnostics {
public:
    static GtkDiagnostics& Get()
    {
        static GtkDiagnostics* diagnostics = new GtkDiagnostics;  // lives as long as a reader may
        return *diagnostics;
    }
    // Leads standard error through the reader; false when it cannot.
    bool Start()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (started) return true;
        int ends[2];
        if (pipe(ends) != 0) return false;
        original = dup(STDERR_FILENO);
        if (original < 0 || dup2(ends[1], STDERR_FILENO) < 0) return false;
        close(ends[1]);
        reader = std::thread([this, in = ends[0]] { Read(in); });
        started = true;
        return true;
    }
    // Standard error is the real one again once everything written so far
    // has been passed on; the lines recorded stay.
    void Stop()
    {
        if (!started) return;
        Sync();
        dup2(original, STDERR_FILENO);  // the pipe's last writer closes: the reader ends
        reader.join();
        close(original);
        std::lock_guard<std::mutex> lock(mutex);
        started = false;
    }
    // Every warning or critical line printed since the last Clear, once
    // everything written to standard error so far has been read.
    std::vector<std::string> Lines()
    {
        Sync();
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    void Clear()
    {
        Sync();
        std::lock_guard<std::mutex> lock(mutex);
        lines.clear();
    }

private:
    void Read(int in)
    {
        std::string line;
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(in, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t i = 0; i < got; ++i) {
                line += buffer[i];
                if (buffer[i] != '\n') continue;
                std::lock_guard<std::mutex> lock(mutex);
                if (line == kMarker) {
                    ++marksSeen;  // ours: not passed on
                } else {
                    (void)!write(original, line.data(), line.size());
                    if (line.find("-WARNING **") != std::string::npos || line.find("-CRITICAL **") != std::string::npos)
                        lines.push_back(line.substr(0, line.size() - 1));
                }
                line.clear();
                seen.notify_all();
            }
        }
        if (!line.empty()) (void)!write(original, line.data(), line.size());
        close(in);
    }
    // Writes a marker line and waits until the reader has passed it.
    void Sync()
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!started) return;
        const int wanted = ++marksWritten;
        lock.unlock();  // the reader takes the lock for every line it passes
        (void)!write(STDERR_FILENO, kMarker, sizeof kMarker - 1);
        lock.lock();
        seen.wait(lock, [&] { return marksSeen >= wanted; });
    }

    static constexpr char kMarker[] = "-- gtk diagnostics mark --\n";
    std::mutex mutex;
    std::condition_variable seen;
    std::vector<std::string> lines;
    std::thread reader;
    int marksWritten = 0, marksSeen = 0;
    int original = -1;
    bool started = false;
};
