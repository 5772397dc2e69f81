#include "commands/TVX_CommandRecord.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>

namespace commandrecord {

enum State { Unread = -1, Off = 0, On = 1 };

struct Record {
    std::mutex lock;
    std::string folder;
    std::set<std::string> written;  // lines this process wrote already
};

Record& TheRecord()
{
    static Record record;
    return record;
}

// Read from the environment at the first command, so a run without the
// variable pays one load per command after that.
std::atomic<int> state{Unread};

bool Recording()
{
    const int now = state.load(std::memory_order_acquire);
    if (now != Unread) return now == On;
    Record& record = TheRecord();
    std::lock_guard<std::mutex> guard(record.lock);
    if (state.load(std::memory_order_relaxed) == Unread) {
        const char* folder = std::getenv(TVX_CommandRecordVariable);
        record.folder = folder ? folder : "";
        state.store(record.folder.empty() ? Off : On, std::memory_order_release);
    }
    return state.load(std::memory_order_relaxed) == On;
}

void Write(const std::string& line)
{
    Record& record = TheRecord();
    std::lock_guard<std::mutex> guard(record.lock);
    if (record.folder.empty() || !record.written.insert(line).second) return;
    // Opened per line: lines are few (each once) and a forked child then
    // writes to its own file.
    std::ofstream out(record.folder + "/commands-" + std::to_string(getpid()) + ".txt", std::ios::app);
    out << line << '\n';
}

}  // namespace commandrecord

void TVX_RecordCommandId(int command)
{
    if (commandrecord::Recording()) commandrecord::Write("id " + std::to_string(command));
}

void TVX_RecordNamedCommand(const std::string& name)
{
    if (commandrecord::Recording()) commandrecord::Write("name " + name);
}

void TVX_SetCommandRecordFolder(const std::string& folder)
{
    using namespace commandrecord;
    Record& record = TheRecord();
    std::lock_guard<std::mutex> guard(record.lock);
    record.folder = folder;
    record.written.clear();
    state.store(folder.empty() ? Off : On, std::memory_order_release);
}
